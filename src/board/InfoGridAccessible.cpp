/*
 * Presents an info grid to Qt's accessibility layer as a table. The factory wraps a TInfoGrid in a
 * table object, which turns child numbers, screen points and table positions into a view row and a
 * model column and hands out a cell object for that pair through Cell. Cells hold no data: they
 * read text, state and geometry from the grid when asked, and reach their table again through Qt's
 * interface cache. Positions told to the outside count shown columns, while cells store model
 * columns, so VisibleColumns converts between the two. The table remembers the ids of its
 * registered cells and drops them all when the model changes.
 */
#include "board/InfoGridAccessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPointer>
#include <QWindow>
#include <algorithm>
#include <map>
#include <utility>

#include "board/InfoGrid.h"

namespace vtl::board {

namespace {

class TAccessibleInfoGrid;

// One cell, a column header (row -1) or a row header (column -1), by view
// row and model column.
class TAccessibleGridCell : public QAccessibleInterface, public QAccessibleTableCellInterface {
 public:
  TAccessibleGridCell(TInfoGrid *Igrid, int Irow, int Icolumn) : FGrid(Igrid), FRow(Irow), FColumn(Icolumn) {}

  bool isValid() const override {
    // A client may keep a cell after its row, its column or the whole grid is gone, so validity is
    // worked out anew each time. Header row -1 passes the upper bound check on purpose.
    if (!FGrid || FRow >= FGrid->model()->rowCount()) return false;
    if (FColumn < 0) return FRow >= 0;
    return FColumn < FGrid->model()->columnCount() && !FGrid->isColumnHidden(FColumn);
  }
  QObject *object() const override { return nullptr; }
  QWindow *window() const override { return FGrid ? FGrid->window()->windowHandle() : nullptr; }
  // Qt's cache gives back the same table object for the same grid; indexOfChild relies on this
  // when it compares pointers.
  QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(FGrid.data()); }
  QAccessibleInterface *child(int) const override { return nullptr; }
  QAccessibleInterface *childAt(int, int) const override { return nullptr; }
  QAccessibleInterface *focusChild() const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface *) const override { return -1; }
  void setText(QAccessible::Text, const QString &) override {}

  QAccessible::Role role() const override {
    if (FRow < 0) return QAccessible::ColumnHeader;
    return FColumn < 0 ? QAccessible::RowHeader : QAccessible::Cell;
  }

  QString text(QAccessible::Text Itype) const override {
    if (!FGrid || (Itype != QAccessible::Name && Itype != QAccessible::Value)) return QString();
    // Headers have a name but no value; a cell answers the same display text for both.
    if (Itype == QAccessible::Value && role() != QAccessible::Cell) return QString();
    QAbstractItemModel *m = FGrid->model();
    if (FRow < 0) return m->headerData(FColumn, Qt::Horizontal).toString();
    if (FColumn < 0) return m->headerData(FRow, Qt::Vertical).toString();
    return m->index(FRow, FColumn).data(Qt::DisplayRole).toString();
  }

  QAccessible::State state() const override {
    QAccessible::State s;
    if (!isValid()) {
      s.invalid = true;
      return s;
    }
    if (role() != QAccessible::Cell) return s;
    s.focusable = true;
    s.selectable = true;
    s.selected = isSelected();
    const QModelIndex at = FGrid->model()->index(FRow, FColumn);
    // The grid keeps its current index while another widget has the keyboard, so both conditions
    // are needed to call the cell focused.
    s.focused = FGrid->hasFocus() && FGrid->currentIndex() == at;
    s.active = s.focused;
    return s;
  }

  QRect rect() const override {
    if (!isValid()) return QRect();
    if (FRow < 0) {
      QHeaderView *h = FGrid->horizontalHeader();
      // sectionViewportPosition already takes scrolling into account: a section starting at 120 in
      // a header scrolled by 50 gives 70, which mapToGlobal turns into a screen position.
      return QRect(h->mapToGlobal(QPoint(h->sectionViewportPosition(FColumn), 0)),
                   QSize(h->sectionSize(FColumn), h->height()));
    }
    if (FColumn < 0) {
      QHeaderView *h = FGrid->verticalHeader();
      return QRect(h->mapToGlobal(QPoint(0, h->sectionViewportPosition(FRow))),
                   QSize(h->width(), h->sectionSize(FRow)));
    }
    const QRect r = FGrid->visualRect(FGrid->model()->index(FRow, FColumn));
    // visualRect is relative to the viewport, not to the grid widget; mapping through the grid
    // would shift the cell by the size of the headers.
    return QRect(FGrid->viewport()->mapToGlobal(r.topLeft()), r.size());
  }

  void *interface_cast(QAccessible::InterfaceType Itype) override {
    // The cast matters: the result travels as void *, so it must already point at the table cell
    // base, which lies at another address than the first base class.
    if (Itype == QAccessible::TableCellInterface) return static_cast<QAccessibleTableCellInterface *>(this);
    return nullptr;
  }

