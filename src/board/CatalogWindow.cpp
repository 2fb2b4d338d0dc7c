/*
 * Runs one maintenance window for either of two tree tables, WL_Addr or WL_Foruminfo, with
 * everything that differs held in a TCatalogDef: names, captions, places, fields and the functions
 * that build the SQL. A tree button goes through Act to its handler, which sets ParentId, Level
 * and NodeId and opens the edit page. SaveClick hands the window to the definition's SQL
 * functions, which read those members back, so they must be right before a save. After the write
 * the tree page returns and ReadNodes loads the table again. The node dataset is open only while
 * the window is shown.
 */
#include "board/CatalogWindow.h"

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
#include "platform/ui/WaitCursor.h"
#include "remote/QueryFacade.h"

namespace vtl {

TCatalogWindow *GPlacesWindow = nullptr;
TCatalogWindow *GBoardsWindow = nullptr;

namespace {

using A = ECatalogAction;

// Captions hold Chinese text in UTF-8, which QLatin1String would garble. That type is kept for the
// plain ASCII object, table and field names.
QString Text(const char *Iutf8) { return QString::fromUtf8(Iutf8); }

// ---- the places of WL_Addr, one tree per place type --------------------------

QString PlacesRead(const TCatalogWindow &Iw) {
  // The place type is read from the window at each call, so a changed PlaceType takes effect at
  // the next ReadNodes.
  return QStringLiteral("select * from WL_Addr Where AddrType = ") + QString::number(Iw.PlaceType) +
         QStringLiteral(" Order by shunxu ");
}

// Places of levels 1 to 4 can be parents, so a new place is at level 5 at the deepest.
QString PlacesParents(const TCatalogWindow &Iw) {
  return QStringLiteral("select * from WL_Addr Where AddrLevel <=4 and AddrType =") + QString::number(Iw.PlaceType);
}

// Starts with the bare name literal, because GetCount is given the name column separately. The
// same name may occur again under another parent, at another level or in another place type.
QString PlacesSameName(const TCatalogWindow &Iw, const QString &Iname) {
  return SqlLiteral(Iname) + QStringLiteral(" and AddrLevel = %1 and ParentID = %2 and AddrType = %3")
                                 .arg(Iw.Level)
                                 .arg(Iw.ParentId)
                                 .arg(Iw.PlaceType);
}

// Only name and order are written; parent, level and type of an existing place stay as they are.
QString PlacesUpdate(const TCatalogWindow &Iw, const QString &Iname, const QString &Iorder) {
  return QStringLiteral("Update WL_Addr set AddrName = ") + FormatLiteral(Iname) + QStringLiteral(", shunxu = ") +
         Iorder + QStringLiteral(" where AddrID = ") + QString::number(Iw.NodeId);
}

// The arg() calls fill the first literal alone, and the name is joined on afterwards. A "%1"
// inside a name is therefore not taken for a placeholder.
QString PlacesInsert(const TCatalogWindow &Iw, const QString &Iname, const QString &Iorder) {
  return QStringLiteral("Insert into WL_Addr (ParentID, AddrType, AddrLevel, AddrName, shunxu) values (%1, %2, %3, ")
             .arg(Iw.ParentId)
             .arg(Iw.PlaceType)
             .arg(Iw.Level) +
         FormatLiteral(Iname) + QStringLiteral(", ") + Iorder + QLatin1Char(')');
}

// ---- the boards of WL_Foruminfo ---------------------------------------------------

QString BoardsRead(const TCatalogWindow &) { return QStringLiteral("select * from WL_Foruminfo order by shunxu"); }

// Stopping at level 2 keeps the board tree to three levels.
QString BoardsParents(const TCatalogWindow &) {
  return QStringLiteral("select * from WL_Foruminfo Where ForuminfoLevel <=2");
}

// Follows the pattern of PlacesSameName without a type: for level 2 under parent 26 the name
// literal is followed by " and ForuminfoLevel = 2 and ParentID = 26".
QString BoardsSameName(const TCatalogWindow &Iw, const QString &Iname) {
  return SqlLiteral(Iname) +
         QStringLiteral(" and ForuminfoLevel = %1 and ParentID = %2").arg(Iw.Level).arg(Iw.ParentId);
}

QString BoardsUpdate(const TCatalogWindow &Iw, const QString &Iname, const QString &Iorder) {
  return QStringLiteral("Update WL_Foruminfo set Foruminfo = ") + FormatLiteral(Iname) + QStringLiteral(", shunxu = ") +
         Iorder + QStringLiteral(" where ForuminfoId = ") + QString::number(Iw.NodeId);
}

// Each literal has its own %1, filled before the parts are joined: the first takes the parent, the
// second the level.
QString BoardsInsert(const TCatalogWindow &Iw, const QString &Iname, const QString &Iorder) {
  return QStringLiteral("Insert into WL_Foruminfo (ParentID, Foruminfo, ForuminfoLevel, shunxu) values (%1, ")
             .arg(Iw.ParentId) +
         FormatLiteral(Iname) + QStringLiteral(", %1, ").arg(Iw.Level) + Iorder + QLatin1Char(')');
}

}  // namespace

// The values are matched to the members of TCatalogDef by position. Many neighbours have the same
// type, so two swapped entries would still compile and show up only in the running window. The
// definition is built at the first call, and later calls return the same object.
const TCatalogDef &PlacesCatalog() {
  static const TCatalogDef def{
      "FrmAddr",
      "地区维护",
      QSize(522, 589),
      "Pge",
      QRect(0, 0, 520, 555),
      "DBTreeAddr",
      "地区结构",
      "AddrTreeModel",
      QRect(10, 10, 380, 500),
      "提示：编辑地区信息将在下次登录生效!",
      QRect(10, 520, 380, 24),
      {{"butExpand", "展开", QRect(405, 10, 100, 30), A::Expand},
       {"butCollapse", "收缩", QRect(405, 50, 100, 30), A::Collapse},
       {"cxButton2", "新增地区", QRect(405, 110, 100, 30), A::AddUnderSelection},
       {"cxButton3", "删除地区", QRect(405, 150, 100, 30), A::Delete},
       {"cxButton1", "修改地区", QRect(405, 190, 100, 30), A::Edit},
       {"butClose", "关闭", QRect(405, 250, 100, 30), A::Close}},
      "LabPAddr",
      "上级地区",
      "LookupAddr",
      "labAddrName",
      "地区名称",
      "txtAddr",
      60,
      150,
      250,
      QRect(150, 200, 100, 30),
      QRect(300, 200, 100, 30),
      "WL_Addr",
      "AddrID",
      "AddrName",
      "AddrLevel",
      "CDS_Addr",
      "DS_Addr",
      "CDS_VAddr",
      "DS_VAddr",
      "新增地区",
      "地区名称不能为空，请重新输入！",
      "地区名称重复，请重新输入！",
      "该地区下面还有下级地区，请首先将下级地区删除，然后再删除该地区！",
      "删除地区",
      PlacesRead,
      PlacesParents,
      PlacesSameName,
      PlacesUpdate,
      PlacesInsert,
  };
  return def;
}

// Differs from the places in its buttons too: top-level boards and sub-boards have separate add
// buttons, while places have a single one that depends on the selection. There are no buttons for
// expanding and collapsing.
const TCatalogDef &BoardsCatalog() {
  static const TCatalogDef def{
      "FrmForuminfo",
      "版块管理",
      QSize(409, 518),
      "PgeForuminfo",
      QRect(0, 0, 407, 484),
      "DBTreeForuminfo",
      "版块结构",
      "ForuminfoTreeModel",
      QRect(10, 10, 270, 430),
      "提示：编辑版块信息将在下次登录生效!",
      QRect(10, 450, 380, 24),
      {{"butAppForuminfo1", "新增大版块", QRect(290, 10, 105, 30), A::AddTop},
       {"butAppForuminfo2", "新增小版块", QRect(290, 50, 105, 30), A::AddChild},
       {"ButDelForuminfo", "删除", QRect(290, 90, 105, 30), A::Delete},
       {"butEdit", "修改", QRect(290, 130, 105, 30), A::Edit},
       {"butClose", "关闭", QRect(290, 190, 105, 30), A::Close}},
      "LabPForuminfo",
      "上级版块",
      "LookupForuminfo",
      "labForuminfoName",
      "版块名称",
      "txtForuminfo",
      30,
      120,
      230,
      QRect(120, 200, 100, 30),
      QRect(250, 200, 100, 30),
      "WL_Foruminfo",
      "ForuminfoID",
      "Foruminfo",
      "ForuminfoLevel",
      "CDS_Foruminfo",
      "DS_Foruminfo",
      "CDS_VForuminfo",
      "DS_VForuminfo",
      "新增版块",
      "版块名称不能为空，请重新输入！",
      "版块名称重复，请重新输入！",
      "该版块下面还有小版块，请首先将小版块删除，然后再删除该版块！",
      "删除版块",
      BoardsRead,
      BoardsParents,
      BoardsSameName,
      BoardsUpdate,
      BoardsInsert,
  };
  return def;
}

// The order matters twice. The tree page is built first and so gets index 0, which FormShow,
// SaveClick and CancelClick switch to, while ShowEditPage uses 1. The connections come last
// because BuildEditPage creates the save and cancel buttons and the parent chooser.
TCatalogWindow::TCatalogWindow(const TCatalogDef &Idef, QWidget *Iparent) : TBaseWindow(Iparent), FDef(Idef) {
  setObjectName(QLatin1String(FDef.ObjectName));
  NameResultSet(FNodes, FDef.NodesName, &FNodesSource, FDef.NodesSourceName);
  NameResultSet(FParents, FDef.ParentsName, &FParentsSource, FDef.ParentsSourceName);
  setWindowTitle(Text(FDef.Title));
  // The controls sit at fixed places: the window keeps its size.
  setFixedSize(FDef.Size);
  FPages = new QStackedWidget(ClientArea());
  FPages->setObjectName(QLatin1String(FDef.PagesName));
  FPages->setGeometry(FDef.PagesRect);
  BuildTreePage();
  BuildEditPage();
  ui::ConnectDeferred(FSave, &QPushButton::clicked, this, [this] { SaveClick(); });
  ui::ConnectDeferred(FCancel, &QPushButton::clicked, this, [this] { CancelClick(); });
  ui::ConnectGuarded(FParentChooser, &ui::TDBLookupCombo::KeyChosen, this, [this](auto &&...) { ParentChosen(); });
}

void TCatalogWindow::BuildTreePage() {
  auto *tree = new QWidget(FPages);
  tree->setObjectName(QStringLiteral("tabTree"));
  tree->setAccessibleName(Text(FDef.TreeCaption));
  FTree = new QTreeView(tree);
  FTree->setObjectName(QLatin1String(FDef.TreeName));
  FTree->setAccessibleName(Text(FDef.TreeCaption));
  FTree->setGeometry(FDef.TreeRect);
  FTree->header()->hide();
  FTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
  TreeModel = new ui::TDataSetTreeModel(this);
  TreeModel->setObjectName(QLatin1String(FDef.ModelName));
  TreeModel->SetFields(QLatin1String(FDef.KeyField), QStringLiteral("ParentID"), QLatin1String(FDef.NameField));
  FTree->setModel(TreeModel);
  // Must come after setModel, which replaces the view's selection model.
  TreeModel->SetSelectionModel(FTree->selectionModel());
  // Each button is stored with its action, so that Button can find it and ReadNodes can enable it
  // without knowing which catalog is shown.
  for (const TCatalogButton &b : FDef.Buttons) {
    QPushButton *button = board::NewCatalogButton(tree, b.ObjectName, Text(b.Caption), b.Place);
    FButtons.emplace_back(b.Action, button);
    // The handlers run long after the loop, so they capture this copy of the action and not the
    // loop's reference.
    const A action = b.Action;
    // What may ask or refuse runs after the click; the rest at once.
    const bool asks =
        action == A::AddChild || action == A::AddUnderSelection || action == A::Edit || action == A::Delete;
    if (asks)
      ui::ConnectDeferred(button, &QPushButton::clicked, this, [this, action] { Act(action); });
    else
      ui::ConnectGuarded(button, &QPushButton::clicked, this, [this, action](auto &&...) { Act(action); });
  }
  auto *note = new QLabel(Text(FDef.Note), tree);
  note->setObjectName(QStringLiteral("labNote"));
  note->setStyleSheet(QStringLiteral("color: red;"));
  note->setGeometry(FDef.NoteRect);
  FPages->addWidget(tree);
}

void TCatalogWindow::BuildEditPage() {
  auto *edit = new QWidget(FPages);
  edit->setObjectName(QStringLiteral("tabEdit"));
  edit->setAccessibleName(Text(FDef.AddCaption));
  // The label belongs to the edit page, so a caller may ignore the returned pointer. Only the
  // parent label is kept, because ShowParent hides it.
  auto label = [&](const char *Iname, const char *Itext, int Iy) {
    auto *l = new QLabel(Text(Itext), edit);
    l->setObjectName(QLatin1String(Iname));
    l->setGeometry(FDef.LabelX, Iy, 80, 26);
    return l;
  };
  // A template at height 0 that is moved down for each row to 60, 100 and 140, the heights of the
  // matching labels. For the places the parent chooser ends up at (150, 60), 250 wide and 26 high.
  const QRect field(FDef.FieldX, 0, FDef.FieldWidth, 26);
  FParentLabel = label(FDef.ParentLabelName, FDef.ParentCaption, 60);
  FParentChooser = new ui::TDBLookupCombo(edit);
  FParentChooser->setObjectName(QLatin1String(FDef.ParentChooserName));
  FParentChooser->setAccessibleName(Text(FDef.ParentCaption));
  FParentChooser->setGeometry(field.translated(0, 60));
  FParentChooser->SetListFields(QLatin1String(FDef.KeyField), QLatin1String(FDef.NameField));
  FParentChooser->SetListSource(&FParentsSource);
  label(FDef.NameLabelName, FDef.NameCaption, 100);
  FNameEdit = new QLineEdit(edit);
  FNameEdit->setObjectName(QLatin1String(FDef.NameEditName));
  FNameEdit->setAccessibleName(Text(FDef.NameCaption));
  FNameEdit->setGeometry(field.translated(0, 100));
  label("labShunXu", "排序", 140);
  FOrderEdit = board::NewOrderBox(edit, field.translated(0, 140));
  FOrderEdit->setAccessibleName(QStringLiteral("排序"));
  FSave = board::NewCatalogButton(edit, "butSave", QStringLiteral("保存"), FDef.SaveRect);
  FCancel = board::NewCatalogButton(edit, "butCancel", QStringLiteral("取消"), FDef.CancelRect);
  FPages->addWidget(edit);
}

// Gives null for an action the catalog has no button for, such as AddTop in the places catalog, so
// callers must check.
QPushButton *TCatalogWindow::Button(ECatalogAction Iaction) const {
  for (const auto &[action, button] : FButtons)
    if (action == Iaction) return button;
  return nullptr;
}

// The edit page may have been left open at the last closing, so the tree page is brought back
// first. Folding follows the read, which leaves just the first root open.
void TCatalogWindow::FormShow() {
  TBaseWindow::FormShow();
  FPages->setCurrentIndex(0);
  ui::Guard([this] { ReadNodes(); });
  FTree->collapseAll();
  FTree->expand(TreeModel->index(0, 0));
}

// Used for each showing and after each save, so the tree shows what the server holds and not what
// was typed.
void TCatalogWindow::ReadNodes() {
  ui::TWaitCursor wait;
  // Keeps the model off the dataset while it is reopened; attaching the source again lets it take
  // up the new rows.
  TreeModel->SetDataSource(nullptr);
  remote::GQueryFacade->OpenDataset(&Nodes(), FDef.ReadSql(*this));
  TreeModel->SetDataSource(&FNodesSource);
  const bool open = Nodes().Active();
  if (open) FTree->expand(TreeModel->index(0, 0));
  // Without an open dataset there is nothing to add to, edit or delete, but folding and closing
  // must still work.
  for (const auto &[action, button] : FButtons)
    if (action != A::Expand && action != A::Collapse && action != A::Close) button->setEnabled(open);
}

// The -1 for no current row is tested by AddUnderSelection, Edit and Delete before they use the
// id.
int TCatalogWindow::SelectedId() const {
  const QModelIndex at = FTree->currentIndex();
  return at.isValid() ? TreeModel->KeyOf(at).toInt() : -1;
}

void TCatalogWindow::Act(ECatalogAction Iaction) {
  switch (Iaction) {
    case A::Expand:
      return FTree->expandAll();
    case A::Collapse:
      return FTree->collapseAll();
    case A::AddTop:
      return AddTop();
    case A::AddChild:
      return AddChild();
    case A::AddUnderSelection:
      return AddUnderSelection();
    case A::Edit:
      return Edit();
    case A::Delete:
      return Delete();
    case A::Close:
      close();
      return;
  }
}

void TCatalogWindow::ShowParent(bool Ishown) {
  FParentChooser->setVisible(Ishown);
  FParentLabel->setVisible(Ishown);
}

// Comes last in each add or edit handler: the name box's text at this point is what CancelClick
// later takes as unchanged.
void TCatalogWindow::ShowEditPage() {
  FPages->setCurrentIndex(1);
  FNameAtStart = FNameEdit->text();
  FNameEdit->setFocus();
}

// Parent -1 with level 1 marks a root, and NodeId -1 makes SaveClick insert.
void TCatalogWindow::AddTop() {
  ParentId = -1;
  Level = 1;
  NodeId = -1;
  FNameEdit->clear();
  FOrderEdit->clear();
  ShowParent(false);
  ShowEditPage();
}

// Reads the possible parents afresh and prefers the selected node. With no parent rows at all the
// tree page stays.
void TCatalogWindow::AddChild() {
  TDataSet &parents = *remote::GQueryFacade->OpenDataset(&Parents(), FDef.ParentsSql(*this));
  if (!parents.Active() || parents.IsEmpty()) return;
  // A node that may not have children is not among the parents: the first
  // row stays current.
  if (!parents.Locate(QLatin1String(FDef.KeyField), SelectedId())) parents.First();
  TakeParent(parents);
  // Brings the chooser in line with the parent just taken, which may be the first row and not the
  // selected node.
  FParentChooser->SetKeyValue(ParentId);
  FNameEdit->clear();
  FOrderEdit->clear();
  NodeId = -1;
  ShowParent(true);
  ShowEditPage();
}

// One button serves two cases. With no node selected the new one becomes a root, and the parent
// chooser is hidden. With a selected node found among the parents, that node becomes the parent
// and is shown in the chooser, where another can be picked.
void TCatalogWindow::AddUnderSelection() {
  TDataSet &parents = *remote::GQueryFacade->OpenDataset(&Parents(), FDef.ParentsSql(*this));
  if (!parents.Active() || parents.IsEmpty()) return;
  const int selected = SelectedId();
  if (selected < 0) {
    ShowParent(false);
    ParentId = -1;
    Level = 1;
  } else {
    if (parents.Locate(QLatin1String(FDef.KeyField), selected)) {
      FParentChooser->SetKeyValue(selected);
      TakeParent(parents);
    } else {
      FParentChooser->setCurrentIndex(-1);
    }
    ShowParent(true);
  }
  NodeId = -1;
  FNameEdit->clear();
  ShowEditPage();
}

// Works on the dataset's current row, so callers position it first. A parent at level 4 gives
// level 5 for the new node.
void TCatalogWindow::TakeParent(const TDataSet &Iparents) {
  ParentId = Iparents.FieldByName(QLatin1String(FDef.KeyField))->AsInteger();
  Level = Iparents.FieldByName(QLatin1String(FDef.LevelField))->AsInteger() + 1;
}

// Level has to follow the parent, since the chooser lists nodes of several levels. A key that is
// invalid or not found changes nothing.
void TCatalogWindow::ParentChosen() {
  TDataSet &parents = Parents();
  const QVariant key = FParentChooser->KeyValue();
  if (!key.isValid() || !parents.Locate(QLatin1String(FDef.KeyField), key)) return;
  TakeParent(parents);
}

// The values come from the node's row in the open dataset, not from a new read. The parent chooser
// is hidden because neither update statement writes ParentID.
void TCatalogWindow::Edit() {
  const int selected = SelectedId();
  TDataSet &nodes = Nodes();
  if (selected < 0 || !nodes.Locate(QLatin1String(FDef.KeyField), selected)) return;
  ShowParent(false);
  NodeId = selected;
  // The duplicate check compares with the node's own parent and level.
  ParentId = nodes.FieldByName(QStringLiteral("ParentID"))->AsInteger();
  Level = nodes.FieldByName(QLatin1String(FDef.LevelField))->AsInteger();
  FNameEdit->setText(nodes.FieldByName(QLatin1String(FDef.NameField))->AsString());
  FOrderEdit->setText(nodes.FieldByName(QStringLiteral("shunxu"))->AsString());
  ShowEditPage();
}

// Nothing is written until the name is filled and no sibling has it. After a refusal the page
// stays open with the focus back in the name box.
void TCatalogWindow::SaveClick() {
  const QString name = FNameEdit->text();
  const QString caption = Text(FDef.AddCaption);
  if (name.isEmpty()) {
    ErrorBox(Text(FDef.EmptyName), caption);
    FNameEdit->setFocus();
    return;
  }
  // NodeId comes from Edit and is -1 after an add, so new nodes always take the insert path.
  const bool editing = NodeId > 0 && SelectedId() == NodeId;
  QString same = FDef.SameNameWhere(*this, name);
  // Without this the node would count as its own duplicate, and changing just its order would be
  // refused.
  if (editing) same += QStringLiteral(" and %1 <> %2").arg(QLatin1String(FDef.KeyField)).arg(NodeId);
  if (remote::GQueryFacade->GetCount(QLatin1String(FDef.Table), QLatin1String(FDef.NameField), same) != 0) {
    ErrorBox(Text(FDef.DuplicateName), caption);
    FNameEdit->setFocus();
    return;
  }
  // An empty order would otherwise convert to 0 and could put the node ahead of those with a
  // positive order.
  if (FOrderEdit->text().isEmpty()) FOrderEdit->setText(QStringLiteral("99"));
  // Normalises the text for use without quotes: "012" becomes 12, while text that is no number or
  // overflows 64 bits becomes 0.
  const QString order = QString::number(FOrderEdit->text().toLongLong());
  remote::GQueryFacade->ExecAnSql(editing ? FDef.UpdateSql(*this, name, order) : FDef.InsertSql(*this, name, order));
  FPages->setCurrentIndex(0);
  ReadNodes();
}

// An empty or unchanged name needs no question, as the conditions are tested from left to right
// and stop at the first that holds.
void TCatalogWindow::CancelClick() {
  if (FNameEdit->text().isEmpty() || FNameEdit->text() == FNameAtStart ||
      AskOkCancel(QStringLiteral("是否确认取消保存？"), QStringLiteral("取消确认")))
    FPages->setCurrentIndex(0);
}

// Children are counted on the server first, so that no node loses its parent; the user is asked
// only when there are none.
void TCatalogWindow::Delete() {
  const int selected = SelectedId();
  if (selected < 0) return;
  if (remote::GQueryFacade->GetCount(QLatin1String(FDef.Table), QStringLiteral("ParentID"),
                                     QString::number(selected)) != 0) {
    ErrorBox(Text(FDef.HasChildren), Text(FDef.DeleteCaption));
    return;
  }
  if (!AskOkCancel(QStringLiteral("是否确认删除？"), QStringLiteral("删除确认"))) return;
  // Delete removes the current row, so the dataset is positioned on the selected id right before
  // it.
  if (Nodes().Locate(QLatin1String(FDef.KeyField), selected)) Nodes().Delete();
}

// Closed nodes are no loss, since FormShow reads them again.
void TCatalogWindow::hideEvent(QHideEvent *Ievent) {
  FNodes.Close();
  TBaseWindow::hideEvent(Ievent);
}

}  // namespace vtl
