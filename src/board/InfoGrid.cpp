/*
 * Shows listings in a table whose rows pass from the info model through a sorting and filtering
 * proxy, with a delegate that caches what it draws. View rows are proxy rows, so signals convert
 * them to model rows before they leave the grid. Column state lives in FLayout under column keys:
 * it is captured before a model reset, applied again after it, and exchanged with an ini file by
 * TGridLayout. One filling column absorbs width changes, with FFitting guarding against re-entry.
 */
#include "board/InfoGrid.h"

#include <QAccessible>
#include <QApplication>
#include <QCache>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QRegularExpression>
#include <QSettings>
#include <QStaticText>
#include <QStyleOptionButton>
#include <QStyledItemDelegate>
#include <algorithm>

#include "board/InfoGridAccessible.h"
#include "board/InfoGridModel.h"

namespace vtl::board {

namespace {

// Cells: the background of the row (unread, current, selected), the text
// elided to the cell and laid out once per text and width, and for the
// button columns a push button drawn once per size and copied.  A grid of
// listings repaints often (every merge, every move of the current row), so
// no cell is shaped twice.
class TInfoCellDelegate : public QStyledItemDelegate {
 public:
  // Each text is inserted at the default cost of 1, so the cache holds up to 4000 laid-out texts
  // before it evicts.
  explicit TInfoCellDelegate(QObject *Iparent) : QStyledItemDelegate(Iparent), FTexts(4000) {}

