/*
 * Lets the user maintain the tree of WL_Foruminfo on two stacked pages, the tree at index 0 and
 * the edit form at index 1. Showing the window reads the table into the tree. The add and edit
 * handlers fill ParentID, ForuminfoLevel and ForuminfoID and then open the edit page, and saving
 * builds its statement from these three, so they must be set before the page is shown. A
 * successful save returns to the tree and reads the table again. Hiding the window closes the
 * dataset, which the next showing opens anew.
 */
#include "board/BoardsWindow.h"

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

TBoardsWindow *GBoardsWindow = nullptr;

namespace {

const QString kAddCaption = QStringLiteral("新增版块");

// Qt stacks override cursors, so each set needs its own restore. The destructor does this on every
// way out of the scope, exceptions included.
struct TWaitCursor {
  TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

TBoardsWindow::TBoardsWindow(QWidget *Iparent) : TBaseWindow(Iparent) {
  using board::NewCatalogButton;
  setObjectName(QStringLiteral("FrmForuminfo"));
  setWindowTitle(QStringLiteral("版块管理"));
  // The controls sit at fixed places: the window keeps its size.
  setFixedSize(409, 518);
  PgeForuminfo = new QStackedWidget(ClientArea());
  PgeForuminfo->setObjectName(QStringLiteral("PgeForuminfo"));
  PgeForuminfo->setGeometry(0, 0, 407, 484);

  auto *tree = new QWidget(PgeForuminfo);
  tree->setObjectName(QStringLiteral("tabTree"));
  tree->setAccessibleName(QStringLiteral("版块结构"));
  DBTreeForuminfo = new QTreeView(tree);
  DBTreeForuminfo->setObjectName(QStringLiteral("DBTreeForuminfo"));
  DBTreeForuminfo->setAccessibleName(QStringLiteral("版块结构"));
  DBTreeForuminfo->setGeometry(10, 10, 270, 430);
  DBTreeForuminfo->header()->hide();
  DBTreeForuminfo->setEditTriggers(QAbstractItemView::NoEditTriggers);
  TreeModel = new ui::TDataSetTreeModel(this);
  TreeModel->setObjectName(QStringLiteral("ForuminfoTreeModel"));
  TreeModel->SetFields(QStringLiteral("ForuminfoID"), QStringLiteral("ParentID"), QStringLiteral("Foruminfo"));
  DBTreeForuminfo->setModel(TreeModel);
  // This must follow setModel, which gives the view a new selection model.
  TreeModel->SetSelectionModel(DBTreeForuminfo->selectionModel());
  butAppForuminfo1 = NewCatalogButton(tree, "butAppForuminfo1", QStringLiteral("新增大版块"), QRect(290, 10, 105, 30));
  butAppForuminfo2 = NewCatalogButton(tree, "butAppForuminfo2", QStringLiteral("新增小版块"), QRect(290, 50, 105, 30));
  ButDelForuminfo = NewCatalogButton(tree, "ButDelForuminfo", QStringLiteral("删除"), QRect(290, 90, 105, 30));
  butEdit = NewCatalogButton(tree, "butEdit", QStringLiteral("修改"), QRect(290, 130, 105, 30));
  butClose = NewCatalogButton(tree, "butClose", QStringLiteral("关闭"), QRect(290, 190, 105, 30));
  auto *note = new QLabel(QStringLiteral("提示：编辑版块信息将在下次登录生效!"), tree);
  note->setObjectName(QStringLiteral("labNote"));
  note->setStyleSheet(QStringLiteral("color: red;"));
  note->setGeometry(10, 450, 380, 24);
  PgeForuminfo->addWidget(tree);

  auto *edit = new QWidget(PgeForuminfo);
  edit->setObjectName(QStringLiteral("tabEdit"));
  edit->setAccessibleName(kAddCaption);
  LabPForuminfo = new QLabel(QStringLiteral("上级版块"), edit);
  LabPForuminfo->setObjectName(QStringLiteral("LabPForuminfo"));
  LabPForuminfo->setGeometry(30, 60, 80, 26);
  LookupForuminfo = new ui::TDBLookupCombo(edit);
  LookupForuminfo->setObjectName(QStringLiteral("LookupForuminfo"));
  LookupForuminfo->setAccessibleName(QStringLiteral("上级版块"));
  LookupForuminfo->setGeometry(120, 60, 230, 26);
  LookupForuminfo->SetListFields(QStringLiteral("ForuminfoID"), QStringLiteral("Foruminfo"));
  // Without a data module the chooser is still built, but it gets no list source.
  if (GDataModule) LookupForuminfo->SetListSource(&GDataModule->DS_VForuminfo);
  auto *nameLabel = new QLabel(QStringLiteral("版块名称"), edit);
  nameLabel->setObjectName(QStringLiteral("labForuminfoName"));
  nameLabel->setGeometry(30, 100, 80, 26);
  txtForuminfo = new QLineEdit(edit);
  txtForuminfo->setObjectName(QStringLiteral("txtForuminfo"));
  txtForuminfo->setAccessibleName(QStringLiteral("版块名称"));
  txtForuminfo->setGeometry(120, 100, 230, 26);
  auto *orderLabel = new QLabel(QStringLiteral("排序"), edit);
  orderLabel->setObjectName(QStringLiteral("labShunXu"));
  orderLabel->setGeometry(30, 140, 80, 26);
  txtShunXu = board::NewOrderBox(edit, QRect(120, 140, 230, 26));
  // Replaces the accessible name set by NewOrderBox, which ends in a colon.
  txtShunXu->setAccessibleName(QStringLiteral("排序"));
  butSave = NewCatalogButton(edit, "butSave", QStringLiteral("保存"), QRect(120, 200, 100, 30));
  butCancel = NewCatalogButton(edit, "butCancel", QStringLiteral("取消"), QRect(250, 200, 100, 30));
  PgeForuminfo->addWidget(edit);

  // The handlers that may show a message box or go to the server are connected deferred. Adding a
  // top-level board, closing and choosing a parent do neither and are connected guarded.
  ui::ConnectGuarded(butAppForuminfo1, &QPushButton::clicked, this, [this](auto &&...) { butAppForuminfo1Click(); });
  ui::ConnectDeferred(butAppForuminfo2, &QPushButton::clicked, this, [this] { butAppForuminfo2Click(); });
  ui::ConnectDeferred(butEdit, &QPushButton::clicked, this, [this] { butEditClick(); });
  ui::ConnectDeferred(ButDelForuminfo, &QPushButton::clicked, this, [this] { ButDelForuminfoClick(); });
  ui::ConnectGuarded(butClose, &QPushButton::clicked, this, [this](auto &&...) { close(); });
  ui::ConnectDeferred(butSave, &QPushButton::clicked, this, [this] { butSaveClick(); });
  ui::ConnectDeferred(butCancel, &QPushButton::clicked, this, [this] { butCancelClick(); });
  ui::ConnectGuarded(LookupForuminfo, &ui::TDBLookupCombo::KeyChosen, this,
                     [this](auto &&...) { LookupForuminfoClick(); });
}

// The tree is folded after the read, so that each showing starts with just the first top-level
// board open. For an empty tree index(0, 0) is invalid, and expand ignores it.
void TBoardsWindow::FormShow() {
  TBaseWindow::FormShow();
  PgeForuminfo->setCurrentIndex(0);
  ui::Guard([this] { readForuminfo(); });
  DBTreeForuminfo->collapseAll();
  DBTreeForuminfo->expand(TreeModel->index(0, 0));
}

// Runs when the window is shown and after each save. The four editing buttons are enabled only if
// the dataset is open afterwards; the close button is left alone.
void TBoardsWindow::readForuminfo() {
  TWaitCursor wait;
  // The model is detached while the dataset is reopened and attached again afterwards, so it takes
  // up the finished result and does not follow the reload.
  TreeModel->SetDataSource(nullptr);
  remote::GQueryFacade->OpenDataset(&GDataModule->CDS_Foruminfo,
                                    QStringLiteral("select * from WL_Foruminfo order by shunxu"));
  TreeModel->SetDataSource(&GDataModule->DS_Foruminfo);
  const bool open = GDataModule->CDS_Foruminfo.Active();
  if (open) DBTreeForuminfo->expand(TreeModel->index(0, 0));
  for (QPushButton *b : {butAppForuminfo1, butAppForuminfo2, ButDelForuminfo, butEdit}) b->setEnabled(open);
}

// Gives -1 when no row is current, which the edit and delete handlers take as nothing to do.
int TBoardsWindow::SelectedId() const {
  const QModelIndex at = DBTreeForuminfo->currentIndex();
  return at.isValid() ? TreeModel->KeyOf(at).toInt() : -1;
}

// Callers must fill or clear the name box first, because its text at this moment becomes
// FNameAtStart, the value that cancelling compares with.
void TBoardsWindow::ShowEditPage(bool IwithParent) {
  LookupForuminfo->setVisible(IwithParent);
  LabPForuminfo->setVisible(IwithParent);
  PgeForuminfo->setCurrentIndex(1);
  FNameAtStart = txtForuminfo->text();
  txtForuminfo->setFocus();
}

// A top-level board has parent -1 and level 1. ForuminfoID 0 makes the next save an insert.
void TBoardsWindow::butAppForuminfo1Click() {
  ParentID = -1;
  ForuminfoLevel = 1;
  ForuminfoID = 0;
  txtForuminfo->clear();
  txtShunXu->clear();
  ShowEditPage(false);
}

// Parents are limited to levels 1 and 2, so a new board is at level 3 at the deepest. With no
// parent rows the tree page simply stays.
void TBoardsWindow::butAppForuminfo2Click() {
  TDataSet &parents = *remote::GQueryFacade->OpenDataset(
      &GDataModule->CDS_VForuminfo, QStringLiteral("select * from WL_Foruminfo Where ForuminfoLevel <=2"));
  if (!parents.Active() || parents.IsEmpty()) return;
  // A level-3 board is not among the parents: the first row stays current.
  if (!parents.Locate(QStringLiteral("ForuminfoID"), SelectedId())) parents.First();
  // The new board goes one level below its parent: parent 26 at level 1 gives ParentID 26 and
  // ForuminfoLevel 2. The chooser is then set to the same key, so that it shows what will be
  // saved.
  ParentID = parents.FieldByName(QStringLiteral("ForuminfoID"))->AsInteger();
  ForuminfoLevel = parents.FieldByName(QStringLiteral("ForuminfoLevel"))->AsInteger() + 1;
  LookupForuminfo->SetKeyValue(ParentID);
  txtForuminfo->clear();
  txtShunXu->clear();
  ForuminfoID = 0;
  ShowEditPage(true);
}

// Parent and level change together, since boards of levels 1 and 2 stand in the same list. An
// invalid key or one that is not found leaves the earlier pair in force.
void TBoardsWindow::LookupForuminfoClick() {
  TDataSet &parents = GDataModule->CDS_VForuminfo;
  const QVariant key = LookupForuminfo->KeyValue();
  if (!key.isValid() || !parents.Locate(QStringLiteral("ForuminfoID"), key)) return;
  ParentID = parents.FieldByName(QStringLiteral("ForuminfoID"))->AsInteger();
  ForuminfoLevel = parents.FieldByName(QStringLiteral("ForuminfoLevel"))->AsInteger() + 1;
}

// The parent chooser stays hidden, as the update statement writes only the name and the order.
void TBoardsWindow::butEditClick() {
  const int selected = SelectedId();
  TDataSet &boards = GDataModule->CDS_Foruminfo;
  if (selected < 0 || !boards.Locate(QStringLiteral("ForuminfoID"), selected)) return;
  ForuminfoID = selected;
  // The duplicate check compares with the board's own parent and level.
  ParentID = boards.FieldByName(QStringLiteral("ParentID"))->AsInteger();
  ForuminfoLevel = boards.FieldByName(QStringLiteral("ForuminfoLevel"))->AsInteger();
  txtForuminfo->setText(boards.FieldByName(QStringLiteral("Foruminfo"))->AsString());
  txtShunXu->setText(boards.FieldByName(QStringLiteral("shunxu"))->AsString());
  ShowEditPage(false);
}

// Checks the name, then its uniqueness among siblings, and only then writes. A refused name keeps
// the edit page open with the typed values.
void TBoardsWindow::butSaveClick() {
  const QString name = txtForuminfo->text();
  if (name.isEmpty()) {
    ErrorBox(QStringLiteral("版块名称不能为空，请重新输入！"), kAddCaption);
    txtForuminfo->setFocus();
    return;
  }
  // The add handlers set ForuminfoID to 0, so an update needs an id taken by butEditClick that is
  // still the tree's current row.
  const bool editing = ForuminfoID > 0 && SelectedId() == ForuminfoID;
  // The text starts with the bare name literal because GetCount receives the column separately.
  // For level 2 under parent 26 it goes on with " and ForuminfoLevel = 2 and ParentID = 26".
  QString same =
      SqlLiteral(name) + QStringLiteral(" and ForuminfoLevel = %1 and ParentID = %2").arg(ForuminfoLevel).arg(ParentID);
  // Leaves the edited board out of the count; otherwise saving it under an unchanged name would be
  // refused as a duplicate.
  if (editing) same += QStringLiteral(" and ForuminfoID <> %1").arg(ForuminfoID);
  if (remote::GQueryFacade->GetCount(QStringLiteral("WL_Foruminfo"), QStringLiteral("Foruminfo"), same) != 0) {
    ErrorBox(QStringLiteral("版块名称重复，请重新输入！"), kAddCaption);
    txtForuminfo->setFocus();
    return;
  }
  if (txtShunXu->text().isEmpty()) txtShunXu->setText(QStringLiteral("99"));
  // The order goes into the statement unquoted, so it passes through a number first: "007" becomes
  // 7, and text that is no number or is too large for 64 bits becomes 0.
  const QString order = QString::number(txtShunXu->text().toLongLong());
  // The name is joined on after arg() has filled the placeholders, so a "%1" typed in a name stays
  // as it is.
  if (editing)
    remote::GQueryFacade->ExecAnSql(QStringLiteral("Update WL_Foruminfo set Foruminfo = ") + FormatLiteral(name) +
                                    QStringLiteral(", shunxu = ") + order + QStringLiteral(" where ForuminfoId = ") +
                                    QString::number(ForuminfoID));
  else
    remote::GQueryFacade->ExecAnSql(
        QStringLiteral("Insert into WL_Foruminfo (ParentID, Foruminfo, ForuminfoLevel, shunxu) values (%1, ")
            .arg(ParentID) +
        FormatLiteral(name) + QStringLiteral(", %1, ").arg(ForuminfoLevel) + order + QLatin1Char(')'));
  PgeForuminfo->setCurrentIndex(0);
  readForuminfo();
}

// The question comes up only if the name is filled and differs from the one the page opened with.
// Refusing it leaves the page open.
void TBoardsWindow::butCancelClick() {
  if (txtForuminfo->text().isEmpty() || txtForuminfo->text() == FNameAtStart ||
      AskOkCancel(QStringLiteral("是否确认取消保存？"), QStringLiteral("取消确认")))
    PgeForuminfo->setCurrentIndex(0);
}

// A board with sub-boards is refused before the confirmation, since deleting it would leave rows
// whose ParentID points to nothing.
void TBoardsWindow::ButDelForuminfoClick() {
  const int selected = SelectedId();
  if (selected < 0) return;
  if (remote::GQueryFacade->GetCount(QStringLiteral("WL_Foruminfo"), QStringLiteral("ParentID"),
                                     QString::number(selected)) != 0) {
    ErrorBox(QStringLiteral("该版块下面还有小版块，请首先将小版块删除，然后再删除该版块！"),
             QStringLiteral("删除版块"));
    return;
  }
  if (!AskOkCancel(QStringLiteral("是否确认删除？"), QStringLiteral("删除确认"))) return;
  // The row is looked up again by its id, because Delete acts on the dataset's current row.
  if (GDataModule->CDS_Foruminfo.Locate(QStringLiteral("ForuminfoID"), selected)) GDataModule->CDS_Foruminfo.Delete();
}

// The window can also be hidden when there is no data module, hence the test.
void TBoardsWindow::hideEvent(QHideEvent *Ievent) {
  if (GDataModule) GDataModule->CDS_Foruminfo.Close();
  TBaseWindow::hideEvent(Ievent);
}

}  // namespace vtl
