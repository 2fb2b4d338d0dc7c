#pragma once
// One listing grid: a read-only table over a TInfoGridModel through a
// proxy that keeps the rows in descending order of the sort field, 30-pixel
// rows and header, a row indicator, elided text, button cells, the text of
// an empty grid, columns that fill the grid's width, and a column layout
// that survives model resets and can be stored in and restored from an ini
// file.
#include <QHash>
#include <QSortFilterProxyModel>
#include <QStringList>
#include <QTableView>

namespace vtl::board {

class TInfoGridModel;

// Column order, widths, visibility and sorting of a grid.
struct TGridLayout {
  struct TColumn {
    int Width = -1;
    bool Hidden = false;
  };
  QStringList Order;  // column keys in visual order
  QHash<QString, TColumn> Columns;
  QString SortField = QStringLiteral("InfoId");
  Qt::SortOrder SortOrder = Qt::DescendingOrder;

  // False (and the layout unchanged) when the file is missing or holds no
  // usable column; bad entries are skipped.
  bool Load(const QString &Ipath);
  // False when the file cannot be written.
  bool Save(const QString &Ipath) const;
};

class TInfoGrid : public QTableView {
  Q_OBJECT

 public:
  static QString EmptyText();  // "零点清零，快发布信息抢占先机！"

  // IuserHides: the user may hide and show columns (header menu).
  TInfoGrid(TInfoGridModel *Imodel, bool IuserHides, QWidget *Iparent = nullptr);

  TInfoGridModel *InfoModel() const { return FModel; }
  QSortFilterProxyModel *Proxy() const { return FProxy; }
  // Model row of a view row and back.
  int SourceRow(int IviewRow) const;
  int ViewRow(int IsourceRow) const;

  // Columns hidden until a layout says otherwise.
  void SetDefaultHidden(const QStringList &Ikeys) { FDefaultHidden = Ikeys; }
  // Restores the layout file when it exists, otherwise columns are fitted to
  // their content once the first rows arrive.  True when a file was used.
  bool RestoreLayout(const QString &Ipath);
  bool SaveLayout(const QString &Ipath);
  TGridLayout CurrentLayout();
  bool ColumnHidden(const QString &Ikey) const;
  void SetColumnHiddenByKey(const QString &Ikey, bool Ihidden);
  // Model columns shown, in their on-screen order.
  QList<int> VisibleColumns() const;
  // The accessibility child of Iindex: corner, headers and shown cells,
  // row by row (see InfoGridAccessible.h); -1 for a hidden column.
  int AccessibleChildIndex(const QModelIndex &Iindex) const;

 signals:
  void ButtonClicked(int Ibutton, int IsourceRow);
  void RowDoubleClicked(int IsourceRow);
  void FocusEntered();

 protected:
  void paintEvent(QPaintEvent *Ievent) override;
  // Enter on a row opens it as a double-click does.
  void keyPressEvent(QKeyEvent *Ievent) override;
  void focusInEvent(QFocusEvent *Ievent) override;
  void mouseReleaseEvent(QMouseEvent *Ievent) override;
  bool viewportEvent(QEvent *Ievent) override;
  void currentChanged(const QModelIndex &Icurrent, const QModelIndex &Iprevious) override;
  void selectionChanged(const QItemSelection &Iselected, const QItemSelection &Ideselected) override;

 private:
  void CaptureLayout();
  void ApplyLayout();
  void ShowHeaderMenu(const QPoint &Ipos);
  int FillColumn() const;
  void FitWidth();
  // The current cell never rests on a hidden column: it moves to the first
  // shown column of its row.
  void KeepCurrentVisible();

  TInfoGridModel *FModel;
  QSortFilterProxyModel *FProxy;
  TGridLayout FLayout;
  QStringList FDefaultHidden;
  bool FFitPending = true;
  bool FFitting = false;
};

}  // namespace vtl::board
