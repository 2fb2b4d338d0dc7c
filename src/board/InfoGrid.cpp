#include "board/InfoGrid.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QSettings>
#include <QStyleOptionButton>
#include <QStyledItemDelegate>

#include "board/InfoGridModel.h"

namespace vtl::board {

namespace {

// Button cells: a push button drawn over the cell's background.
class TButtonDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter *Ipainter, const QStyleOptionViewItem &Ioption, const QModelIndex &Iindex) const override {
    const auto *model = qobject_cast<const QSortFilterProxyModel *>(Iindex.model());
    const auto *info = model ? qobject_cast<const TInfoGridModel *>(model->sourceModel()) : nullptr;
    if (!info || info->ButtonOf(Iindex.column()) < 0) return QStyledItemDelegate::paint(Ipainter, Ioption, Iindex);
    const QVariant bg = Iindex.data(Qt::BackgroundRole);
    if (bg.canConvert<QColor>()) Ipainter->fillRect(Ioption.rect, bg.value<QColor>());
    QStyleOptionButton button;
    button.rect = Ioption.rect.adjusted(2, 2, -2, -2);
    button.text = Iindex.data(Qt::DisplayRole).toString();
    button.state = QStyle::State_Enabled | QStyle::State_Raised;
    const QWidget *w = Ioption.widget;
    (w ? w->style() : QApplication::style())->drawControl(QStyle::CE_PushButton, &button, Ipainter, w);
  }
};

constexpr int kRowHeight = 30;
// A long listing text must not push the other columns out of sight.
constexpr int kMaxFitWidth = 400;

}  // namespace

QString TInfoGrid::EmptyText() { return QStringLiteral("零点清零，快发布信息抢占先机！"); }

TInfoGrid::TInfoGrid(TInfoGridModel *Imodel, bool IuserHides, QWidget *Iparent)
    : QTableView(Iparent), FModel(Imodel), FProxy(new QSortFilterProxyModel(this)) {
  FProxy->setSourceModel(Imodel);
  FProxy->setSortRole(TInfoGridModel::SortValueRole);
  FProxy->setDynamicSortFilter(true);
  FProxy->sort(0, Qt::DescendingOrder);
  setModel(FProxy);
  Imodel->SetSelectionModel(selectionModel());
  setItemDelegate(new TButtonDelegate(this));
  setSortingEnabled(false);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setTextElideMode(Qt::ElideRight);
  setWordWrap(false);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(kRowHeight);
  verticalHeader()->setMinimumWidth(16);
  horizontalHeader()->setFixedHeight(kRowHeight);
  horizontalHeader()->setSectionsMovable(false);
  horizontalHeader()->setSectionsClickable(false);
  horizontalHeader()->setStretchLastSection(false);
  // Read rows keep this background; unread rows are filled white.
  QPalette p = palette();
  p.setColor(QPalette::Base, QColor(236, 244, 238));
  p.setColor(QPalette::Highlight, TInfoGridModel::CurrentColor());
  p.setColor(QPalette::HighlightedText, Qt::black);
  setPalette(p);
  if (IuserHides) {
    horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(horizontalHeader(), &QWidget::customContextMenuRequested, this, &TInfoGrid::ShowHeaderMenu);
  }
  connect(FProxy, &QAbstractItemModel::modelAboutToBeReset, this, &TInfoGrid::CaptureLayout);
  connect(FProxy, &QAbstractItemModel::modelReset, this, &TInfoGrid::ApplyLayout);
  connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &Iindex) {
    if (Iindex.isValid() && FModel->ButtonOf(Iindex.column()) < 0) emit RowDoubleClicked(SourceRow(Iindex.row()));
  });
}

int TInfoGrid::SourceRow(int IviewRow) const { return FProxy->mapToSource(FProxy->index(IviewRow, 0)).row(); }

int TInfoGrid::ViewRow(int IsourceRow) const { return FProxy->mapFromSource(FModel->index(IsourceRow, 0)).row(); }

