/*
 * Lists, adds, changes and deletes the member types of WL_VIP in a stack of two pages, the list at
 * index 0 and the edit form at index 1. FormShow reads the types into FLevels, which feeds the
 * grid, and the first-level boards into FBoards, whose names become the tick boxes of the edit
 * form. Adding and editing share that form and leave their target in VipID, where 0 stands for a
 * new type; saving uses it to choose between changing the current row and appending one. The
 * boards of a type are stored as one text in its privilege field.
 */
#include "admin/MemberTypesWindow.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "admin/UserSql.h"
#include "local/DataModule.h"
#include "platform/core/Dialogs.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/DataSetTableModel.h"
#include "platform/ui/Guard.h"
#include "platform/ui/WaitCursor.h"
#include "remote/QueryFacade.h"
#include "session/SessionState.h"

namespace vtl {

TMemberTypesWindow *GMemberTypesWindow = nullptr;

namespace {

// Title of the error boxes raised while saving, for a new type and a changed one alike.
const QString kNewTitle = QStringLiteral("新增会员类型");

}  // namespace

TMemberTypesWindow::TMemberTypesWindow(QWidget *Iparent) : TBaseWindow(Iparent) {
  setObjectName(QStringLiteral("Frm_VIPType"));
  NameResultSet(FLevels, "CDS_VIPType", &FLevelsSource, "DS_VIPType");
  NameResultSet(FBoards, "CDS_VForuminfo");
  setWindowTitle(QStringLiteral("会员类型"));
  setAccessibleName(windowTitle());
  resize(560, 420);
  auto *layout = new QVBoxLayout(ClientArea());
  FPages = new QStackedWidget(ClientArea());
  FPages->setObjectName(QStringLiteral("cxPageControl1"));
  layout->addWidget(FPages);

  auto *list = new QWidget(FPages);
  list->setObjectName(QStringLiteral("cxTabSheet1"));
  list->setAccessibleName(QStringLiteral("VIP列表"));
  auto *listLayout = new QVBoxLayout(list);
  FTypeGrid = new QTableView(list);
  FTypeGrid->setObjectName(QStringLiteral("cxGridVIP"));
  FTypeGrid->setAccessibleName(QStringLiteral("VIP列表"));
  FTypeGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  FTypeGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  FTypeGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FTypeGrid->verticalHeader()->hide();
  FTypeGrid->horizontalHeader()->setStretchLastSection(true);
  FModel = new ui::TDataSetTableModel(FTypeGrid);
  FModel->SetReadOnly(true);
  FModel->SetColumns({{QStringLiteral("VIPID"), QStringLiteral("VIPID"), false},
                      {QStringLiteral("VIP"), QStringLiteral("会员类型")},
                      {QStringLiteral("privilege"), QStringLiteral("会员权限")}});
  FModel->SetKeyField(QStringLiteral("VIPID"));
  FTypeGrid->setModel(FModel);
  FModel->SetDataSource(&FLevelsSource);
  // The view gets a new selection model from setModel, so this has to follow it; fetched earlier,
  // the pointer would be null or belong to a model no longer shown.
  FModel->SetSelectionModel(FTypeGrid->selectionModel());
  listLayout->addWidget(FTypeGrid, 1);
  auto *listButtons = new QHBoxLayout;
  butAdd = ui::NamedButton(list, "butAdd", QStringLiteral("新增"));
  butEdit = ui::NamedButton(list, "butEdit", QStringLiteral("修改"));
  butDel = ui::NamedButton(list, "butDel", QStringLiteral("删除"));
  butClose = ui::NamedButton(list, "butClose", QStringLiteral("关闭"));
  listButtons->addStretch();
  for (QPushButton *b : {butAdd, butEdit, butDel, butClose}) listButtons->addWidget(b);
  listLayout->addLayout(listButtons);
  FPages->addWidget(list);

  auto *edit = new QWidget(FPages);
  edit->setObjectName(QStringLiteral("cxTabSheet2"));
  edit->setAccessibleName(QStringLiteral("VIP类型编辑"));
  auto *editLayout = new QVBoxLayout(edit);
  auto *nameRow = new QHBoxLayout;
  auto *nameLabel = new QLabel(QStringLiteral("会员类型："), edit);
  nameLabel->setObjectName(QStringLiteral("labVIPType"));
  txtVIPType = new QLineEdit(edit);
  txtVIPType->setObjectName(QStringLiteral("txtVIPType"));
  txtVIPType->setAccessibleName(nameLabel->text());
  nameLabel->setBuddy(txtVIPType);
  nameRow->addWidget(nameLabel);
  nameRow->addWidget(txtVIPType, 1);
  editLayout->addLayout(nameRow);
  auto *rightLabel = new QLabel(QStringLiteral("会员权限"), edit);
  rightLabel->setObjectName(QStringLiteral("labprivilege"));
  editLayout->addWidget(rightLabel);
  txtprivilege = new QListWidget(edit);
  txtprivilege->setObjectName(QStringLiteral("txtprivilege"));
  txtprivilege->setAccessibleName(rightLabel->text());
  rightLabel->setBuddy(txtprivilege);
  editLayout->addWidget(txtprivilege, 1);
  auto *note = new QLabel(QStringLiteral("提示：编辑会员信息将在下次登录生效!"), edit);
  note->setObjectName(QStringLiteral("labNote"));
  note->setStyleSheet(QStringLiteral("color: red;"));
  editLayout->addWidget(note);
  auto *editButtons = new QHBoxLayout;
  butSave = ui::NamedButton(edit, "butSave", QStringLiteral("保存"));
  butCancel = ui::NamedButton(edit, "butCancel", QStringLiteral("取消"));
  editButtons->addStretch();
  editButtons->addWidget(butSave);
  editButtons->addWidget(butCancel);
  editLayout->addLayout(editButtons);
  FPages->addWidget(edit);

  // The handlers take no arguments, while clicked and doubleClicked carry some; the generic
  // parameter pack swallows them.
  ui::ConnectGuarded(butAdd, &QPushButton::clicked, this, [this](auto &&...) { butAddClick(); });
  ui::ConnectGuarded(butEdit, &QPushButton::clicked, this, [this](auto &&...) { butEditClick(); });
  // The clicked index is ignored: butEditClick works from the current row of FLevels and does its
  // own check for an empty set.
  ui::ConnectGuarded(FTypeGrid, &QTableView::doubleClicked, this, [this](auto &&...) { butEditClick(); });
  ui::ConnectGuarded(butDel, &QPushButton::clicked, this, [this](auto &&...) { butDelClick(); });
  ui::ConnectGuarded(butClose, &QPushButton::clicked, this, [this](auto &&...) { close(); });
  ui::ConnectGuarded(butSave, &QPushButton::clicked, this, [this](auto &&...) { butSaveClick(); });
  ui::ConnectGuarded(butCancel, &QPushButton::clicked, this, [this](auto &&...) { butCancelClick(); });
}

TMemberTypesWindow::~TMemberTypesWindow() {
  // The global is cleared only while it still points here, so a late destruction cannot wipe out a
  // newer window.
  if (GMemberTypesWindow == this) GMemberTypesWindow = nullptr;
}

// Runs the query anew on each call, for FormShow and after a deletion, and binds the source once
// the set has been opened.
void TMemberTypesWindow::ReadLevels() {
  ui::TWaitCursor wait;
  TClientDataSet &levels = FLevels;
  levels.Close();
  remote::GQueryFacade->OpenDataset(&levels, QStringLiteral("select * from WL_VIP"));
  FLevelsSource.SetDataSet(&levels);
}

void TMemberTypesWindow::FormShow() {
  TBaseWindow::FormShow();
  FPages->setCurrentIndex(0);
  ui::Guard([this] {
    ReadLevels();
    TClientDataSet &boards = FBoards;
    // Stays false when the read throws, because the assignment after OpenDataset is then never
    // reached.
    bool opened = false;
    ui::Guard([&] {
      boards.Close();
      remote::GQueryFacade->OpenDataset(&boards, QStringLiteral("select * from WL_Foruminfo Where ForuminfoLevel = 1"));
      opened = boards.Active();
    });
    // Adding and changing depend on the board list: butSaveClick refuses a type without a ticked
    // board, so without the list nothing could be saved.
    for (QPushButton *b : {butAdd, butEdit, butDel}) b->setEnabled(opened);
    if (!opened || boards.IsEmpty()) return;
    // The window can be shown more than once; without clearing, each show would add the same
    // boards again.
    txtprivilege->clear();
    const int col = boards.FieldIndex(QStringLiteral("Foruminfo"));
    for (int r = 0; r < boards.RecordCount(); ++r) {
      auto *item = new QListWidgetItem(boards.CellValue(r, col).toString(), txtprivilege);
      item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
      // A list item gets its tick box only once a check state has been set, so the checkable flag
      // alone would not show one.
      item->setCheckState(Qt::Unchecked);
    }
  });
}

// With boards A, B and C of which A and C are ticked the result is "A;C". With none ticked it is
// empty, which butSaveClick rejects.
QString TMemberTypesWindow::PrivilegeText() const {
  QStringList ticked;
  for (int i = 0; i < txtprivilege->count(); ++i)
    if (txtprivilege->item(i)->checkState() == Qt::Checked) ticked << txtprivilege->item(i)->text();
  return ticked.join(QLatin1Char(';'));
}

// Goes through the boards in the list, not through the parts of the text, so a stored name that is
// no longer in the list is passed over. An empty text unticks the named boards, which is how
// butAddClick resets them.
void TMemberTypesWindow::SetPrivilegeText(const QString &Iprivilege) {
  for (int i = 0; i < txtprivilege->count(); ++i) {
    QListWidgetItem *item = txtprivilege->item(i);
    item->setCheckState(Iprivilege.contains(item->text()) ? Qt::Checked : Qt::Unchecked);
  }
}

void TMemberTypesWindow::butAddClick() {
  FPages->setCurrentIndex(1);
  // 0 makes butSaveClick append a row, whatever row the grid stands on.
  VipID = 0;
  SetPrivilegeText(QString());
  txtprivilege->clearSelection();
  txtVIPType->clear();
  // With nothing remembered, butCancelClick asks for confirmation as soon as any name has been
  // typed.
  FFilledName.clear();
  txtVIPType->setFocus();
}

void TMemberTypesWindow::butEditClick() {
  TClientDataSet &levels = FLevels;
  if (!levels.Active() || levels.IsEmpty()) return;
  FPages->setCurrentIndex(1);
  SetPrivilegeText(levels.FieldByName(QStringLiteral("privilege"))->AsString());
  VipID = levels.FieldByName(QStringLiteral("VIPID"))->AsInteger();
  txtVIPType->setText(levels.FieldByName(QStringLiteral("VIP"))->AsString());
  // Remembers the loaded name so that butCancelClick can tell whether it was changed.
  FFilledName = txtVIPType->text();
  txtVIPType->setFocus();
}

// Both required inputs are checked before the set is touched, so a refusal leaves the form open
// and FLevels unchanged.
void TMemberTypesWindow::butSaveClick() {
  const QString name = txtVIPType->text();
  const QString privilege = PrivilegeText();
  if (name.isEmpty()) {
    ErrorBox(QStringLiteral("会员类型名称不能为空，请重新输入！"), kNewTitle);
    txtVIPType->setFocus();
    return;
  }
  if (privilege.isEmpty()) {
    ErrorBox(QStringLiteral("会员权限不能为空，请重新输入！"), kNewTitle);
    txtprivilege->setFocus();
    return;
  }
  ui::TWaitCursor wait;
  TClientDataSet &levels = FLevels;
  // The row is changed in place only if it is still the one the form was filled from: VipID 5 with
  // the cursor on type 5 edits, VipID 0 appends.
  const bool editing =
      VipID != 0 && !levels.IsEmpty() && levels.FieldByName(QStringLiteral("VIPID"))->AsInteger() == VipID;
  if (editing) {
    levels.Edit();
  } else {
    // Only a new type is checked for a duplicate name; a type being changed under its old name
    // would find its own row and be refused.
    if (remote::GQueryFacade->GetCount(QStringLiteral("WL_VIP"), QStringLiteral("VIP"), admin::SqlLiteral(name)) > 0) {
      ErrorBox(QStringLiteral("会员类型名称重复，请重新输入！"), kNewTitle);
      txtVIPType->setFocus();
      return;
    }
    levels.Append();
    levels.Fields(0)->SetReadOnly(true);
  }
  levels.FieldByName(QStringLiteral("VIP"))->SetAsString(name);
  levels.FieldByName(QStringLiteral("privilege"))->SetAsString(privilege);
  try {
    levels.Post();
  } catch (...) {
    // Leaves the edit or insert state before the error travels on. The page is not switched, so
    // the typed values stay in the form.
    levels.Cancel();
    throw;
  }
  FPages->setCurrentIndex(0);
}

// Opened with "Gold" and left so, the form closes without a question; changed to "Gold2", it asks
// first. An empty name box never asks.
void TMemberTypesWindow::butCancelClick() {
  const QString name = txtVIPType->text();
  if (!name.isEmpty() && name != FFilledName &&
      !AskOkCancel(QStringLiteral("是否确认取消保存？"), QStringLiteral("取消确认")))
    return;
  FPages->setCurrentIndex(0);
}

void TMemberTypesWindow::butDelClick() {
  TClientDataSet &levels = FLevels;
  if (!levels.Active() || levels.IsEmpty()) return;
  const int id = levels.FieldByName(QStringLiteral("VIPID"))->AsInteger();
  // A type that at least one member still carries is kept, since deleting it would leave that
  // member's VIPID pointing at nothing.
  if (remote::GQueryFacade->GetCount(QStringLiteral("WL_UserInfo"), QStringLiteral("VIPID"), QString::number(id)) >=
      1) {
    ErrorBox(QStringLiteral("还有用户在使用该会员类型，暂不能删除！"), QStringLiteral("删除会员类型"));
    return;
  }
  if (!AskOkCancel(QStringLiteral("是否确认删除会员类型?"), QStringLiteral("删除确认"))) return;
  remote::GQueryFacade->ExecAnSql(QStringLiteral("Delete From WL_VIP where VIPID = '") + QString::number(id) +
                                  QLatin1Char('\''));
  // The delete statement bypasses FLevels, so the grid would go on showing the row until the set
  // is read again.
  ReadLevels();
  InfoBox(QStringLiteral("已删除成功!"), QStringLiteral("删除会员类型"));
}

}  // namespace vtl