  // QAccessibleTableCellInterface
  bool isSelected() const override {
    if (!FGrid || FRow < 0 || FColumn < 0) return false;
    return FGrid->selectionModel()->isSelected(FGrid->model()->index(FRow, FColumn));
  }
  QList<QAccessibleInterface *> columnHeaderCells() const override;
  QList<QAccessibleInterface *> rowHeaderCells() const override;
  // With model columns 1, 2 and 4 shown in that order, model column 4 has index 2. A hidden column
  // and a row header both give -1.
  int columnIndex() const override { return FGrid ? FGrid->VisibleColumns().indexOf(FColumn) : -1; }
  int rowIndex() const override { return FRow; }
  int columnExtent() const override { return 1; }
  int rowExtent() const override { return 1; }
  QAccessibleInterface *table() const override { return parent(); }

  int Row() const { return FRow; }
  int Column() const { return FColumn; }

 private:
  // Becomes null when the grid is destroyed, which the methods test before they touch the grid.
  QPointer<TInfoGrid> FGrid;
  int FRow;
  int FColumn;
};

class TAccessibleInfoGrid : public QAccessibleWidget, public QAccessibleTableInterface {
 public:
  explicit TAccessibleInfoGrid(TInfoGrid *Igrid) : QAccessibleWidget(Igrid, QAccessible::Table) {}
  // The cells are registered with Qt under their own ids, so they would outlive the table if they
  // were not deleted here.
  ~TAccessibleInfoGrid() override { Forget(); }

  TInfoGrid *Grid() const { return static_cast<TInfoGrid *>(widget()); }

