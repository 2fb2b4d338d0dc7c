#pragma once
// A place tree of the main window's side panel (TV for departures, TV2 for
// destinations): the rows of a local place query as a tree by AddrID and
// ParentID, captioned by AddrName, read-only.  A node expands when clicked
// and shows its full name as its hint; the nodes are drawn by the program
// in the board's greens.  The current node follows the query's current row
// both ways, so a double-click leaves the chosen place as the current row.
#include <QStyledItemDelegate>
#include <QTreeView>

namespace vtl {
class TDataSource;
}
namespace vtl::ui {
class TDataSetTreeModel;
}

namespace vtl::board {

// White 14-pixel "微软雅黑" text on RGB(62,129,78); the selected node's text in
// the highlight text colour on RGB(144,204,70); no node images.
class TPlaceTreeDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter *Ipainter, const QStyleOptionViewItem &Ioption, const QModelIndex &Iindex) const override;
  QSize sizeHint(const QStyleOptionViewItem &Ioption, const QModelIndex &Iindex) const override;
};

class TPlaceTree : public QTreeView {
  Q_OBJECT

 public:
  static constexpr int kIndent = 19;

  TPlaceTree(const QString &Iname, const QString &IaccessibleName, QWidget *Iparent = nullptr);
  void SetDataSource(TDataSource *Isource);
  ui::TDataSetTreeModel *Model() const { return FModel; }

 signals:
  // A node was double-clicked, or Enter pressed on it; its row is the
  // query's current row.
  void PlaceDoubleClicked();

 protected:
  void keyPressEvent(QKeyEvent *Ievent) override;

 private:
  ui::TDataSetTreeModel *FModel;
};

}  // namespace vtl::board