  void paint(QPainter *Ipainter, const QStyleOptionViewItem &Ioption, const QModelIndex &Iindex) const override {
    const auto *model = qobject_cast<const QSortFilterProxyModel *>(Iindex.model());
    const auto *info = model ? qobject_cast<const TInfoGridModel *>(model->sourceModel()) : nullptr;
    // The model has to be a proxy directly over a TInfoGridModel; with another model the standard
    // painting is used.
    if (!info) return QStyledItemDelegate::paint(Ipainter, Ioption, Iindex);
    const bool selected = Ioption.state & QStyle::State_Selected;
    const QVariant bg = Iindex.data(Qt::BackgroundRole);
    // Selection wins over the row's own background. With neither, nothing is filled and the view's
    // base colour shows through.
    if (selected)
      Ipainter->fillRect(Ioption.rect, Ioption.palette.color(QPalette::Highlight));
    else if (bg.canConvert<QColor>())
      Ipainter->fillRect(Ioption.rect, bg.value<QColor>());
    const QString text = Iindex.data(Qt::DisplayRole).toString();
    if (info->ButtonOf(Iindex.column()) >= 0) {
      const QRect r = Ioption.rect.adjusted(2, 2, -2, -2);
      Ipainter->drawPixmap(r.topLeft(), ButtonPixmap(r.size(), text, Ioption.widget));
      return;
    }
    if (text.isEmpty()) return;
    const QRect r = Ioption.rect.adjusted(4, 0, -4, 0);
    const QStaticText &st = StaticText(text, r.width(), Ioption.font);
    Ipainter->setFont(Ioption.font);
    // A selected row ignores the model's text colour, so the text is drawn in the colour that
    // belongs to the highlight.
    const QVariant fg = selected ? QVariant() : Iindex.data(Qt::ForegroundRole);
    Ipainter->setPen(fg.canConvert<QColor>()
                         ? fg.value<QColor>()
                         : Ioption.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    Ipainter->drawStaticText(r.left(), r.top() + (r.height() - int(st.size().height())) / 2, st);
  }

 private:
  const QStaticText &StaticText(const QString &Itext, int Iwidth, const QFont &Ifont) const {
    // The separators keep different cells apart: text "A1" at width 20 and text "A" at width 120
    // would otherwise both begin with "A120".
    const QString key = Itext + QChar(0x1f) + QString::number(Iwidth) + QChar(0x1f) + Ifont.key();
    if (QStaticText *hit = FTexts.object(key)) return *hit;
    // The cell is inset by 4 pixels on each side, so a column narrower than 8 pixels yields a
    // negative width, which is raised to 0.
    auto *st = new QStaticText(QFontMetrics(Ifont).elidedText(Itext, Qt::ElideRight, std::max(Iwidth, 0)));
    st->setTextFormat(Qt::PlainText);
    st->prepare(QTransform(), Ifont);
    // The cache owns the layout from here on. The returned reference holds until a later insert
    // evicts the entry, so callers must draw at once and not keep it.
    FTexts.insert(key, st);
    return *FTexts.object(key);
  }

  static QPixmap ButtonPixmap(const QSize &Isize, const QString &Itext, const QWidget *Iwidget) {
    const qreal dpr = Iwidget ? Iwidget->devicePixelRatioF() : 1.0;
    // Size, pixel ratio and text are all in the key because each changes the picture. The prefix
    // keeps these entries apart from others in the application-wide pixmap cache.
    const QString key =
        QStringLiteral("vtl-gridbutton-%1x%2-%3-").arg(Isize.width()).arg(Isize.height()).arg(dpr) + Itext;
    QPixmap pm;
    if (QPixmapCache::find(key, &pm)) return pm;
    // The pixmap is allocated in device pixels and then given the ratio, so painting below uses
    // logical units: an 80 x 26 button at ratio 1.5 gets 120 x 39 pixels.
    pm = QPixmap(Isize * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    QStyleOptionButton button;
    button.rect = QRect(QPoint(0, 0), Isize);
    button.text = Itext;
    button.state = QStyle::State_Enabled | QStyle::State_Raised;
    if (Iwidget) {
      button.palette = Iwidget->palette();
      button.fontMetrics = Iwidget->fontMetrics();
    }
    (Iwidget ? Iwidget->style() : QApplication::style())->drawControl(QStyle::CE_PushButton, &button, &p, Iwidget);
    // Painting must end before the pixmap is shared with the cache.
    p.end();
    QPixmapCache::insert(key, pm);
    return pm;
  }

  mutable QCache<QString, QStaticText> FTexts;
};

constexpr int kRowHeight = 30;
// A long listing text must not push the other columns out of sight.
constexpr int kMaxFitWidth = 400;
// The column that fills the width never gets narrower than this.
constexpr int kMinFillWidth = 80;

}  // namespace

QString TInfoGrid::EmptyText() { return QStringLiteral("零点清零，快发布信息抢占先机！"); }

TInfoGrid::TInfoGrid(TInfoGridModel *Imodel, bool IuserHides, QWidget *Iparent)
    : QTableView(Iparent), FModel(Imodel), FProxy(new QSortFilterProxyModel(this)) {
  InstallInfoGridAccessibility();
  FProxy->setSourceModel(Imodel);
  FProxy->setSortRole(TInfoGridModel::SortValueRole);
  FProxy->setDynamicSortFilter(true);
  // Rows folded into a newer repetition of the same listing stay hidden.
  FProxy->setFilterRole(TInfoGridModel::FoldedRole);
  FProxy->setFilterKeyColumn(0);
  // The filter lets a row through when its FoldedRole text in column 0 is empty.
  FProxy->setFilterRegularExpression(QRegularExpression(QStringLiteral("^$")));
  // Column 0 merely carries the sort: the compared value comes from SortValueRole, so the chosen
  // sort field need not be column 0.
  FProxy->sort(0, Qt::DescendingOrder);
  setModel(FProxy);
  // This must follow setModel, which gives the view a new selection model.
  Imodel->SetSelectionModel(selectionModel());
  setItemDelegate(new TInfoCellDelegate(this));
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
  // Connected after setModel, so that on a reset the view and its header have rebuilt their
  // sections before ApplyLayout sizes and moves them.
  connect(FProxy, &QAbstractItemModel::modelAboutToBeReset, this, &TInfoGrid::CaptureLayout);
  connect(FProxy, &QAbstractItemModel::modelReset, this, &TInfoGrid::ApplyLayout);
  // A column the user widens or narrows takes its room from the filling column.
  connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int Isection) {
    // Without the FFitting test, the resize made by FitWidth would call back into it.
    if (!FFitting && Isection != FillColumn()) FitWidth();
  });
  connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &Iindex) {
    // Double-clicks on button columns are left out, since releasing the mouse there already
    // reports a button click.
    if (Iindex.isValid() && FModel->ButtonOf(Iindex.column()) < 0) emit RowDoubleClicked(SourceRow(Iindex.row()));
  });
}

