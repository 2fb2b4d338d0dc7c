#pragma once
// The catalogue maintenance window: a tree of one server table (the places
// of WL_Addr, "地区维护", or the boards of WL_Foruminfo, "版块管理") with
// add, rename, reorder and delete.  One window class; what differs between
// the catalogues (table, fields, statements, texts and the layout) is a
// table of its own (TCatalogDef).  Clients pick the changes up at their next
// log-in.  Created once at start-up and shown modally by the main window's
// settings menu.
#include <QRect>
#include <QString>
#include <vector>

#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/ui/BaseWindow.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTreeView;

namespace vtl {

namespace ui {
class TDBLookupCombo;
class TDataSetTreeModel;
}  // namespace ui

// What a button of the tree page does.
enum class ECatalogAction {
  Expand,
  Collapse,
  AddTop,             // a node at the top
  AddChild,           // a node under the selected parent, else under the first parent
  AddUnderSelection,  // a node under the selected node, else at the top
  Edit,
  Delete,
  Close,
};

struct TCatalogButton {
  const char *ObjectName;
  const char *Caption;
  QRect Place;
  ECatalogAction Action;
};

class TCatalogWindow;

// One catalogue: its table, the statements the window sends, its texts and
// its layout.  Statements get the window for its place type.
struct TCatalogDef {
  // Window and tree page.
  const char *ObjectName;
  const char *Title;
  QSize Size;
  const char *PagesName;
  QRect PagesRect;
  const char *TreeName;
  const char *TreeCaption;
  const char *ModelName;
  QRect TreeRect;
  const char *Note;
  QRect NoteRect;
  std::vector<TCatalogButton> Buttons;
  // Edit page.
  const char *ParentLabelName;
  const char *ParentCaption;
  const char *ParentChooserName;
  const char *NameLabelName;
  const char *NameCaption;
  const char *NameEditName;
  int LabelX;
  int FieldX;
  int FieldWidth;
  QRect SaveRect;
  QRect CancelRect;
  // Table and fields.
  const char *Table;
  const char *KeyField;
  const char *NameField;
  const char *LevelField;
  // Names of the set the tree shows and of the set of possible parents,
  // with their sources.
  const char *NodesName;
  const char *NodesSourceName;
  const char *ParentsName;
  const char *ParentsSourceName;
  // Texts of the checks.
  const char *AddCaption;
  const char *EmptyName;
  const char *DuplicateName;
  const char *HasChildren;
  const char *DeleteCaption;
  // Statements.
  QString (*ReadSql)(const TCatalogWindow &Iwindow);
  QString (*ParentsSql)(const TCatalogWindow &Iwindow);
  // The condition GetCount checks a name with (the name's literal first).
  QString (*SameNameWhere)(const TCatalogWindow &Iwindow, const QString &Iname);
  QString (*UpdateSql)(const TCatalogWindow &Iwindow, const QString &Iname, const QString &Iorder);
  QString (*InsertSql)(const TCatalogWindow &Iwindow, const QString &Iname, const QString &Iorder);
};

// The two catalogues.
const TCatalogDef &PlacesCatalog();
const TCatalogDef &BoardsCatalog();

class TCatalogWindow : public TBaseWindow {
  Q_OBJECT

 public:
  TCatalogWindow(const TCatalogDef &Idef, QWidget *Iparent = nullptr);

  const TCatalogDef &Def() const { return FDef; }
  void FormShow() override;
  // Reads the tree again.
  void ReadNodes();
  // The button of an action, or nullptr when the catalogue has none.
  QPushButton *Button(ECatalogAction Iaction) const;
  void Act(ECatalogAction Iaction);
  void SaveClick();
  void CancelClick();
  void ParentChosen();
  // The nodes the tree shows, and the nodes that may be parents.
  TClientDataSet &Nodes() { return FNodes; }
  TClientDataSet &Parents() { return FParents; }

  // Places only: which tree the window edits, 0 departure, 1 destination.
  int PlaceType = 0;

  QStackedWidget *FPages = nullptr;
  QTreeView *FTree = nullptr;
  ui::TDataSetTreeModel *TreeModel = nullptr;
  QLabel *FParentLabel = nullptr;
  ui::TDBLookupCombo *FParentChooser = nullptr;
  QLineEdit *FNameEdit = nullptr;
  QLineEdit *FOrderEdit = nullptr;
  QPushButton *FSave = nullptr;
  QPushButton *FCancel = nullptr;

  // The values the next save works with: parent, node (-1 or 0: a new one)
  // and level.
  int ParentId = -1, NodeId = -1, Level = 1;

 protected:
  void hideEvent(QHideEvent *Ievent) override;

 private:
  void BuildTreePage();
  void BuildEditPage();
  // The id of the node selected in the tree, or -1.
  int SelectedId() const;
  // The current row of Iparents becomes the new node's parent, a level above it.
  void TakeParent(const TDataSet &Iparents);
  void ShowParent(bool Ishown);
  void ShowEditPage();
  void AddTop();
  void AddChild();
  void AddUnderSelection();
  void Edit();
  void Delete();

  const TCatalogDef &FDef;
  TClientDataSet FNodes;
  TClientDataSet FParents;
  TDataSource FNodesSource;
  TDataSource FParentsSource;
  std::vector<std::pair<ECatalogAction, QPushButton *>> FButtons;
  QString FNameAtStart;
};

extern TCatalogWindow *GPlacesWindow;
extern TCatalogWindow *GBoardsWindow;

}  // namespace vtl
