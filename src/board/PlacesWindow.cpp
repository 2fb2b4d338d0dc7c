/*
 * Edits one of two place trees in WL_Addr on two stacked pages, a tree and an edit form. FormShow
 * loads the tree through readAddr; the add and edit handlers then set ParentID, AddrID and
 * AddrLevel and open the form, and butSaveClick turns these into an insert or an update and
 * reloads. The caller picks the tree by setting aAddrType before the window is shown, as the
 * queries and the insert use it.
 */
#include "board/PlacesWindow.h"

#include <QApplication>
#include <QHeaderView>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeView>

#include "board/CatalogEdit.h"
#include "local/DataModule.h"
#include "platform/core/Dialogs.h"
#include "platform/core/SqlText.h"
#include "platform/ui/DBLookupCombo.h"
#include "platform/ui/DataSetTreeModel.h"
#include "platform/ui/Guard.h"
#include "remote/QueryFacade.h"

namespace vtl {

TPlacesWindow *GPlacesWindow = nullptr;

namespace {

// Also heads the save errors when an existing place is being edited.
const QString kAddCaption = QStringLiteral("新增地区");

// The hour-glass for the length of a server read.
struct TWaitCursor {
  TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

TPlacesWindow::TPlacesWindow(QWidget *Iparent) : TBaseWindow(Iparent) {
  using board::NewCatalogButton;
  setObjectName(QStringLiteral("FrmAddr"));
  setWindowTitle(QStringLiteral("地区维护"));
  // The controls sit at fixed places: the window keeps its size.
  setFixedSize(522, 589);
  Pge = new QStackedWidget(ClientArea());
  Pge->setObjectName(QStringLiteral("Pge"));
  Pge->setGeometry(0, 0, 520, 555);

  auto *tree = new QWidget(Pge);
  tree->setObjectName(QStringLiteral("tabTree"));
  tree->setAccessibleName(QStringLiteral("地区结构"));
  DBTreeAddr = new QTreeView(tree);
  DBTreeAddr->setObjectName(QStringLiteral("DBTreeAddr"));
  DBTreeAddr->setAccessibleName(QStringLiteral("地区结构"));
  DBTreeAddr->setGeometry(10, 10, 380, 500);
  DBTreeAddr->header()->hide();
  DBTreeAddr->setEditTriggers(QAbstractItemView::NoEditTriggers);
  TreeModel = new ui::TDataSetTreeModel(this);
  TreeModel->setObjectName(QStringLiteral("AddrTreeModel"));
  TreeModel->SetFields(QStringLiteral("AddrID"), QStringLiteral("ParentID"), QStringLiteral("AddrName"));
  DBTreeAddr->setModel(TreeModel);
  // Must follow setModel, which replaces the view's selection model.
  TreeModel->SetSelectionModel(DBTreeAddr->selectionModel());
  butExpand = NewCatalogButton(tree, "butExpand", QStringLiteral("展开"), QRect(405, 10, 100, 30));
  butCollapse = NewCatalogButton(tree, "butCollapse", QStringLiteral("收缩"), QRect(405, 50, 100, 30));
  FAddPlace = NewCatalogButton(tree, "cxButton2", QStringLiteral("新增地区"), QRect(405, 110, 100, 30));
  FDeletePlace = NewCatalogButton(tree, "cxButton3", QStringLiteral("删除地区"), QRect(405, 150, 100, 30));
  FEditPlace = NewCatalogButton(tree, "cxButton1", QStringLiteral("修改地区"), QRect(405, 190, 100, 30));
  butClose = NewCatalogButton(tree, "butClose", QStringLiteral("关闭"), QRect(405, 250, 100, 30));
  auto *note = new QLabel(QStringLiteral("提示：编辑地区信息将在下次登录生效!"), tree);
  note->setObjectName(QStringLiteral("labNote"));
  note->setStyleSheet(QStringLiteral("color: red;"));
  note->setGeometry(10, 520, 380, 24);
  Pge->addWidget(tree);

  auto *edit = new QWidget(Pge);
  edit->setObjectName(QStringLiteral("tabEdit"));
  edit->setAccessibleName(kAddCaption);
  LabPAddr = new QLabel(QStringLiteral("上级地区"), edit);
  LabPAddr->setObjectName(QStringLiteral("LabPAddr"));
  LabPAddr->setGeometry(60, 60, 80, 26);
  LookupAddr = new ui::TDBLookupCombo(edit);
  LookupAddr->setObjectName(QStringLiteral("LookupAddr"));
  LookupAddr->setAccessibleName(QStringLiteral("上级地区"));
  LookupAddr->setGeometry(150, 60, 250, 26);
  LookupAddr->SetListFields(QStringLiteral("AddrID"), QStringLiteral("AddrName"));
  // DS_VAddr gets its rows in AddPlaceClick, so the list may still be empty here.
  if (GDataModule) LookupAddr->SetListSource(&GDataModule->DS_VAddr);
  auto *nameLabel = new QLabel(QStringLiteral("地区名称"), edit);
  nameLabel->setObjectName(QStringLiteral("labAddrName"));
  nameLabel->setGeometry(60, 100, 80, 26);
  txtAddr = new QLineEdit(edit);
  txtAddr->setObjectName(QStringLiteral("txtAddr"));
  txtAddr->setAccessibleName(QStringLiteral("地区名称"));
  txtAddr->setGeometry(150, 100, 250, 26);
  auto *orderLabel = new QLabel(QStringLiteral("排序"), edit);
  orderLabel->setObjectName(QStringLiteral("labShunXu"));
  orderLabel->setGeometry(60, 140, 80, 26);
  txtShunXu = board::NewOrderBox(edit, QRect(150, 140, 250, 26));
  txtShunXu->setAccessibleName(QStringLiteral("排序"));
  butSave = NewCatalogButton(edit, "butSave", QStringLiteral("保存"), QRect(150, 200, 100, 30));
  butCancel = NewCatalogButton(edit, "butCancel", QStringLiteral("取消"), QRect(300, 200, 100, 30));
  // The order of the addWidget calls makes the tree page 0 and the form page 1, the numbers used
  // with setCurrentIndex.
  Pge->addWidget(edit);

  ui::ConnectGuarded(butExpand, &QPushButton::clicked, this, [this](auto &&...) { DBTreeAddr->expandAll(); });
  ui::ConnectGuarded(butCollapse, &QPushButton::clicked, this, [this](auto &&...) { DBTreeAddr->collapseAll(); });
  ui::ConnectDeferred(FAddPlace, &QPushButton::clicked, this, [this] { AddPlaceClick(); });
  ui::ConnectDeferred(FEditPlace, &QPushButton::clicked, this, [this] { EditPlaceClick(); });
  ui::ConnectDeferred(FDeletePlace, &QPushButton::clicked, this, [this] { DeletePlaceClick(); });
  ui::ConnectGuarded(butClose, &QPushButton::clicked, this, [this](auto &&...) { close(); });
  ui::ConnectDeferred(butSave, &QPushButton::clicked, this, [this] { butSaveClick(); });
  ui::ConnectDeferred(butCancel, &QPushButton::clicked, this, [this] { butCancelClick(); });
  ui::ConnectGuarded(LookupAddr, &ui::TDBLookupCombo::KeyChosen, this, [this](auto &&...) { LookupAddrClick(); });
  ui::ConnectGuarded(DBTreeAddr, &QTreeView::clicked, this, [this](auto &&...) { DBTreeAddrClick(); });
}

void TPlacesWindow::FormShow() {
  TBaseWindow::FormShow();
  Pge->setCurrentIndex(0);
  ui::Guard([this] { readAddr(); });
  DBTreeAddr->collapseAll();
  // On an empty tree the index is invalid and expand does nothing.
  DBTreeAddr->expand(TreeModel->index(0, 0));
}

// Reloads the whole tree of the current aAddrType and switches the three editing buttons by
// whether the dataset opened. Rows come sorted by shunxu; their nesting comes from ParentID in the
// model.
void TPlacesWindow::readAddr() {
  TWaitCursor wait;
  // The model is detached while the dataset is refilled, and attached again once the new rows are
  // there.
  TreeModel->SetDataSource(nullptr);
  remote::GQueryFacade->OpenDataset(&GDataModule->CDS_Addr, QStringLiteral("select * from WL_Addr Where AddrType = ") +
                                                                QString::number(aAddrType) +
                                                                QStringLiteral(" Order by shunxu "));
  TreeModel->SetDataSource(&GDataModule->DS_Addr);
  const bool open = GDataModule->CDS_Addr.Active();
  if (open) DBTreeAddr->expand(TreeModel->index(0, 0));
  for (QPushButton *b : {FAddPlace, FDeletePlace, FEditPlace}) b->setEnabled(open);
}

// The -1 for no selection is also what AddPlaceClick stores as the parent of a top-level place.
int TPlacesWindow::SelectedId() const {
  const QModelIndex at = DBTreeAddr->currentIndex();
  return at.isValid() ? TreeModel->KeyOf(at).toInt() : -1;
}

void TPlacesWindow::DBTreeAddrClick() {
  // The tree moves CDS_Addr to the clicked place; nothing else to do.
}

// Call this after the name box has been filled: the text found now is what butCancelClick compares
// with to detect a change.
void TPlacesWindow::ShowEditPage() {
  Pge->setCurrentIndex(1);
  FNameAtStart = txtAddr->text();
  txtAddr->setFocus();
}

// Opens the form for a new place under the selected one, or at the top level when none is
// selected. The possible parents are read anew on each call, so places added since the last time
// are offered too. Parents end at level 4, so a place added under one is at level 5 at the
// deepest.
void TPlacesWindow::AddPlaceClick() {
  TDataSet &parents = *remote::GQueryFacade->OpenDataset(
      &GDataModule->CDS_VAddr,
      QStringLiteral("select * from WL_Addr Where AddrLevel <=4 and AddrType =") + QString::number(aAddrType));
  if (!parents.Active() || parents.IsEmpty()) return;
  const int selected = SelectedId();
  if (selected < 0) {
    LookupAddr->hide();
    LabPAddr->hide();
    ParentID = -1;
    AddrLevel = 1;
  } else {
    if (parents.Locate(QStringLiteral("AddrID"), selected)) {
      LookupAddr->SetKeyValue(selected);
      ParentID = selected;
      // A child lies one level below its parent: under a level 2 place the new one gets level 3.
      AddrLevel = parents.FieldByName(QStringLiteral("AddrLevel"))->AsInteger() + 1;
    } else {
      LookupAddr->setCurrentIndex(-1);
    }
    LookupAddr->show();
    LabPAddr->show();
  }
  // Marks the coming save as an insert; real ids are taken to be 0 or more.
  AddrID = -1;
  txtAddr->clear();
  ShowEditPage();
}

// Takes over another parent chosen in the list. Parent and level change together, since the
// duplicate check and the insert use both; a key that can't be found leaves the earlier values in
// place.
void TPlacesWindow::LookupAddrClick() {
  TDataSet &parents = GDataModule->CDS_VAddr;
  const QVariant key = LookupAddr->KeyValue();
  if (!key.isValid() || !parents.Locate(QStringLiteral("AddrID"), key)) return;
  ParentID = parents.FieldByName(QStringLiteral("AddrID"))->AsInteger();
  AddrLevel = parents.FieldByName(QStringLiteral("AddrLevel"))->AsInteger() + 1;
}

void TPlacesWindow::EditPlaceClick() {
  const int selected = SelectedId();
  TDataSet &places = GDataModule->CDS_Addr;
  // Locate also makes the place the current record, which the field reads below depend on.
  if (selected < 0 || !places.Locate(QStringLiteral("AddrID"), selected)) return;
  // The parent can't be changed in an edit: the update writes just the name and the order.
  LookupAddr->hide();
  LabPAddr->hide();
  AddrID = selected;
  // The duplicate check compares with the place's own parent and level.
  ParentID = places.FieldByName(QStringLiteral("ParentID"))->AsInteger();
  AddrLevel = places.FieldByName(QStringLiteral("AddrLevel"))->AsInteger();
  txtAddr->setText(places.FieldByName(QStringLiteral("AddrName"))->AsString());
  txtShunXu->setText(places.FieldByName(QStringLiteral("shunxu"))->AsString());
  ShowEditPage();
}

// Checks the name, writes the row by SQL and returns to a reloaded tree. On an empty or duplicate
// name the form stays open with the entries kept.
void TPlacesWindow::butSaveClick() {
  const QString name = txtAddr->text();
  if (name.isEmpty()) {
    ErrorBox(QStringLiteral("地区名称不能为空，请重新输入！"), kAddCaption);
    txtAddr->setFocus();
    return;
  }
  // With nothing selected, SelectedId and AddrID are both -1 when adding; the second test keeps
  // that case an insert.
  const bool editing = SelectedId() == AddrID && AddrID >= 0;
  // Begins as the value AddrName is compared with and goes on with further conditions, so a name
  // may recur under another parent, level or tree. The arg calls act on the text after the name
  // alone, so a name containing "%1" is left as typed.
  QString same = SqlLiteral(name) + QStringLiteral(" and AddrLevel = %1 and ParentID = %2 and AddrType = %3")
                                        .arg(AddrLevel)
                                        .arg(ParentID)
                                        .arg(aAddrType);
  // Leaves the place itself out of the count. Without this, changing just the order of place 12
  // would find its own name and be refused.
  if (editing) same += QStringLiteral(" and AddrID <> %1").arg(AddrID);
  if (remote::GQueryFacade->GetCount(QStringLiteral("WL_Addr"), QStringLiteral("AddrName"), same) != 0) {
    ErrorBox(QStringLiteral("地区名称重复，请重新输入！"), kAddCaption);
    txtAddr->setFocus();
    return;
  }
  if (txtShunXu->text().isEmpty()) txtShunXu->setText(QStringLiteral("99"));
  // The order goes into the SQL unquoted, so it is made a number first: "007" becomes 7, and text
  // that is no number becomes 0.
  const QString order = QString::number(txtShunXu->text().toLongLong());
  if (editing)
    remote::GQueryFacade->ExecAnSql(QStringLiteral("Update WL_Addr set AddrName = ") + FormatLiteral(name) +
                                    QStringLiteral(", shunxu = ") + order + QStringLiteral(" where AddrID = ") +
                                    QString::number(AddrID));
  else
    remote::GQueryFacade->ExecAnSql(
        QStringLiteral("Insert into WL_Addr (ParentID, AddrType, AddrLevel, AddrName, shunxu) values (%1, %2, %3, ")
            .arg(ParentID)
            .arg(aAddrType)
            .arg(AddrLevel) +
        FormatLiteral(name) + QStringLiteral(", ") + order + QLatin1Char(')'));
  Pge->setCurrentIndex(0);
  // The SQL above bypasses CDS_Addr, so the tree shows the change after this reload.
  readAddr();
}

// Asks before leaving only when the name box holds a text that differs from the one the form
// opened with.
void TPlacesWindow::butCancelClick() {
  if (txtAddr->text().isEmpty() || txtAddr->text() == FNameAtStart ||
      AskOkCancel(QStringLiteral("是否确认取消保存？"), QStringLiteral("取消确认")))
    Pge->setCurrentIndex(0);
}

void TPlacesWindow::DeletePlaceClick() {
  const int selected = SelectedId();
  if (selected < 0) return;
  // Children are counted on the server before the question is asked; deleting a parent first would
  // leave rows whose ParentID leads nowhere.
  if (remote::GQueryFacade->GetCount(QStringLiteral("WL_Addr"), QStringLiteral("ParentID"),
                                     QString::number(selected)) != 0) {
    ErrorBox(QStringLiteral("该地区下面还有下级地区，请首先将下级地区删除，然后再删除该地区！"),
             QStringLiteral("删除地区"));
    return;
  }
  if (!AskOkCancel(QStringLiteral("是否确认删除？"), QStringLiteral("删除确认"))) return;
  // Delete works on the current record, so the place is located by id again; if it is no longer
  // there, nothing is deleted.
  if (GDataModule->CDS_Addr.Locate(QStringLiteral("AddrID"), selected)) GDataModule->CDS_Addr.Delete();
}

// The rows are dropped whenever the window is hidden; FormShow reads them again. The data module
// is tested because a hide can also come when there is none.
void TPlacesWindow::hideEvent(QHideEvent *Ievent) {
  if (GDataModule) GDataModule->CDS_Addr.Close();
  TBaseWindow::hideEvent(Ievent);
}

}  // namespace vtl