void TInfoGrid::keyPressEvent(QKeyEvent *Ievent) {
  const bool enter = Ievent->key() == Qt::Key_Return || Ievent->key() == Qt::Key_Enter;
  const QModelIndex at = currentIndex();
  // Enter is consumed here and opens the row even when the current cell is in a button column.
  if (enter && at.isValid()) {
    emit RowDoubleClicked(SourceRow(at.row()));
    return;
  }
  QTableView::keyPressEvent(Ievent);
}

// A view row out of range maps to an invalid index, so the result is -1.
int TInfoGrid::SourceRow(int IviewRow) const { return FProxy->mapToSource(FProxy->index(IviewRow, 0)).row(); }

// The result is -1 when the proxy filters the row out, as it does with folded rows.
int TInfoGrid::ViewRow(int IsourceRow) const { return FProxy->mapFromSource(FModel->index(IsourceRow, 0)).row(); }

void TInfoGrid::paintEvent(QPaintEvent *Ievent) {
  QTableView::paintEvent(Ievent);
  // The proxy's count is tested, so the text also appears when the model has rows but each of them
  // is folded.
  if (FProxy->rowCount() > 0) return;
  QPainter painter(viewport());
  painter.setPen(palette().color(QPalette::Text));
  painter.drawText(viewport()->rect(), Qt::AlignCenter, EmptyText());
}

bool TInfoGrid::viewportEvent(QEvent *Ievent) {
  const bool done = QTableView::viewportEvent(Ievent);
  // The base class handles the resize first. The viewport also changes size when the vertical
  // scroll bar comes or goes, so the columns are refitted then too.
  if (Ievent->type() == QEvent::Resize) FitWidth();
  return done;
}

// The listing text fills the width; without it, the last shown field column.
int TInfoGrid::FillColumn() const {
  const QHeaderView *h = horizontalHeader();
  const int info = FModel->ColumnOfKey(QStringLiteral("Info"));
  if (info >= 0 && !h->isSectionHidden(info)) return info;
  // Walks from the right in screen order, skipping hidden and button columns: with fields A and B
  // followed by a button, B fills. The result is -1 when no field column is shown.
  for (int v = h->count() - 1; v >= 0; --v) {
    const int c = h->logicalIndex(v);
    if (!h->isSectionHidden(c) && FModel->ButtonOf(c) < 0) return c;
  }
  return -1;
}

// Columns fit the width of a showing grid: the filling column takes up or
// gives back whatever the other columns leave, down to its minimum (then a
// scroll bar appears).  A hidden grid keeps the widths it was given.
void TInfoGrid::FitWidth() {
  QHeaderView *h = horizontalHeader();
  const int fill = FillColumn();
  if (FFitting || !isVisible() || fill < 0) return;
  // With a viewport of 800, columns totalling 900 and a filling column of 300, the others take 600
  // and the filling column becomes 200. If the others took 760, it would stay at 80 and the
  // columns would overrun by 40.
  const int others = h->length() - h->sectionSize(fill);
  const int width = std::max(kMinFillWidth, viewport()->width() - others);
  if (width == h->sectionSize(fill)) return;
  FFitting = true;
  h->resizeSection(fill, width);
  FFitting = false;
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
  // A key without a column counts as hidden.
  return col < 0 || isColumnHidden(col);
}

void TInfoGrid::SetColumnHiddenByKey(const QString &Ikey, bool Ihidden) {
  const int col = FModel->ColumnOfKey(Ikey);
  if (col >= 0) setColumnHidden(col, Ihidden);
  // The choice is recorded even when the column is absent now, so ApplyLayout can honour it once
  // the column appears.
  FLayout.Columns[Ikey].Hidden = Ihidden;
  FitWidth();
  KeepCurrentVisible();
}

QList<int> TInfoGrid::VisibleColumns() const {
  QList<int> out;
  const QHeaderView *h = horizontalHeader();
  for (int v = 0; v < h->count(); ++v) {
    const int c = h->logicalIndex(v);
    if (!h->isSectionHidden(c)) out << c;
  }
  return out;
}

int TInfoGrid::AccessibleChildIndex(const QModelIndex &Iindex) const {
  const QList<int> shown = VisibleColumns();
  const int c = shown.indexOf(Iindex.column());
  if (!Iindex.isValid() || c < 0) return -1;
  return (Iindex.row() + 1) * (int(shown.size()) + 1) + c + 1;
}