void TInfoGrid::paintEvent(QPaintEvent *Ievent) {
  QTableView::paintEvent(Ievent);
  if (FProxy->rowCount() > 0) return;
  QPainter painter(viewport());
  painter.setPen(palette().color(QPalette::Text));
  painter.drawText(viewport()->rect(), Qt::AlignCenter, EmptyText());
}

void TInfoGrid::focusInEvent(QFocusEvent *Ievent) {
  QTableView::focusInEvent(Ievent);
  emit FocusEntered();
}

void TInfoGrid::mouseReleaseEvent(QMouseEvent *Ievent) {
  const QModelIndex at = indexAt(Ievent->position().toPoint());
  QTableView::mouseReleaseEvent(Ievent);
  if (Ievent->button() != Qt::LeftButton || !at.isValid()) return;
  const int b = FModel->ButtonOf(at.column());
  if (b >= 0) emit ButtonClicked(b, SourceRow(at.row()));
}

bool TInfoGrid::ColumnHidden(const QString &Ikey) const {
  const int col = FModel->ColumnOfKey(Ikey);
  return col < 0 || isColumnHidden(col);
}

void TInfoGrid::SetColumnHiddenByKey(const QString &Ikey, bool Ihidden) {
  const int col = FModel->ColumnOfKey(Ikey);
  if (col >= 0) setColumnHidden(col, Ihidden);
  FLayout.Columns[Ikey].Hidden = Ihidden;
}

// The header forgets sections on a model reset: what the user and the
// layout file set is read back first and given again afterwards.
void TInfoGrid::CaptureLayout() {
  QHeaderView *h = horizontalHeader();
  if (h->count() == 0 || FModel->FieldColumnCount() == 0) return;
  QStringList order;
  for (int v = 0; v < h->count(); ++v) order << FModel->ColumnKey(h->logicalIndex(v));
  // Keys of columns that are absent now keep their place at the end.
  for (const QString &k : std::as_const(FLayout.Order))
    if (!order.contains(k)) order << k;
  FLayout.Order = order;
  for (int c = 0; c < h->count(); ++c) {
    auto &col = FLayout.Columns[FModel->ColumnKey(c)];
    col.Hidden = h->isSectionHidden(c);
    if (!col.Hidden || col.Width < 0) col.Width = h->sectionSize(c);
  }
}

void TInfoGrid::ApplyLayout() {
  QHeaderView *h = horizontalHeader();
  const int count = FModel->columnCount();
  if (count == 0) return;
  const bool fit = FFitPending && FModel->FieldColumnCount() > 0 && FModel->rowCount() > 0;
  int target = 0;
  for (const QString &k : std::as_const(FLayout.Order)) {
    const int col = FModel->ColumnOfKey(k);
    if (col < 0) continue;
    h->moveSection(h->visualIndex(col), target++);
  }
  for (int c = 0; c < count; ++c) {
    const QString key = FModel->ColumnKey(c);
    auto it = FLayout.Columns.constFind(key);
    const bool known = it != FLayout.Columns.cend();
    h->setSectionHidden(c, known ? it->Hidden : FDefaultHidden.contains(key));
    if (fit) h->resizeSection(c, qMin(qMax(sizeHintForColumn(c), h->sectionSizeHint(c)) + 12, kMaxFitWidth));
    else if (known && it->Width > 0) h->resizeSection(c, it->Width);
  }
  if (fit) FFitPending = false;
  const int sortCol = FModel->ColumnOfKey(FLayout.SortField);
  FModel->SetSortField(sortCol >= 0 || FLayout.SortField == QLatin1String("InfoId") ? FLayout.SortField
                                                                                     : QStringLiteral("InfoId"));
  FProxy->sort(0, FLayout.SortOrder);
}

TGridLayout TInfoGrid::CurrentLayout() {
  CaptureLayout();
  TGridLayout l = FLayout;
  l.SortField = FModel->SortField();
  l.SortOrder = FProxy->sortOrder();
  return l;
}