  void *interface_cast(QAccessible::InterfaceType Itype) override {
    if (Itype == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface *>(this);
    return QAccessibleWidget::interface_cast(Itype);
  }

  // Children: the corner, the header of each shown column, then per row its
  // header and its shown cells.
  int childCount() const override { return (rowCount() + 1) * (columnCount() + 1); }

  // Children are numbered row by row, headers included. With 5 shown columns the width is 6: 0 is
  // the corner, 1 to 5 are column headers, 6 is the header of row 0. Index 14 gives r = 14 / 6 - 1
  // = 1 and c = 14 % 6 - 1 = 1, the second shown column of the second row.
  QAccessibleInterface *child(int Iindex) const override {
    const int width = columnCount() + 1;
    if (Iindex < 0 || Iindex >= childCount()) return nullptr;
    const int r = Iindex / width - 1;
    const int c = Iindex % width - 1;
    if (r < 0 && c < 0) return Cell(-1, -1);
    return Cell(r, c < 0 ? -1 : Grid()->VisibleColumns().at(c));
  }

  // The inverse of child, and the two must change together: row 1 and shown position 1 with 5
  // columns give 2 * 6 + 1 + 1 = 14.
  int indexOfChild(const QAccessibleInterface *Ichild) const override {
    auto *cell = dynamic_cast<const TAccessibleGridCell *>(Ichild);
    if (!cell || cell->parent() != this) return -1;
    const int c = cell->Column() < 0 ? -1 : Grid()->VisibleColumns().indexOf(cell->Column());
    // Without this test a column hidden since the cell was made would keep c = -1 and be taken for
    // the row header.
    if (cell->Column() >= 0 && c < 0) return -1;
    return (cell->Row() + 1) * (columnCount() + 1) + c + 1;
  }

  QAccessibleInterface *childAt(int Ix, int Iy) const override {
    const QPoint at = Grid()->viewport()->mapFromGlobal(QPoint(Ix, Iy));
    const QModelIndex index = Grid()->indexAt(at);
    if (!index.isValid() || Grid()->isColumnHidden(index.column())) return nullptr;
    return Cell(index.row(), index.column());
  }

  QAccessibleInterface *focusChild() const override {
    const QModelIndex current = Grid()->currentIndex();
    if (!current.isValid() || Grid()->isColumnHidden(current.column())) return nullptr;
    return Cell(current.row(), current.column());
  }

  // QAccessibleTableInterface: rows and shown columns.
  QAccessibleInterface *caption() const override { return nullptr; }
  QAccessibleInterface *summary() const override { return nullptr; }
  QAccessibleInterface *cellAt(int Irow, int Icolumn) const override {
    const QList<int> shown = Grid()->VisibleColumns();
    // The bounds come first because QList::at must not be called with an index out of range.
    if (Irow < 0 || Irow >= rowCount() || Icolumn < 0 || Icolumn >= shown.size()) return nullptr;
    return Cell(Irow, shown.at(Icolumn));
  }
  QString columnDescription(int Icolumn) const override {
    const QList<int> shown = Grid()->VisibleColumns();
    if (Icolumn < 0 || Icolumn >= shown.size()) return QString();
    return Grid()->model()->headerData(shown.at(Icolumn), Qt::Horizontal).toString();
  }
  QString rowDescription(int Irow) const override { return Grid()->model()->headerData(Irow, Qt::Vertical).toString(); }
  int columnCount() const override { return int(Grid()->VisibleColumns().size()); }
  int rowCount() const override { return Grid()->model()->rowCount(); }
  // Selection is counted in whole rows: 3 selected rows with 5 shown columns make 15 cells.
  int selectedCellCount() const override { return selectedRowCount() * columnCount(); }
  int selectedColumnCount() const override { return 0; }
  int selectedRowCount() const override { return int(Grid()->selectionModel()->selectedRows().size()); }
  QList<QAccessibleInterface *> selectedCells() const override {
    QList<QAccessibleInterface *> out;
    for (int r : selectedRows())
      for (int c : Grid()->VisibleColumns()) out << Cell(r, c);
    return out;
  }
  QList<int> selectedColumns() const override { return {}; }
  QList<int> selectedRows() const override {
    QList<int> out;
    for (const QModelIndex &i : Grid()->selectionModel()->selectedRows()) out << i.row();
    // The selection model promises no row order, so the rows are sorted for a stable top-to-bottom
    // answer.
    std::sort(out.begin(), out.end());
    return out;
  }
  bool isColumnSelected(int) const override { return false; }
  bool isRowSelected(int Irow) const override { return Grid()->selectionModel()->isRowSelected(Irow, QModelIndex()); }
  bool selectRow(int Irow) override {
    if (Irow < 0 || Irow >= rowCount()) return false;
    const QList<int> shown = Grid()->VisibleColumns();
    if (shown.isEmpty()) return false;
    // Making a cell current also selects according to the view's selection settings. The first
    // shown column is used because focusChild answers nothing for a current cell in a hidden
    // column.
    Grid()->setCurrentIndex(Grid()->model()->index(Irow, shown.first()));
    return true;
  }
  bool selectColumn(int) override { return false; }
  bool unselectRow(int Irow) override {
    if (Irow < 0 || Irow >= rowCount()) return false;
    // The Rows flag widens this one index to the whole row, so column 0 serves even while it is
    // hidden.
    Grid()->selectionModel()->select(Grid()->model()->index(Irow, 0),
                                     QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    return true;
  }
  bool unselectColumn(int) override { return false; }
  // Cells are keyed by position, and after a change the same position may stand for another
  // listing; dropping them all makes Cell build new ones on demand.
  void modelChange(QAccessibleTableModelChangeEvent *) override { Forget(); }

  // Gives one object per position for as long as Qt still knows its id. If Qt has dropped the
  // interface, the lookup returns null and a new cell replaces the old entry.
  QAccessibleInterface *Cell(int Irow, int Icolumn) const {
    const auto key = std::make_pair(Irow, Icolumn);
    auto it = FCells.find(key);
    if (it != FCells.end())
      if (QAccessibleInterface *known = QAccessible::accessibleInterface(it->second)) return known;
    auto *cell = new TAccessibleGridCell(Grid(), Irow, Icolumn);
    // Registering hands the cell to Qt's cache, which owns it from here on; the map keeps only the
    // id and never a pointer that could dangle.
    FCells[key] = QAccessible::registerAccessibleInterface(cell);
    return cell;
  }

 private:
  void Forget() {
    // This deletes the cell objects themselves, so pointers handed out earlier end here.
    for (const auto &[key, id] : FCells) QAccessible::deleteAccessibleInterface(id);
    FCells.clear();
  }

  // Mutable because const queries such as child and cellAt fill it on first use.
  mutable std::map<std::pair<int, int>, QAccessible::Id> FCells;
};

// Defined after the table class because it needs Cell. A column header asked for its own header
// answers itself.
QList<QAccessibleInterface *> TAccessibleGridCell::columnHeaderCells() const {
  auto *grid = dynamic_cast<TAccessibleInfoGrid *>(parent());
  if (!grid || FColumn < 0) return {};
  return {grid->Cell(-1, FColumn)};
}

QList<QAccessibleInterface *> TAccessibleGridCell::rowHeaderCells() const {
  auto *grid = dynamic_cast<TAccessibleInfoGrid *>(parent());
  if (!grid || FRow < 0) return {};
  return {grid->Cell(FRow, -1)};
}

QAccessibleInterface *Factory(const QString &, QObject *Iobject) {
  if (auto *grid = qobject_cast<TInfoGrid *>(Iobject)) return new TAccessibleInfoGrid(grid);
  // Null tells Qt to go on to its other factories for objects of other classes.
  return nullptr;
}

}  // namespace

void InstallInfoGridAccessibility() {
  // The initialiser of a static local runs once, so further calls do nothing.
  static const bool installed = [] {
    QAccessible::installFactory(Factory);
    return true;
  }();
  (void)installed;
}

}  // namespace vtl::board