void TInfoGrid::KeepCurrentVisible() {
  const QModelIndex current = currentIndex();
  if (!current.isValid() || !isColumnHidden(current.column())) return;
  const QList<int> shown = VisibleColumns();
  if (shown.isEmpty()) return;
  // NoUpdate moves the current cell without touching the selection.
  selectionModel()->setCurrentIndex(model()->index(current.row(), shown.first()), QItemSelectionModel::NoUpdate);
}

// The table view would announce cells by its own numbering, which counts
// hidden columns; the grid announces them as its accessibility table
// numbers them.
void TInfoGrid::currentChanged(const QModelIndex &Icurrent, const QModelIndex &Iprevious) {
  // Moving the current cell re-enters this method with a shown column, and that inner call does
  // the base work and the announcement. When no column is shown there is nowhere to move, so the
  // change is handled as it is.
  if (Icurrent.isValid() && isColumnHidden(Icurrent.column()) && !VisibleColumns().isEmpty()) {
    KeepCurrentVisible();
    return;
  }
  QAbstractItemView::currentChanged(Icurrent, Iprevious);
  if (!QAccessible::isActive() || !Icurrent.isValid()) return;
  QAccessibleEvent event(this, QAccessible::Focus);
  event.setChild(AccessibleChildIndex(Icurrent));
  QAccessible::updateAccessibility(&event);
}

void TInfoGrid::selectionChanged(const QItemSelection &Iselected, const QItemSelection &Ideselected) {
  QAbstractItemView::selectionChanged(Iselected, Ideselected);
  if (!QAccessible::isActive()) return;
  auto announce = [this](const QItemSelection &Irange, QAccessible::Event Ikind) {
    // A row selection contains one index per column; announcing just the first one that is shown
    // gives a single event per change instead of one per cell.
    for (const QModelIndex &i : Irange.indexes()) {
      const int child = AccessibleChildIndex(i);
      if (child < 0) continue;
      QAccessibleEvent event(this, Ikind);
      event.setChild(child);
      QAccessible::updateAccessibility(&event);
      return;
    }
  };
  announce(Iselected, QAccessible::SelectionAdd);
  announce(Ideselected, QAccessible::SelectionRemove);
}

// The header forgets sections on a model reset: what the user and the
// layout file set is read back first and given again afterwards.
void TInfoGrid::CaptureLayout() {
  QHeaderView *h = horizontalHeader();
  // Before the field columns exist there is nothing worth reading, and capturing then would
  // disturb a layout loaded earlier.
  if (h->count() == 0 || FModel->FieldColumnCount() == 0) return;
  QStringList order;
  for (int v = 0; v < h->count(); ++v) order << FModel->ColumnKey(h->logicalIndex(v));
  // Keys of columns that are absent now keep their place at the end.
  for (const QString &k : std::as_const(FLayout.Order))
    if (!order.contains(k)) order << k;
  // If the screen shows B, A and the old order was A, C, B, the new order is B, A, C.
  FLayout.Order = order;
  for (int c = 0; c < h->count(); ++c) {
    auto &col = FLayout.Columns[FModel->ColumnKey(c)];
    col.Hidden = h->isSectionHidden(c);
    // A hidden section reports size 0, so a width already known is kept for when it is shown
    // again. If none was known, 0 is stored, which ApplyLayout ignores.
    if (!col.Hidden || col.Width < 0) col.Width = h->sectionSize(c);
  }
}

