/*
 * Turns the rows of a listing dataset into what the grid shows: formatted text, colours, tips,
 * sort values and two button columns behind the field columns. Model rows are used directly as
 * dataset rows, so lookups by row depend on the two staying in step. A reset first refreshes the
 * cached field indexes and then regroups repeated listings, since the grouping needs the key
 * index. The current listing, read marks and route marks are tracked by InfoId rather than by row,
 * so they still fit after a reload. Changes to the current listing or the read marks only ask the
 * views to repaint; data works the colours out again on request.
 */
#include "board/InfoGridModel.h"

#include <QDateTime>
#include <QHash>
#include <algorithm>

#include "board/ReadMarks.h"

namespace vtl::board {

namespace {
// The three arrays are indexed by TButtonColumn and must keep its order and ButtonCount entries.
// The keys serve as stable column names, the captions go into the header and the texts into the
// cells.
const char *const kButtonKeys[] = {"ChatButton", "MapButton"};
const char *const kButtonCaptions[] = {"消息", "地图"};
const char *const kButtonTexts[] = {"即时聊天", "地图路线"};
}  // namespace

const QColor &TInfoGridModel::UnreadColor() {
  static const QColor c(Qt::white);
  return c;
}

const QColor &TInfoGridModel::CurrentColor() {
  static const QColor c(145, 205, 71);
  return c;
}

const QColor &TInfoGridModel::ExpiredColor() {
  static const QColor c(150, 150, 150);
  return c;
}

const QColor &TInfoGridModel::RouteColor() {
  static const QColor c(190, 40, 20);
  return c;
}

TInfoGridModel::TInfoGridModel(const QString &ItimeFormat, QObject *Iparent)
    : ui::TDataSetTableModel(Iparent), FTimeFormat(ItimeFormat) {
  SetKeyField(QStringLiteral("InfoId"));
  SetReadOnly(true);
  // The server's views carry many more fields; the grid shows these.
  SetColumns({{QStringLiteral("InfoId"), QStringLiteral("ID")},
              {QStringLiteral("ForuminfoName"), QStringLiteral("类型")},
              {QStringLiteral("DepartureName"), QStringLiteral("出发")},
              {QStringLiteral("DestinationName"), QStringLiteral("到达")},
              {QStringLiteral("Info"), QStringLiteral("内容")},
              {QStringLiteral("publishTime"), QStringLiteral("发布时间")},
              {QStringLiteral("invalidTime"), QStringLiteral("失效时间")},
              {QStringLiteral("bargain"), QStringLiteral("成交")}});
  // Qt calls slots in the order they were connected, so this must stay ahead of the folding, which
  // reads FKeyCol.
  connect(this, &QAbstractItemModel::modelReset, this, &TInfoGridModel::CacheFields);
  // Connected before the grid's filter sees the model, so the filter reads
  // the new folding when it takes in a reset or new rows.
  connect(this, &QAbstractItemModel::modelReset, this, [this] { FoldRepeats(0, false); });
  connect(this, &QAbstractItemModel::rowsInserted, this,
          [this](const QModelIndex &, int Ifirst, int Ilast) { FoldRepeats(Ifirst, Ilast == rowCount() - 1); });
  connect(this, &QAbstractItemModel::rowsRemoved, this, [this] { FoldRepeats(0, false); });
  CacheFields();
}

// The old links are cut by their stored handles, so binding again does not leave the model
// following two sources. FCurrentId is set at the end so that the first real move is compared with
// the listing current now.
void TInfoGridModel::Bind(TDataSource *Isource) {
  disconnect(FCurrentLink);
  disconnect(FDataLink);
  SetDataSource(Isource);
  if (Isource) {
    FCurrentLink = connect(Isource, &TDataSource::CurrentChanged, this, &TInfoGridModel::OnCurrentMoved);
    FDataLink = connect(Isource, &TDataSource::DataChanged, this, &TInfoGridModel::OnCurrentMoved);
  }
  FCurrentId = CurrentInfoId();
}

// The marks are not owned. A previous object must still exist when it is replaced, because it is
// disconnected here; null switches unread colouring off.
void TInfoGridModel::SetReadMarks(TReadMarks *Imarks) {
  if (FMarks) disconnect(FMarks, nullptr, this, nullptr);
  FMarks = Imarks;
  if (Imarks) connect(Imarks, &TReadMarks::Changed, this, &TInfoGridModel::RepaintAll);
  RepaintAll();
}

// Names the base class explicitly: the override below adds the buttons and itself calls this
// method, so a plain call would never end.
int TInfoGridModel::FieldColumnCount() const { return ui::TDataSetTableModel::columnCount(); }

int TInfoGridModel::columnCount(const QModelIndex &Iparent) const {
  return Iparent.isValid() ? 0 : FieldColumnCount() + ButtonCount;
}

// With 8 field columns, column 8 is button 0 (chat), column 9 is button 1 (map), and 7 or 10 give
// -1.
int TInfoGridModel::ButtonOf(int Icolumn) const {
  const int b = Icolumn - FieldColumnCount();
  return b >= 0 && b < ButtonCount ? b : -1;
}

// Field columns take their name from the dataset, so the key is empty while no dataset is bound or
// the field is missing from it.
QString TInfoGridModel::ColumnKey(int Icolumn) const {
  if (const int b = ButtonOf(Icolumn); b >= 0) return QLatin1String(kButtonKeys[b]);
  TDataSet *ds = DataSet();
  const int field = FieldIndexOf(Icolumn);
  return ds && field >= 0 ? ds->Fields(field)->FieldName() : QString();
}

int TInfoGridModel::ColumnOfKey(const QString &Ikey) const {
  for (int b = 0; b < ButtonCount; ++b)
    if (Ikey == QLatin1String(kButtonKeys[b])) return FieldColumnCount() + b;
  return ColumnOf(Ikey);
}

void TInfoGridModel::CacheFields() {
  TDataSet *ds = DataSet();
  FKeyCol = ds ? ds->FieldIndex(QStringLiteral("InfoId")) : -1;
  FSortCol = ds ? ds->FieldIndex(FSortField) : -1;
}

void TInfoGridModel::SetFoldRepeats(bool Ion) {
  FFold = Ion;
  // Passing the full row count treats all rows as old ones, so each row whose folding changes is
  // announced to the filter. A reset passes 0 because the filter reads all rows again anyway.
  FoldRepeats(rowCount(), false);
}

int TInfoGridModel::RepeatCount(int Irow) const {
  // Rows not yet covered by the folding count as posted once, so they stay visible.
  return Irow >= 0 && size_t(Irow) < FRepeats.size() ? FRepeats[size_t(Irow)] : 1;
}

bool TInfoGridModel::Folded(int Irow) const { return RepeatCount(Irow) == 0; }

// Rows with the same publisher, text and day form one group; its newest row
// (highest InfoId) stands for the group.  New rows at the bottom (a poll's
// merge) are added to the groups kept from before, so a merge costs its own
// rows only; any other change groups every row again.  Rows above Ichanged
// whose folding changed are told to the grid's filter; the filter takes the
// rows from Ichanged on (new or reset rows) as they come.
void TInfoGridModel::FoldRepeats(int Ichanged, bool Iappended) {
  const int rows = rowCount();
  const std::vector<int> before = FRepeats;
  // The kept groups can be extended only if they cover exactly the rows before the new ones;
  // otherwise everything is grouped from the start.
  if (!Iappended || int(FRepeats.size()) != Ichanged) {
    FGroups.clear();
    FRepeats.assign(size_t(rows), 1);
    // Keeps the loop below inside FRepeats when there are now fewer rows than the caller named.
    Ichanged = std::min(Ichanged, rows);
    AddToGroups(0);
  } else {
    FRepeats.resize(size_t(rows), 1);
    // A new row can change old ones: if row 50 is a newer copy of row 4, row 4 goes from 1 to 0
    // and row 50 gets 2. The loop below then reports row 4.
    AddToGroups(Ichanged);
  }
  for (int r = 0; r < Ichanged; ++r) {
    const int was = size_t(r) < before.size() ? before[size_t(r)] : 1;
    if (was == FRepeats[size_t(r)]) continue;
    emit dataChanged(index(r, 0), index(r, columnCount() - 1), {FoldedRole, Qt::DisplayRole});
  }
}

// Expects FRepeats to be sized for all rows already, with 1 in the rows from Ifrom on.
void TInfoGridModel::AddToGroups(int Ifrom) {
  TDataSet *ds = DataSet();
  const int rows = rowCount();
  const int publisher = ds ? ds->FieldIndex(QStringLiteral("publisherUserId")) : -1;
  const int info = ds ? ds->FieldIndex(QStringLiteral("Info")) : -1;
  const int time = ds ? ds->FieldIndex(QStringLiteral("publishTime")) : -1;
  // On any of these conditions the rows keep their count of 1, so nothing is folded. A differing
  // record count means that model rows cannot be used as dataset rows at this moment.
  if (!FFold || publisher < 0 || info < 0 || time < 0 || FKeyCol < 0 || rows != ds->RecordCount()) return;
  for (int r = Ifrom; r < rows; ++r) {
    // A row without a known publisher is nobody's repetition.
    const QVariant &who = ds->CellValue(r, publisher);
    if (who.isNull() || who.toLongLong() == 0) continue;
    // The separator character keeps the parts apart, so that different parts cannot run together
    // into the same key. Only the date counts: the same text from one publisher at 08:10 and at
    // 16:40 gives one key.
    const QString key = who.toString() + QChar(0x1f) + ds->CellValue(r, time).toDate().toString(Qt::ISODate) +
                        QChar(0x1f) + ds->CellValue(r, info).toString().trimmed();
    auto it = FGroups.find(key);
    if (it == FGroups.end()) {
      FGroups.insert(key, r);
      continue;
    }
    // A reference into the hash, so assigning head below also moves the group to its new row.
    int &head = it.value();
    const int count = FRepeats[size_t(head)];
    // Say row 3 stands for 2 postings with InfoId 100 and row 9 has InfoId 120: row 3 becomes 0,
    // row 9 becomes 3 and the group points to row 9. The count is read beforehand because the old
    // head is set to 0.
    if (ds->CellValue(r, FKeyCol).toLongLong() > ds->CellValue(head, FKeyCol).toLongLong()) {
      FRepeats[size_t(head)] = 0;
      FRepeats[size_t(r)] = count + 1;
      head = r;
    } else {
      // An older or equal InfoId folds the row at hand, and the head only counts one more.
      FRepeats[size_t(r)] = 0;
      FRepeats[size_t(head)] = count + 1;
    }
  }
}

QString TInfoGridModel::AgeText(const QDateTime &Iposted, const QDateTime &Inow) {
  // A posting time ahead of the local clock counts as zero seconds. The divisions round down: 125
  // seconds give 2 minutes, 7300 seconds give 2 hours.
  const qint64 secs = std::max<qint64>(0, Iposted.secsTo(Inow));
  if (secs < 60) return QStringLiteral("刚刚");
  if (secs < 3600) return QStringLiteral("%1分钟前").arg(secs / 60);
  return QStringLiteral("%1小时前").arg(secs / 3600);
}

// The mark is stored even when the listing is not in the grid and shows once it is loaded. The
// whole row is reported because the route also changes the text colour of each cell.
void TInfoGridModel::MarkRoute(qint64 IinfoId, const QString &Iroute) {
  FRouteMarks.insert(IinfoId, Iroute);
  for (int r = 0; r < rowCount(); ++r)
    if (InfoIdAt(r) == IinfoId) emit dataChanged(index(r, 0), index(r, columnCount() - 1));
}

// Only switches the field that SortValueRole reads; no signal is sent from here.
void TInfoGridModel::SetSortField(const QString &Ifield) {
  FSortField = Ifield;
  CacheFields();
}

// Rows are only ever added at the bottom between resets, so a model row is
// the dataset's visible row.
QVariant TInfoGridModel::KeyValue(int Irow) const {
  TDataSet *ds = DataSet();
  // FKeyCol dates from the last reset, so it is checked against the dataset's present field count
  // as well as the row against its records.
  if (!ds || FKeyCol < 0 || Irow < 0 || Irow >= ds->RecordCount() || FKeyCol >= ds->FieldCount()) return {};
  return ds->CellValue(Irow, FKeyCol);
}

qint64 TInfoGridModel::InfoIdAt(int Irow) const {
  const QVariant v = KeyValue(Irow);
  return v.isValid() && !v.isNull() ? v.toLongLong() : -1;
}

qint64 TInfoGridModel::CurrentInfoId() const {
  TDataSet *ds = DataSet();
  // RecNo counts from 1, so anything lower means there is no current record. The result -1 stands
  // for "no listing" throughout this class.
  if (!ds || !ds->Active() || ds->RecNo() < 1) return -1;
  const int key = ds->FieldIndex(QStringLiteral("InfoId"));
  const QVariant &v = key >= 0 ? ds->ActiveValue(key) : QVariant();
  return v.isValid() && !v.isNull() ? v.toLongLong() : -1;
}

// Unread rows are filled white, read rows keep the grid's background, and
// the row of the dataset's current listing gets the current-row colour.
QColor TInfoGridModel::Background(int Irow) const {
  const qint64 id = InfoIdAt(Irow);
  // Must come before the comparison with FCurrentId: both are -1 when there is no listing, and
  // rows without an id would take the current colour.
  if (id < 0) return {};
  if (id == FCurrentId) return CurrentColor();
  // An empty std::function throws when called, so it is tested first.
  const bool skip = FSkipUnread && FSkipUnread();
  if (FMarks && FMarks->Active() && !skip && !FMarks->Contains(id)) return UnreadColor();
  return {};
}

void TInfoGridModel::OnCurrentMoved() {
  const qint64 id = CurrentInfoId();
  // Also runs on plain data changes; leaving early spares a full repaint while the listing stays
  // the same.
  if (id == FCurrentId) return;
  FCurrentId = id;
  RepaintAll();  // the old row is not known by position after a reload
}

void TInfoGridModel::RepaintAll() {
  const int rows = rowCount();
  if (rows > 0) emit dataChanged(index(0, 0), index(rows - 1, columnCount() - 1), {Qt::BackgroundRole});
  // The mark of the current row sits in the vertical header, which dataChanged does not cover.
  if (rows > 0) emit headerDataChanged(Qt::Vertical, 0, rows - 1);
}

// Roles that depend on the row alone are answered first, so button cells share the row's colours.
// The button columns follow before any field access, because no dataset field stands behind them.
QVariant TInfoGridModel::data(const QModelIndex &Iindex, int Irole) const {
  if (!Iindex.isValid()) return {};
  if (Irole == Qt::BackgroundRole) {
    const QColor c = Background(Iindex.row());
    // An empty variant makes the view keep its own background.
    return c.isValid() ? QVariant(c) : QVariant();
  }
  if (Irole == KeyRole) return KeyValue(Iindex.row());
  if (Irole == FoldedRole) return Folded(Iindex.row()) ? QStringLiteral("x") : QString();
  if (Irole == Qt::ForegroundRole) return Foreground(Iindex.row());
  if (Irole == Qt::ToolTipRole) return AgeTip(Iindex);
  // Gives the raw field value whatever the column, so sorting follows the value and not the
  // formatted text.
  if (Irole == SortValueRole) {
    TDataSet *ds = DataSet();
    const int row = Iindex.row();
    if (!ds || FSortCol < 0 || FSortCol >= ds->FieldCount() || row >= ds->RecordCount()) return {};
    return ds->CellValue(row, FSortCol);
  }
  if (const int b = ButtonOf(Iindex.column()); b >= 0)
    return Irole == Qt::DisplayRole ? QVariant(QString::fromUtf8(kButtonTexts[b])) : QVariant();
  if (Irole != Qt::DisplayRole) return ui::TDataSetTableModel::data(Iindex, Irole);
  const QString key = ColumnKey(Iindex.column());
  if (key.compare(QLatin1String("publishTime"), Qt::CaseInsensitive) == 0) {
    const QVariant v = ui::TDataSetTableModel::data(Iindex, Qt::EditRole);
    return v.isNull() ? QString() : v.toDateTime().toString(FTimeFormat);
  }
  if (key.compare(QLatin1String("Info"), Qt::CaseInsensitive) == 0) {
    QString text = ui::TDataSetTableModel::data(Iindex, Irole).toString();
    const QString route = FRouteMarks.value(InfoIdAt(Iindex.row()));
    if (!route.isEmpty()) text = QStringLiteral("【") + route + QStringLiteral("】") + text;
    // Added last and therefore shown first: a listing with a route mark that stands for 3 postings
    // reads "【重复3次】【route】text".
    if (const int n = RepeatCount(Iindex.row()); n > 1) text = QStringLiteral("【重复%1次】").arg(n) + text;
    return text;
  }
  if (key.compare(QLatin1String("bargain"), Qt::CaseInsensitive) == 0) {
    const QVariant v = ui::TDataSetTableModel::data(Iindex, Qt::EditRole);
    // A null flag converts to false and shows as not closed.
    return v.toBool() ? QStringLiteral("已成交") : QStringLiteral("未成交");
  }
  return ui::TDataSetTableModel::data(Iindex, Irole);
}

QVariant TInfoGridModel::Foreground(int Irow) const {
  const qint64 id = InfoIdAt(Irow);
  // The route colour outranks the grey of expired listings and applies even when greying is off.
  if (id >= 0 && FRouteMarks.contains(id)) return RouteColor();
  if (!FGreyExpired) return {};
  TDataSet *ds = DataSet();
  const int col = ds ? ds->FieldIndex(QStringLiteral("invalidTime")) : -1;
  if (col < 0 || Irow < 0 || Irow >= ds->RecordCount()) return {};
  const QVariant v = ds->CellValue(Irow, col);
  if (v.isNull() || !v.toDateTime().isValid()) return {};
  // Compared with the clock on each request, so a listing turns grey when it is next painted after
  // its expiry.
  return v.toDateTime() < QDateTime::currentDateTime() ? QVariant(ExpiredColor()) : QVariant();
}

QVariant TInfoGridModel::AgeTip(const QModelIndex &Iindex) const {
  if (!FAgeTips || ColumnKey(Iindex.column()).compare(QLatin1String("publishTime"), Qt::CaseInsensitive) != 0)
    return {};
  const QDateTime posted = ui::TDataSetTableModel::data(Iindex, Qt::EditRole).toDateTime();
  const QDateTime now = QDateTime::currentDateTime();
  // Only the same calendar day counts: a listing from 23:50 has no tip at 00:10, although it is 20
  // minutes old.
  if (!posted.isValid() || posted.date() != now.date()) return {};
  return AgeText(posted, now);
}

QVariant TInfoGridModel::headerData(int Isection, Qt::Orientation Iorientation, int Irole) const {
  if (Iorientation == Qt::Vertical) {
    // The row indicator: a mark on the current row, nothing elsewhere.
    if (Irole != Qt::DisplayRole) return {};
    // The second test keeps the mark off rows without an id while no listing is current, as both
    // ids are -1 then.
    return InfoIdAt(Isection) == FCurrentId && FCurrentId >= 0 ? QStringLiteral("▶") : QString();
  }
  if (const int b = ButtonOf(Isection); b >= 0)
    return Irole == Qt::DisplayRole ? QVariant(QString::fromUtf8(kButtonCaptions[b])) : QVariant();
  return ui::TDataSetTableModel::headerData(Isection, Iorientation, Irole);
}

Qt::ItemFlags TInfoGridModel::flags(const QModelIndex &Iindex) const {
  if (ButtonOf(Iindex.column()) >= 0) return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  // Takes editing away whatever the base class allows; the buttons above stay enabled and
  // selectable.
  return ui::TDataSetTableModel::flags(Iindex) & ~Qt::ItemIsEditable;
}

}  // namespace vtl::board
