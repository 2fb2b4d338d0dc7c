/*
 * Presents a dataset as a Qt table model and keeps the view's current row and the dataset's record
 * on the same row. The cells are read from the dataset on demand; the model itself stores only the
 * row count, the field names and one key per row. OnDataChanged compares those stored keys with
 * fresh ones to report the smallest change it can, and falls back to Rebuild, which resets the
 * model. OnCurrentChanged and OnViewCurrentChanged carry the current row each way, with FSyncing
 * stopping one from answering the other. Edits through setData are posted at once.
 */
#include "platform/ui/DataSetTableModel.h"

#include <QAbstractProxyModel>
#include <QItemSelectionModel>
#include <algorithm>

#include "platform/ui/Guard.h"

namespace vtl::ui {

namespace {

// Maps between this model and the model of a selection that may sit on a
// chain of proxies (a sorting proxy in front of the grid).
QModelIndex ToView(const QAbstractItemModel *Iview, const QModelIndex &Isource) {
  if (Iview == Isource.model() || !Isource.isValid()) return Isource;
  auto *proxy = qobject_cast<const QAbstractProxyModel *>(Iview);
  if (!proxy) return {};
  // Goes down to the source model first and maps back up one proxy at a time; a row filtered out
  // on the way gives an invalid index.
  QModelIndex below = ToView(proxy->sourceModel(), Isource);
  return below.isValid() ? proxy->mapFromSource(below) : QModelIndex();
}

QModelIndex ToSource(const QAbstractItemModel *Isource, const QModelIndex &Iview) {
  if (Iview.model() == Isource || !Iview.isValid()) return Iview;
  auto *proxy = qobject_cast<const QAbstractProxyModel *>(Iview.model());
  return proxy ? ToSource(Isource, proxy->mapToSource(Iview)) : QModelIndex();
}

bool IsNumberKind(TFieldType Ik) { return IsIntegerKind(Ik) || IsFloatKind(Ik); }

}  // namespace

TDataSetTableModel::TDataSetTableModel(QObject *Iparent) : QAbstractTableModel(Iparent) {}

TDataSetTableModel::~TDataSetTableModel() = default;

void TDataSetTableModel::SetDataSource(TDataSource *Isource) {
  for (auto &c : FConnections) disconnect(c);
  FConnections.clear();
  FSource = Isource;
  if (Isource) {
    FConnections = {
        connect(Isource, &TDataSource::DataChanged, this, &TDataSetTableModel::OnDataChanged),
        connect(Isource, &TDataSource::RecordChanged, this, &TDataSetTableModel::OnRecordChanged),
        connect(Isource, &TDataSource::StateChanged, this, &TDataSetTableModel::OnRecordChanged),
        connect(Isource, &TDataSource::CurrentChanged, this, &TDataSetTableModel::OnCurrentChanged),
        connect(Isource, &QObject::destroyed, this, &TDataSetTableModel::Rebuild),
    };
  }
  Rebuild();
}

void TDataSetTableModel::SetColumns(std::vector<TGridColumn> Icolumns) {
  beginResetModel();
  FColumns = std::move(Icolumns);
  FColumnsGiven = true;
  RebuildColumns();
  endResetModel();
}

void TDataSetTableModel::SetColumnVisible(const QString &IfieldName, bool Ivisible) {
  // Must run while FColumnsGiven is still false, since only then does RebuildColumns fill the list
  // from the fields; otherwise there might be no entry to hide.
  if (!FColumnsGiven) RebuildColumns();  // fixes the column list from the fields
  for (auto &c : FColumns)
    if (c.FieldName.compare(IfieldName, Qt::CaseInsensitive) == 0) c.Visible = Ivisible;
  FColumnsGiven = true;
  beginResetModel();
  RebuildColumns();
  endResetModel();
}

void TDataSetTableModel::SetColumnCaption(const QString &IfieldName, const QString &Icaption) {
  FColumnsGiven = true;  // a caption of a default column must survive a reload
  for (size_t i = 0; i < FColumns.size(); ++i) {
    if (FColumns[i].FieldName.compare(IfieldName, Qt::CaseInsensitive) != 0) continue;
    FColumns[i].Caption = Icaption;
    const int col = ColumnOf(IfieldName);
    if (col >= 0) emit headerDataChanged(Qt::Horizontal, col, col);
  }
}

void TDataSetTableModel::SetKeyField(const QString &IfieldName) {
  FKeyField = IfieldName;
  Rebuild();
}

int TDataSetTableModel::FieldIndexOf(int Icolumn) const {
  return Icolumn >= 0 && Icolumn < int(FColumnField.size()) ? FColumnField[size_t(Icolumn)] : -1;
}

int TDataSetTableModel::ColumnOf(const QString &IfieldName) const {
  TDataSet *ds = DataSet();
  const int field = ds ? ds->FieldIndex(IfieldName) : -1;
  auto it = std::find(FColumnField.begin(), FColumnField.end(), field);
  return field < 0 || it == FColumnField.end() ? -1 : int(it - FColumnField.begin());
}

// Without a given list the columns are the dataset's fields; a given list
// keeps its order and skips names the dataset does not have.
void TDataSetTableModel::RebuildColumns() {
  TDataSet *ds = DataSet();
  if (!FColumnsGiven) {
    FColumns.clear();
    if (ds)
      for (int i = 0; i < ds->FieldCount(); ++i)
        FColumns.push_back({ds->Fields(i)->FieldName(), QString(), ds->Fields(i)->Visible, false});
  }
  // Two parallel lists indexed by view column: the field number and the entry in FColumns. For
  // given columns C, A (hidden), B over fields A, B, C they become {2, 1} and {0, 2}.
  FColumnField.clear();
  FColumnEntry.clear();
  if (ds) {
    for (size_t i = 0; i < FColumns.size(); ++i) {
      const int field = ds->FieldIndex(FColumns[i].FieldName);
      if (!FColumns[i].Visible || field < 0) continue;
      FColumnField.push_back(field);
      FColumnEntry.push_back(int(i));
    }
  }
  // The caches are indexed by view column, so they have to follow every change of the two lists.
  RebuildLookups();
}

const TGridColumn *TDataSetTableModel::ColumnEntry(int Icolumn) const {
  if (Icolumn < 0 || Icolumn >= int(FColumnEntry.size()) || FColumnEntry[size_t(Icolumn)] < 0) return nullptr;
  return &FColumns[size_t(FColumnEntry[size_t(Icolumn)])];
}

void TDataSetTableModel::RebuildLookups() {
  // Destroys the old caches with their data sources, and so their connections; no earlier lambda
  // can run with a dangling raw pointer or an outdated column.
  FLookups.clear();
  FLookups.resize(FColumnField.size());
  for (int col = 0; col < int(FColumnField.size()); ++col) {
    const TGridColumn *c = ColumnEntry(col);
    if (!c || !c->Lookup.DataSet) continue;
    auto cache = std::make_unique<TLookupCache>();
    // A private data source per column lets the model hear of changes in the lookup set without
    // needing one from the caller.
    cache->Source = std::make_unique<TDataSource>();
    cache->Source->SetDataSet(c->Lookup.DataSet);
    TLookupCache *raw = cache.get();
    const auto invalidate = [this, raw, col] {
      // Only marks the cache stale; the texts are read again when the view next asks for a cell of
      // this column.
      raw->Built = false;
      raw->Texts.clear();
      if (FRows > 0) emit dataChanged(index(0, col), index(FRows - 1, col));
    };
    connect(raw->Source.get(), &TDataSource::DataChanged, this, invalidate);
    connect(raw->Source.get(), &TDataSource::RecordChanged, this, invalidate);
    FLookups[size_t(col)] = std::move(cache);
  }
}

// One pass over the lookup set on first use; every later cell is a hash hit.
QString TDataSetTableModel::LookupText(int Icolumn, const QVariant &Ikey) const {
  const TLookupCache *cache = FLookups[size_t(Icolumn)].get();
  TDataSet *ls = cache->Source->DataSet();
  if (!ls || !Ikey.isValid()) return QString();
  if (!cache->Built) {
    // Set before the fields are checked, so a closed set or an unknown field name leaves an empty
    // cache, and blank cells, until the lookup source signals a change.
    cache->Built = true;
    const TGridColumn *c = ColumnEntry(Icolumn);
    const int key = ls->FieldIndex(c->Lookup.KeyField), result = ls->FieldIndex(c->Lookup.ResultField);
    if (key >= 0 && result >= 0 && ls->Active()) {
      const TField *rf = ls->Fields(result);
      // insert replaces an earlier entry, so going backwards leaves the topmost row: with the same
      // key in rows 0 and 3, row 3 is stored first and row 0 overwrites it.
      for (int r = ls->RecordCount() - 1; r >= 0; --r)  // the first match wins
        cache->Texts.insert(ls->CellValue(r, key).toString(), rf->TextOf(ls->CellValue(r, result)));
    }
  }
  return cache->Texts.value(Ikey.toString());
}

QStringList TDataSetTableModel::FieldNames() const {
  QStringList names;
  if (TDataSet *ds = DataSet())
    for (int i = 0; i < ds->FieldCount(); ++i) names << ds->Fields(i)->FieldName();
  return names;
}

int TDataSetTableModel::KeyIndex(const TDataSet *Ids) const {
  // No key field means the first field. A name the dataset lacks gives a negative index, which the
  // snapshot replaces with field 0 while KeyRole answers with an empty value.
  return FKeyField.isEmpty() ? 0 : Ids->FieldIndex(FKeyField);
}

std::vector<QVariant> TDataSetTableModel::SnapshotKeys() const {
  std::vector<QVariant> keys;
  TDataSet *ds = DataSet();
  if (!ds || !ds->Active() || ds->FieldCount() == 0) return keys;
  const int key = std::max(KeyIndex(ds), 0);
  const int n = ds->RecordCount();
  keys.reserve(size_t(n));
  for (int r = 0; r < n; ++r) keys.push_back(ds->CellValue(r, key));
  return keys;
}

void TDataSetTableModel::Rebuild() {
  beginResetModel();
  RebuildColumns();
  FFieldNames = FieldNames();
  FKeys = SnapshotKeys();
  FRows = int(FKeys.size());
  endResetModel();
  // Comes after the reset has ended, because a reset clears the view's current index and the new
  // rows must be in place before one is selected.
  OnCurrentChanged();
}

// Rows the dataset says it only appended become an insertion at the bottom
// that leaves the other rows alone.  Otherwise the keys tell what happened:
// rows added at the bottom or the top, one row removed, or the same rows
// changed; anything else resets.
void TDataSetTableModel::OnDataChanged(int IfirstNew) {
  // Other fields mean other columns, which row signals cannot express.
  if (FieldNames() != FFieldNames) return Rebuild();
  TDataSet *ds = DataSet();
  // The hint is used only when it starts exactly where the known rows end; a hint that does not
  // fit falls through to the key comparison.
  if (IfirstNew >= 0 && IfirstNew == FRows && ds && ds->Active() && ds->RecordCount() > FRows) {
    const int n = ds->RecordCount(), key = std::max(KeyIndex(ds), 0);
    beginInsertRows(QModelIndex(), FRows, n - 1);
    FKeys.reserve(size_t(n));
    for (int r = FRows; r < n; ++r) FKeys.push_back(ds->CellValue(r, key));
    FRows = n;
    endInsertRows();
    return OnCurrentChanged();
  }
  std::vector<QVariant> keys = SnapshotKeys();
  const int n = int(keys.size()), m = FRows;
  // True when Icount stored keys from Iold equal the fresh keys from Inew; callers keep both
  // ranges within bounds.
  const auto same = [&](int Iold, int Inew, int Icount) {
    return std::equal(FKeys.begin() + Iold, FKeys.begin() + Iold + Icount, keys.begin() + Inew);
  };
  // With stored keys 1 2 3, fresh keys 1 2 3 4 insert row 3, and 9 1 2 3 insert row 0. An empty
  // model that gains rows matches no branch here and is reset.
  if (m > 0 && n > m && (same(0, 0, m) || same(0, n - m, m))) {
    const int first = same(0, 0, m) ? m : 0;
    // The dataset already holds the new top rows, but during beginInsertRows the view still asks
    // by old numbers. With one row added on top, old row 0 is read from dataset row 1.
    FShift = first == 0 ? n - m : 0;
    beginInsertRows(QModelIndex(), first, first + n - m - 1);
    // Cleared before FRows changes: from here on model rows and dataset rows agree again.
    FShift = 0;
    FKeys = std::move(keys);
    FRows = n;
    endInsertRows();
    const int oldFirst = first == 0 ? n - m : 0;  // the old rows may hold edits too
    emit dataChanged(index(oldFirst, 0), index(oldFirst + m - 1, columnCount() - 1));
  } else if (n == m - 1) {
    // The first difference is the removed row. Stored 1 2 3 4 against fresh 1 2 4 gives i = 2, and
    // the tail check compares the stored 4 with the fresh 4; if the tail differs more than one row
    // changed.
    const int i = int(std::mismatch(keys.begin(), keys.end(), FKeys.begin()).first - keys.begin());
    if (!same(i + 1, i, n - i)) return Rebuild();
    // Until the removal is announced, rows below the removed one sit one higher in the dataset:
    // with i = 2, old row 3 is read from dataset row 2.
    FShiftFrom = i + 1;
    FShift = -1;
    beginRemoveRows(QModelIndex(), i, i);
    FShiftFrom = 0;
    FShift = 0;
    FKeys = std::move(keys);
    FRows = n;
    endRemoveRows();
  } else if (n == m && same(0, 0, m)) {
    // Equal keys say nothing about the other fields, so all cells are reported as changed.
    if (n > 0) emit dataChanged(index(0, 0), index(n - 1, columnCount() - 1));
  } else {
    return Rebuild();
  }
  OnCurrentChanged();
}

void TDataSetTableModel::OnRecordChanged() {
  TDataSet *ds = DataSet();
  // RecNo counts from 1 and model rows from 0; without a dataset the row is -1 and nothing is
  // emitted.
  const int row = ds ? ds->RecNo() - 1 : -1;
  if (row >= 0 && row < FRows && columnCount() > 0) emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

void TDataSetTableModel::SetSelectionModel(QItemSelectionModel *Iselection) {
  disconnect(FSelectionConnection);
  FSelection = Iselection;
  if (!Iselection) return;
  FSelectionConnection = connect(Iselection, &QItemSelectionModel::currentRowChanged, this,
                                 [this](const QModelIndex &Icurrent) { OnViewCurrentChanged(Icurrent); });
  OnCurrentChanged();
}

// The dataset moved: the view's current row follows.
void TDataSetTableModel::OnCurrentChanged() {
  TDataSet *ds = DataSet();
  if (!FSelection || FSyncing || !ds || !ds->Active()) return;
  const int row = ds->RecNo() - 1;
  if (row < 0 || row >= FRows || columnCount() == 0) return;
  const QModelIndex current = ToSource(this, FSelection->currentIndex());
  // Stops here when the rows already agree, which leaves the user's selection and current column
  // alone.
  if (current.isValid() && current.row() == row) return;
  // Keeps the current column; with no current index the column is -1 and becomes 0.
  const QModelIndex target = ToView(FSelection->model(), index(row, std::max(current.column(), 0)));
  if (!target.isValid()) return;
  FSyncing = true;
  FSelection->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  FSyncing = false;
}

// The view moved: the dataset follows; if it refuses (a pending edit that
// does not post), the view goes back to the dataset's row.
void TDataSetTableModel::OnViewCurrentChanged(const QModelIndex &Icurrent) {
  TDataSet *ds = DataSet();
  if (FSyncing || !ds || !ds->Active()) return;
  const QModelIndex source = ToSource(this, Icurrent);
  // Skips a row the dataset no longer has, and one it already stands on, so that no needless move
  // posts a pending edit.
  if (!source.isValid() || source.row() == ds->RecNo() - 1 || source.row() >= ds->RecordCount()) return;
  FSyncing = true;
  Guard([&] { ds->SetRecNo(source.row() + 1); });
  FSyncing = false;
  // FSyncing has to be false by now: after a refused move this call finds the rows differing and
  // sets the view back, after a successful one it does nothing.
  OnCurrentChanged();
}

int TDataSetTableModel::rowCount(const QModelIndex &Iparent) const { return Iparent.isValid() ? 0 : FRows; }

int TDataSetTableModel::columnCount(const QModelIndex &Iparent) const {
  return Iparent.isValid() ? 0 : int(FColumnField.size());
}

bool TDataSetTableModel::IsEditRow(int Irow) const {
  TDataSet *ds = DataSet();
  // Only the row being edited has its values in the edit buffer; Value reads them there so that
  // the grid shows typing in bound controls before it is posted.
  return ds && ds->State() == dsEdit && ds->RecNo() - 1 == Irow;
}

// Turns a view row into a dataset row. The shift is nonzero only while OnDataChanged announces an
// insertion at the top or a removal; otherwise the number passes unchanged.
int TDataSetTableModel::DataSetRow(int Irow) const { return Irow >= FShiftFrom ? Irow + FShift : Irow; }

const QVariant &TDataSetTableModel::Value(int Irow, int Ifield) const {
  TDataSet *ds = DataSet();
  return IsEditRow(Irow) ? ds->ActiveValue(Ifield) : ds->CellValue(Irow, Ifield);
}

QVariant TDataSetTableModel::data(const QModelIndex &Iindex, int Irole) const {
  TDataSet *ds = DataSet();
  const int field = FieldIndexOf(Iindex.column());
  const int row = DataSetRow(Iindex.row());
  // The view may hold a row the dataset already lost (it was freed).
  if (!ds || field < 0 || row < 0 || row >= ds->RecordCount()) return {};
  switch (Irole) {
    case Qt::DisplayRole:
      if (FLookups[size_t(Iindex.column())]) return LookupText(Iindex.column(), Value(row, field));
      return ds->Fields(field)->TextOf(Value(row, field));
    case Qt::EditRole:
      // Gives the stored value even in a looked-up column, so an editor works on the key and not
      // on the shown text.
      return Value(row, field);
    case Qt::TextAlignmentRole:
      // A looked-up column shows the other set's text, not its number.
      if (FLookups[size_t(Iindex.column())]) return {};
      if (IsNumberKind(ds->Fields(field)->DataType())) return int(Qt::AlignRight | Qt::AlignVCenter);
      return {};
    case KeyRole: {
      const int key = KeyIndex(ds);
      return key >= 0 ? Value(row, key) : QVariant();
    }
    default:
      return {};
  }
}

QVariant TDataSetTableModel::headerData(int Isection, Qt::Orientation Iorientation, int Irole) const {
  if (Irole != Qt::DisplayRole) return {};
  if (Iorientation == Qt::Vertical) return Isection + 1;
  TDataSet *ds = DataSet();
  const int field = FieldIndexOf(Isection);
  if (!ds || field < 0) return {};
  const TField *f = ds->Fields(field);
  // The column's own caption goes before the field's label, and the field name is the last resort.
  if (const TGridColumn *c = ColumnEntry(Isection); c && !c->Caption.isEmpty()) return c->Caption;
  return f->DisplayLabel.isEmpty() ? f->FieldName() : f->DisplayLabel;
}

Qt::ItemFlags TDataSetTableModel::flags(const QModelIndex &Iindex) const {
  Qt::ItemFlags flags = QAbstractTableModel::flags(Iindex);
  TDataSet *ds = DataSet();
  const int field = FieldIndexOf(Iindex.column());
  if (FReadOnly || !ds || field < 0 || ds->Fields(field)->ReadOnly()) return flags;
  if (const TGridColumn *c = ColumnEntry(Iindex.column()); c && c->ReadOnly) return flags;
  return flags | Qt::ItemIsEditable;
}

bool TDataSetTableModel::setData(const QModelIndex &Iindex, const QVariant &Ivalue, int Irole) {
  TDataSet *ds = DataSet();
  const int field = FieldIndexOf(Iindex.column());
  if (Irole != Qt::EditRole || !ds || field < 0 || !(flags(Iindex) & Qt::ItemIsEditable)) return false;
  if (Iindex.row() >= ds->RecordCount()) return false;
  return Guard([&] {
    // Edit works on the current record, so the dataset must first stand on the edited row; a move
    // that fails ends here, before anything is changed.
    if (ds->RecNo() != Iindex.row() + 1) ds->SetRecNo(Iindex.row() + 1);
    ds->Edit();
    try {
      ds->Fields(field)->SetValue(Ivalue);
      ds->Post();
    } catch (...) {
      // Leaves edit state and drops the value when it does not convert or the post fails; the
      // rethrow lets Guard see the failure, so setData returns its failed result to the view.
      ds->Cancel();
      throw;
    }
  });
}

}  // namespace vtl::ui