void TInfoGrid::ApplyLayout() {
  QHeaderView *h = horizontalHeader();
  const int count = FModel->columnCount();
  if (count == 0) return;
  // Fitting needs both field columns and rows, because the widths are measured from content; until
  // then it stays pending.
  const bool fit = FFitPending && FModel->FieldColumnCount() > 0 && FModel->rowCount() > 0;
  int target = 0;
  for (const QString &k : std::as_const(FLayout.Order)) {
    const int col = FModel->ColumnOfKey(k);
    if (col < 0) continue;
    // The target advances only for columns that exist. With model columns A, B, C and the order C,
    // X, A, the absent X is skipped and the screen shows C, A, B.
    h->moveSection(h->visualIndex(col), target++);
  }
  for (int c = 0; c < count; ++c) {
    const QString key = FModel->ColumnKey(c);
    auto it = FLayout.Columns.constFind(key);
    const bool known = it != FLayout.Columns.cend();
    // A stored entry overrides the default hidden list, which applies only to columns the layout
    // does not know.
    h->setSectionHidden(c, known ? it->Hidden : FDefaultHidden.contains(key));
    // The wider of content and header is used, plus 12 pixels: 150 and 90 give 162, while a
    // content width of 600 is cut to 400.
    if (fit)
      h->resizeSection(c, qMin(qMax(sizeHintForColumn(c), h->sectionSizeHint(c)) + 12, kMaxFitWidth));
    else if (known && it->Width > 0)
      h->resizeSection(c, it->Width);
  }
  // Fitting happens once; later resets reuse the captured widths, so the user's adjustments
  // survive.
  if (fit) FFitPending = false;
  FitWidth();
  KeepCurrentVisible();
  const int sortCol = FModel->ColumnOfKey(FLayout.SortField);
  // A sort field whose column is gone falls back to InfoId, which is accepted even without a
  // column of its own.
  FModel->SetSortField(sortCol >= 0 || FLayout.SortField == QLatin1String("InfoId") ? FLayout.SortField
                                                                                    : QStringLiteral("InfoId"));
  FProxy->sort(0, FLayout.SortOrder);
}

TGridLayout TInfoGrid::CurrentLayout() {
  // Refreshes order, widths and visibility from the header first; the sorting is then read from
  // the model and the proxy into the copy.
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
  // Cancels the pending fit, which would otherwise replace the restored widths when rows arrive.
  // If loading failed above, the fit stays pending.
  FFitPending = false;
  // With no columns yet this returns early, and the loaded layout takes effect after the next
  // model reset.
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
    // The handler keeps the key, which is what the layout is stored under; a checked entry means
    // shown, hence the negation.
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
    // Blank names are skipped, and of repeated names the first one counts.
    if (key.isEmpty() || l.Order.contains(key)) continue;
    ini.beginGroup(QStringLiteral("Column_") + key);
    bool ok = false;
    const int width = ini.value(QStringLiteral("Width")).toInt(&ok);
    TColumn c;
    // Widths from 1 to 10000 are accepted. Text such as "abc", 0 or 10001 becomes -1, for which
    // ApplyLayout sets no width.
    c.Width = ok && width > 0 && width <= 10000 ? width : -1;
    // Only the exact text "false" hides a column; a missing or different value leaves it shown.
    c.Hidden = ini.value(QStringLiteral("Visible"), true).toString() == QLatin1String("false");
    ini.endGroup();
    l.Order << key;
    l.Columns.insert(key, c);
  }
  if (l.Order.isEmpty()) return false;
  if (!sort.isEmpty()) l.SortField = sort;
  // "asc" in upper or lower case sorts ascending, and anything else sorts descending.
  l.SortOrder = dir.compare(QLatin1String("asc"), Qt::CaseInsensitive) == 0 ? Qt::AscendingOrder : Qt::DescendingOrder;
  *this = l;
  return true;
}

bool TGridLayout::Save(const QString &Ipath) const {
  // QSettings gets an existing folder to write into.
  QDir().mkpath(QFileInfo(Ipath).absolutePath());
  QSettings ini(Ipath, QSettings::IniFormat);
  // Removes groups left from an earlier save, so columns no longer in Order do not linger in the
  // file.
  ini.clear();
  ini.beginGroup(QStringLiteral("Layout"));
  ini.setValue(QStringLiteral("Order"), Order);
  ini.setValue(QStringLiteral("SortField"), SortField);
  ini.setValue(QStringLiteral("SortOrder"),
               SortOrder == Qt::AscendingOrder ? QStringLiteral("asc") : QStringLiteral("desc"));
  ini.endGroup();
  for (const QString &k : Order) {
    // A key in Order without an entry in Columns is written with the defaults, width -1 and
    // visible.
    const TColumn c = Columns.value(k);
    ini.beginGroup(QStringLiteral("Column_") + k);
    ini.setValue(QStringLiteral("Width"), c.Width);
    ini.setValue(QStringLiteral("Visible"), c.Hidden ? QStringLiteral("false") : QStringLiteral("true"));
    ini.endGroup();
  }
  // Forces the write now, so that the status below reflects whether the file could be written.
  ini.sync();
  return ini.status() == QSettings::NoError;
}

}  // namespace vtl::board
