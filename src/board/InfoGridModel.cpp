#include "board/InfoGridModel.h"

#include <QDateTime>

#include "board/ReadMarks.h"

namespace vtl::board {

namespace {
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
  connect(this, &QAbstractItemModel::modelReset, this, &TInfoGridModel::CacheFields);
  CacheFields();
}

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

void TInfoGridModel::SetReadMarks(TReadMarks *Imarks) {
  if (FMarks) disconnect(FMarks, nullptr, this, nullptr);
  FMarks = Imarks;
  if (Imarks) connect(Imarks, &TReadMarks::Changed, this, &TInfoGridModel::RepaintAll);
  RepaintAll();
}

int TInfoGridModel::FieldColumnCount() const { return ui::TDataSetTableModel::columnCount(); }

int TInfoGridModel::columnCount(const QModelIndex &Iparent) const {
  return Iparent.isValid() ? 0 : FieldColumnCount() + ButtonCount;
}

int TInfoGridModel::ButtonOf(int Icolumn) const {
  const int b = Icolumn - FieldColumnCount();
  return b >= 0 && b < ButtonCount ? b : -1;
}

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

void TInfoGridModel::SetSortField(const QString &Ifield) {
  FSortField = Ifield;
  CacheFields();
}

// Rows are only ever added at the bottom between resets, so a model row is
// the dataset's visible row.
QVariant TInfoGridModel::KeyValue(int Irow) const {
  TDataSet *ds = DataSet();
  if (!ds || FKeyCol < 0 || Irow < 0 || Irow >= ds->RecordCount() || FKeyCol >= ds->FieldCount()) return {};
  return ds->CellValue(Irow, FKeyCol);
}

qint64 TInfoGridModel::InfoIdAt(int Irow) const {
  const QVariant v = KeyValue(Irow);
  return v.isValid() && !v.isNull() ? v.toLongLong() : -1;
}

qint64 TInfoGridModel::CurrentInfoId() const {
  TDataSet *ds = DataSet();
  if (!ds || !ds->Active() || ds->RecNo() < 1) return -1;
  const int key = ds->FieldIndex(QStringLiteral("InfoId"));
  const QVariant &v = key >= 0 ? ds->ActiveValue(key) : QVariant();
  return v.isValid() && !v.isNull() ? v.toLongLong() : -1;
}

// Unread rows are filled white, read rows keep the grid's background, and
// the row of the dataset's current listing gets the current-row colour.
QColor TInfoGridModel::Background(int Irow) const {
  const qint64 id = InfoIdAt(Irow);
  if (id < 0) return {};
  if (id == FCurrentId) return CurrentColor();
  const bool skip = FSkipUnread && FSkipUnread();
  if (FMarks && FMarks->Active() && !skip && !FMarks->Contains(id)) return UnreadColor();
  return {};
}

void TInfoGridModel::OnCurrentMoved() {
  const qint64 id = CurrentInfoId();
  if (id == FCurrentId) return;
  FCurrentId = id;
  RepaintAll();  // the old row is not known by position after a reload
}

void TInfoGridModel::RepaintAll() {
  const int rows = rowCount();
  if (rows > 0) emit dataChanged(index(0, 0), index(rows - 1, columnCount() - 1), {Qt::BackgroundRole});
  if (rows > 0) emit headerDataChanged(Qt::Vertical, 0, rows - 1);
}

QVariant TInfoGridModel::data(const QModelIndex &Iindex, int Irole) const {
  if (!Iindex.isValid()) return {};
  if (Irole == Qt::BackgroundRole) {
    const QColor c = Background(Iindex.row());
    return c.isValid() ? QVariant(c) : QVariant();
  }
  if (Irole == KeyRole) return KeyValue(Iindex.row());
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
  if (key.compare(QLatin1String("bargain"), Qt::CaseInsensitive) == 0) {
    const QVariant v = ui::TDataSetTableModel::data(Iindex, Qt::EditRole);
    return v.toBool() ? QStringLiteral("已成交") : QStringLiteral("未成交");
  }
  return ui::TDataSetTableModel::data(Iindex, Irole);
}

QVariant TInfoGridModel::headerData(int Isection, Qt::Orientation Iorientation, int Irole) const {
  if (Iorientation == Qt::Vertical) {
    // The row indicator: a mark on the current row, nothing elsewhere.
    if (Irole != Qt::DisplayRole) return {};
    return InfoIdAt(Isection) == FCurrentId && FCurrentId >= 0 ? QStringLiteral("▶") : QString();
  }
  if (const int b = ButtonOf(Isection); b >= 0)
    return Irole == Qt::DisplayRole ? QVariant(QString::fromUtf8(kButtonCaptions[b])) : QVariant();
  return ui::TDataSetTableModel::headerData(Isection, Iorientation, Irole);
}

Qt::ItemFlags TInfoGridModel::flags(const QModelIndex &Iindex) const {
  if (ButtonOf(Iindex.column()) >= 0) return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  return ui::TDataSetTableModel::flags(Iindex) & ~Qt::ItemIsEditable;
}

}  // namespace vtl::board