bool TInfoGrid::RestoreLayout(const QString &Ipath) {
  TGridLayout l;
  if (!l.Load(Ipath)) return false;
  FLayout = l;
  FFitPending = false;
  ApplyLayout();
  return true;
}

bool TInfoGrid::SaveLayout(const QString &Ipath) { return CurrentLayout().Save(Ipath); }

void TInfoGrid::ShowHeaderMenu(const QPoint &Ipos) {
  QMenu menu(this);
  QHeaderView *h = horizontalHeader();
  int shown = 0;
  for (int c = 0; c < h->count(); ++c) shown += h->isSectionHidden(c) ? 0 : 1;
  for (int v = 0; v < h->count(); ++v) {
    const int c = h->logicalIndex(v);
    QAction *a = menu.addAction(FModel->headerData(c, Qt::Horizontal).toString());
    a->setCheckable(true);
    a->setChecked(!h->isSectionHidden(c));
    a->setEnabled(h->isSectionHidden(c) || shown > 1);  // one column always stays
    const QString key = FModel->ColumnKey(c);
    connect(a, &QAction::toggled, this, [this, key](bool Ion) { SetColumnHiddenByKey(key, !Ion); });
  }
  menu.exec(h->mapToGlobal(Ipos));
}

// ---- the layout file --------------------------------------------------------

bool TGridLayout::Load(const QString &Ipath) {
  if (!QFileInfo::exists(Ipath)) return false;
  QSettings ini(Ipath, QSettings::IniFormat);
  if (ini.status() != QSettings::NoError) return false;
  TGridLayout l;
  ini.beginGroup(QStringLiteral("Layout"));
  const QStringList order = ini.value(QStringLiteral("Order")).toStringList();
  const QString sort = ini.value(QStringLiteral("SortField"), QStringLiteral("InfoId")).toString().trimmed();
  const QString dir = ini.value(QStringLiteral("SortOrder"), QStringLiteral("desc")).toString().trimmed();
  ini.endGroup();
  for (const QString &k : order) {
    const QString key = k.trimmed();
    if (key.isEmpty() || l.Order.contains(key)) continue;
    ini.beginGroup(QStringLiteral("Column_") + key);
    bool ok = false;
    const int width = ini.value(QStringLiteral("Width")).toInt(&ok);
    TColumn c;
    c.Width = ok && width > 0 && width <= 10000 ? width : -1;
    c.Hidden = ini.value(QStringLiteral("Visible"), true).toString() == QLatin1String("false");
    ini.endGroup();
    l.Order << key;
    l.Columns.insert(key, c);
  }
  if (l.Order.isEmpty()) return false;
  if (!sort.isEmpty()) l.SortField = sort;
  l.SortOrder = dir.compare(QLatin1String("asc"), Qt::CaseInsensitive) == 0 ? Qt::AscendingOrder : Qt::DescendingOrder;
  *this = l;
  return true;
}

bool TGridLayout::Save(const QString &Ipath) const {
  QDir().mkpath(QFileInfo(Ipath).absolutePath());
  QSettings ini(Ipath, QSettings::IniFormat);
  ini.clear();
  ini.beginGroup(QStringLiteral("Layout"));
  ini.setValue(QStringLiteral("Order"), Order);
  ini.setValue(QStringLiteral("SortField"), SortField);
  ini.setValue(QStringLiteral("SortOrder"),
               SortOrder == Qt::AscendingOrder ? QStringLiteral("asc") : QStringLiteral("desc"));
  ini.endGroup();
  for (const QString &k : Order) {
    const TColumn c = Columns.value(k);
    ini.beginGroup(QStringLiteral("Column_") + k);
    ini.setValue(QStringLiteral("Width"), c.Width);
    ini.setValue(QStringLiteral("Visible"), c.Hidden ? QStringLiteral("false") : QStringLiteral("true"));
    ini.endGroup();
  }
  ini.sync();
  return ini.status() == QSettings::NoError;
}

}  // namespace vtl::board
