/*
 * Turns the rows of a dataset into a tree of places and reports a chosen one by a single signal.
 * SetDataSource hands the rows to the model, which answers the view's requests for captions, hints
 * and spoken names; the delegate then measures and draws each node. The model also works with the
 * view's selection, so the view must have its model before that selection is passed on.
 */
#include "board/PlaceTree.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>

#include "platform/data/DataSet.h"
#include "platform/data/DataSource.h"
#include "platform/ui/DataSetTreeModel.h"

namespace vtl::board {

namespace {

// The style sheet in the TPlaceTree constructor repeats both colours as text, so a change here
// must be made there too.
const QColor kTreeBack(62, 129, 78);
const QColor kTreeSelected(144, 204, 70);

// Shared by the view, paint and sizeHint: a node measured in another font than it is drawn in
// would be cut off or too wide.
QFont TreeFont() {
  QFont f(QStringLiteral("微软雅黑"));
  f.setPixelSize(14);
  return f;
}

// The tree model with the places' hints and the names a reader speaks.
class TPlaceModel : public ui::TDataSetTreeModel {
 public:
  using TDataSetTreeModel::TDataSetTreeModel;
  QVariant data(const QModelIndex &Iindex, int Irole) const override {
    if (Irole == Qt::AccessibleTextRole) return TDataSetTreeModel::data(Iindex, Qt::DisplayRole);
    if (Irole == Qt::ToolTipRole) {
      TDataSet *ds = DataSet();
      // The hint is read by the node's own dataset row, since the mouse may rest on a node other
      // than the current one.
      const int row = TDataSetTreeModel::data(Iindex, RowRole).toInt();
      const int full = ds ? ds->FieldIndex(QStringLiteral("AddrFullName")) : -1;
      if (full >= 0 && row < ds->RecordCount()) {
        const QString text = ds->CellValue(row, full).toString();
        if (!text.isEmpty()) return text;
      }
      // Without a dataset, an AddrFullName column or a text in it, the hint is the short name.
      return TDataSetTreeModel::data(Iindex, Qt::DisplayRole);
    }
    return TDataSetTreeModel::data(Iindex, Irole);
  }
};

}  // namespace

void TPlaceTreeDelegate::paint(QPainter *Ipainter, const QStyleOptionViewItem &Ioption,
                               const QModelIndex &Iindex) const {
  const bool selected = Ioption.state & QStyle::State_Selected;
  Ipainter->save();
  Ipainter->fillRect(Ioption.rect, selected ? kTreeSelected : kTreeBack);
  Ipainter->setFont(TreeFont());
  Ipainter->setPen(selected ? Ioption.palette.color(QPalette::HighlightedText) : QColor(Qt::white));
  Ipainter->drawText(Ioption.rect.adjusted(3, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft,
                     Iindex.data(Qt::DisplayRole).toString());
  Ipainter->restore();
}

// Adds 8 pixels to the text width, of which paint uses 3 on the left and 2 on the right: a
// 40-pixel name asks for 48.
QSize TPlaceTreeDelegate::sizeHint(const QStyleOptionViewItem &Ioption, const QModelIndex &Iindex) const {
  const QFontMetrics fm(TreeFont());
  return {fm.horizontalAdvance(Iindex.data(Qt::DisplayRole).toString()) + 8,
          qMax(fm.height() + 6, QStyledItemDelegate::sizeHint(Ioption, Iindex).height())};
}

TPlaceTree::TPlaceTree(const QString &Iname, const QString &IaccessibleName, QWidget *Iparent)
    : QTreeView(Iparent), FModel(new TPlaceModel(this)) {
  setObjectName(Iname);
  setAccessibleName(IaccessibleName);
  setHeaderHidden(true);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setIndentation(kIndent);
  setItemDelegate(new TPlaceTreeDelegate(this));
  // The first click of a double-click already expands the node; Qt's own toggle would close it
  // again.
  setExpandsOnDoubleClick(false);
  setUniformRowHeights(true);
  setFont(TreeFont());
  QPalette pal = palette();
  pal.setColor(QPalette::Base, kTreeBack);
  pal.setColor(QPalette::Window, kTreeBack);
  pal.setColor(QPalette::Text, Qt::white);
  pal.setColor(QPalette::Highlight, kTreeSelected);
  setPalette(pal);
  // The delegate fills just the item's rectangle; the branch area beside it takes its colours from
  // here.
  setStyleSheet(
      QStringLiteral("QTreeView { background: rgb(62,129,78); color: white; border: none; }"
                     "QTreeView::branch:selected, QTreeView::item:selected { background: rgb(144,204,70); }"));
  FModel->SetFields(QStringLiteral("AddrID"), QStringLiteral("ParentID"), QStringLiteral("AddrName"));
  setModel(FModel);
  // setModel gives the view a new selection model, so it is fetched after that call.
  FModel->SetSelectionModel(selectionModel());
  connect(this, &QTreeView::clicked, this, [this](const QModelIndex &Iindex) {
    if (Iindex.isValid()) expand(Iindex);
  });
  connect(this, &QTreeView::doubleClicked, this, [this](const QModelIndex &Iindex) {
    if (Iindex.isValid()) emit PlaceDoubleClicked();
  });
}

// Enter on a place chooses it as a double-click does.
void TPlaceTree::keyPressEvent(QKeyEvent *Ievent) {
  const bool enter = Ievent->key() == Qt::Key_Return || Ievent->key() == Qt::Key_Enter;
  if (enter && currentIndex().isValid()) {
    emit PlaceDoubleClicked();
    // Returning here keeps the base class from handling the same key press a second time.
    return;
  }
  QTreeView::keyPressEvent(Ievent);
}

void TPlaceTree::SetDataSource(TDataSource *Isource) {
  FModel->SetDataSource(Isource);
  FModel->SetSelectionModel(selectionModel());
}

}  // namespace vtl::board
