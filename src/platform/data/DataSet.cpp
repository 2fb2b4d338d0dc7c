/*
 * Keeps rows in memory and moves a cursor over those that are visible. FRecords holds the rows in
 * storage order, and FView lists the storage indexes of the visible ones whenever a filter or
 * hidden rows make the two differ. FCur is a visible index, so it goes through StorageIndex before
 * it touches FRecords. Edits are made in FBuffer and reach FRecords only in Post, after the
 * subclass's Apply hook has accepted them. Changes to rows are followed by RebuildView and a
 * cursor correction, and DataEvent then passes the news to the attached data sources.
 */
#include "platform/data/DataSet.h"

#include <QStringList>
#include <algorithm>

#include "platform/data/DataSource.h"
#include "platform/data/FilterExpr.h"

namespace vtl {

namespace {

// A static null lets CellValue and ActiveValue return a reference even when there is no row to
// refer to.
const QVariant &NullValue() {
  static const QVariant null;
  return null;
}

// Runs fn and restores ptr to nullptr afterwards, even when fn throws.
struct TResetPtr {
  const TRecord *&Ptr;
  ~TResetPtr() { Ptr = nullptr; }
};

}  // namespace

TDataSet::TDataSet() = default;

TDataSet::~TDataSet() {
  for (TDataSource *s : FSources) s->Detach();
}

// ---- structure ---------------------------------------------------------------

int TDataSet::FieldIndex(const QString &name) const {
  // Names are compared without regard to case, so "Id" and "ID" are the same field, and AddField
  // refuses the second one.
  for (size_t i = 0; i < FFields.size(); ++i)
    if (FFields[i]->FieldName().compare(name, Qt::CaseInsensitive) == 0) return int(i);
  return -1;
}

TField *TDataSet::FindField(const QString &name) const {
  const int i = FieldIndex(name);
  return i < 0 ? nullptr : FFields[size_t(i)].get();
}

TField *TDataSet::FieldByName(const QString &name) const {
  TField *f = FindField(name);
  if (!f) throw EDatabaseError(QStringLiteral("%1: Field '%2' not found").arg(Name, name));
  return f;
}

TField *TDataSet::AddField(const QString &name, TFieldType kind, int size, bool required) {
  CheckInactive("add a field");
  if (name.isEmpty() || FindField(name))
    throw EDatabaseError(QStringLiteral("Field name '%1' is empty or already used").arg(name));
  // The field's index is the list size before the push, so it equals its position in FFields and
  // in each row's Values.
  FFields.push_back(std::make_unique<TField>(this, int(FFields.size()), name, kind, size));
  FFields.back()->SetRequired(required);
  // Rows must stay as wide as the field list, because ActiveValue and MatchRecord index Values
  // without a bounds check.
  for (TRecord &r : FRecords) r.Values.resize(FFields.size());
  return FFields.back().get();
}

void TDataSet::ClearFields() {
  CheckInactive("clear the fields");
  FFields.clear();
  FRecords.clear();
}

// Nothing is checked against each other here: each row must already hold one value per field, in
// field order, and each field's index must be its position in the list.
void TDataSet::AdoptContent(std::vector<std::unique_ptr<TField>> fields, std::vector<TRecord> records) {
  CheckInactive("replace the content");
  FFields = std::move(fields);
  FRecords = std::move(records);
}

void TDataSet::CheckInactive(const char *what) const {
  if (Active()) throw EDatabaseError(QStringLiteral("%1: Cannot %2 of an open dataset").arg(Name, QLatin1String(what)));
}

void TDataSet::CheckActive() const {
  if (!Active())
    throw EDatabaseError(QStringLiteral("%1: Cannot perform this operation on a closed dataset").arg(Name));
}

// ---- open / close -------------------------------------------------------------

void TDataSet::Open() {
  if (Active()) return;
  Fire(BeforeOpen);
  // The state is still dsInactive here, so DoOpen may call AddField or AdoptContent. If it throws,
  // the set simply stays closed.
  DoOpen();
  RebuildView();
  FState = dsBrowse;
  // The cursor starts on the first visible row, or at -1 when there is none; in that case Bof and
  // Eof are both true.
  FCur = VisibleCount() > 0 ? 0 : -1;
  FBof = true;
  FEof = FCur < 0;
  DataEvent(deStateChange);
  DataEvent(deDataSetChange);
  Fire(AfterOpen);
  if (!IsEmpty()) Fire(AfterScroll);
}

void TDataSet::Close() {
  if (!Active()) return;
  Fire(BeforeClose);
  // An unposted edit is dropped here without posting it and without the cancel events. Callers
  // that want to keep it must call Post or CheckBrowseMode first.
  FBuffer = TRecord();
  FModified = false;
  DoClose();
  FState = dsInactive;
  FCur = -1;
  FBof = FEof = true;
  FView.clear();
  FUseView = false;
  DataEvent(deStateChange);
  DataEvent(deDataSetChange);
  Fire(AfterClose);
}

// The fields survive a close, so a DoOpen that uses AddField must clear them first or the names
// count as already used.
void TDataSet::DoClose() { FRecords.clear(); }

// With these three empty defaults an edit lives only in memory. An override may change the record
// passed by non-const reference, and those changes are what gets stored.
void TDataSet::ApplyInsert(TRecord &) {}
void TDataSet::ApplyUpdate(const TRecord &, TRecord &) {}
void TDataSet::ApplyDelete(const TRecord &) {}

// Erasing rows shifts the storage indexes behind them, so Post and Delete count the hidden rows
// ahead of their position before calling this and subtract that count afterwards.
void TDataSet::MergeChangeLog() {
  // Superseded versions (original, deleted) go; the current ones become plain rows.
  std::erase_if(FRecords, [](const TRecord &r) { return (r.Status & 0x03) != 0; });
  for (TRecord &r : FRecords) r.Status = 0;
}

// ---- visible rows ---------------------------------------------------------------

bool TDataSet::HasHiddenRows() const {
  return std::any_of(FRecords.begin(), FRecords.end(), [](const TRecord &r) { return (r.Status & 0x03) != 0; });
}

int TDataSet::VisibleCount() const { return FUseView ? int(FView.size()) : int(FRecords.size()); }

// Expects a valid visible index; -1 must be ruled out by the caller, since nothing is checked
// here.
int TDataSet::StorageIndex(int visible) const { return FUseView ? FView[size_t(visible)] : visible; }

int TDataSet::VisibleIndexOf(int storage) const {
  if (!FUseView) return storage < int(FRecords.size()) ? storage : -1;
  // Binary search works because FView is ascending: RebuildView fills it in storage order and
  // AppendRow adds only the highest index. A hidden row yields -1.
  const auto it = std::lower_bound(FView.begin(), FView.end(), storage);
  return it != FView.end() && *it == storage ? int(it - FView.begin()) : -1;
}

// Hidden rows fail even with filtering off. Otherwise the filter expression is asked first, and
// the handler only sees rows that passed it.
bool TDataSet::RecordPasses(const TRecord &rec) {
  if (rec.Status & 0x03) return false;
  if (!FFiltered) return true;
  if (FFilterExpr && !FFilterExpr->Matches(*this, rec, FilterOptions)) return false;
  if (OnFilterRecord) {
    // While this is set, ActiveValue reads from the row being judged, so the handler sees its
    // values although the cursor has not moved.
    FFilterRec = &rec;
    TResetPtr reset{FFilterRec};
    return OnFilterRecord(this);
  }
  return true;
}

void TDataSet::RebuildView() {
  // Without a filter or hidden rows, visible and storage indexes are identical and no list is
  // needed.
  FUseView = (FFiltered && (FFilterExpr || OnFilterRecord)) || HasHiddenRows();
  FView.clear();
  if (!FUseView) return;
  std::vector<int> view;
  for (size_t i = 0; i < FRecords.size(); ++i)
    if (RecordPasses(FRecords[i])) view.push_back(int(i));
  FView = std::move(view);
}

// The cursor keeps its visible position, not its row, and is pulled back to the last row if the
// set became shorter.
void TDataSet::Resync(int IfirstNew) {
  RebuildView();
  const int n = VisibleCount();
  if (FCur >= n) FCur = n - 1;
  if (FCur < 0 && n > 0) FCur = 0;
  FBof = FCur <= 0;
  FEof = n == 0;
  // A first-new index beyond the visible count cannot describe added rows, so listeners get -1
  // instead. With 5 visible rows, 5 passes through and 6 becomes -1.
  DataEvent(deDataSetChange, nullptr, IfirstNew <= n ? IfirstNew : -1);
}

int TDataSet::RecordCount() const { return Active() ? VisibleCount() : 0; }

// A row being inserted has no number yet, hence -1. Without a current row FCur is -1, which gives
// 0.
int TDataSet::RecNo() const { return FState == dsInsert ? -1 : FCur + 1; }

int TDataSet::CurrentRecordIndex() const { return Active() && FCur >= 0 ? StorageIndex(FCur) : -1; }

const QVariant &TDataSet::CellValue(int row, int col) const {
  if (row < 0 || row >= VisibleCount()) return NullValue();
  return FRecords[size_t(StorageIndex(row))].Values.at(size_t(col));
}

void TDataSet::AppendRow(std::vector<QVariant> values, qint64 rowKey) {
  // Short rows are padded with nulls and surplus values are cut off, which keeps each row as wide
  // as the field list.
  values.resize(FFields.size());
  FRecords.push_back(TRecord{std::move(values), rowKey, 0});
  if (FUseView && RecordPasses(FRecords.back())) FView.push_back(int(FRecords.size() - 1));
  // The first visible row added to an open, empty set becomes current, so the cursor is valid
  // without an event being sent.
  if (Active() && FCur < 0 && VisibleCount() > 0) {
    FCur = 0;
    FEof = false;
  }
}

// ---- current row values ------------------------------------------------------------

const QVariant &TDataSet::ActiveValue(int col) const {
  // The order matters: the row under filter judgement comes before the edit buffer, and the buffer
  // before the stored row. The filter case also has to work during Open, when the set is not yet
  // active.
  if (FFilterRec) return FFilterRec->Values[size_t(col)];
  if (FState == dsEdit || FState == dsInsert) return FBuffer.Values[size_t(col)];
  if (FCur < 0 || !Active()) return NullValue();
  return FRecords[size_t(StorageIndex(FCur))].Values[size_t(col)];
}

void TDataSet::SetActiveValue(int col, const QVariant &v) {
  RequireEditing();
  FBuffer.Values[size_t(col)] = v;
  FModified = true;
  DataEvent(deRecordChange, FFields[size_t(col)].get());
}

void TDataSet::RequireEditing() const {
  if (FState != dsEdit && FState != dsInsert)
    throw EDatabaseError(QStringLiteral("%1: Dataset not in edit or insert mode").arg(Name));
}

// ---- navigation ---------------------------------------------------------------------

void TDataSet::MoveTo(int target, bool force) {
  const int n = VisibleCount();
  if (n == 0) {
    FCur = -1;
    FBof = FEof = true;
    return;
  }
  // Targets outside the rows are clamped, so SetRecNo(99) on 10 rows lands on index 9.
  target = std::clamp(target, 0, n - 1);
  if (target == FCur && !force) return;
  Fire(BeforeScroll);
  FCur = target;
  DataEvent(deScroll);
  Fire(AfterScroll);
}

void TDataSet::First() {
  CheckActive();
  CheckBrowseMode();
  // The flags are set before MoveTo so that scroll handlers already see the final Bof and Eof. The
  // forced move fires the events even if the cursor is already on the first row.
  FBof = true;
  FEof = VisibleCount() == 0;
  MoveTo(0, true);
}

void TDataSet::Last() {
  CheckActive();
  CheckBrowseMode();
  FEof = true;
  FBof = VisibleCount() == 0;
  MoveTo(VisibleCount() - 1, true);
}

int TDataSet::MoveBy(int distance) {
  CheckActive();
  CheckBrowseMode();
  const int n = VisibleCount();
  if (n == 0) {
    FBof = FEof = true;
    return 0;
  }
  // The sum is taken in 64 bits so that a large distance cannot overflow before it is clamped.
  const qint64 wanted = qint64(FCur) + distance;
  const int target = int(std::clamp<qint64>(wanted, 0, n - 1));
  const int moved = target - FCur;
  // Bof and Eof are set by trying to go past an end, not by reaching it. With 3 rows and FCur 1,
  // Next moves to index 2 with Eof false; another Next wants 3, stays on 2, returns 0 and sets
  // Eof.
  FBof = distance < 0 ? wanted < 0 : (moved == 0 && FBof);
  FEof = distance > 0 ? wanted > n - 1 : (moved == 0 && FEof);
  if (moved != 0) {
    if (distance > 0) FBof = false;
    if (distance < 0) FEof = false;
  }
  MoveTo(target, false);
  return moved;
}

void TDataSet::Next() { MoveBy(1); }
void TDataSet::Prior() { MoveBy(-1); }

void TDataSet::SetRecNo(int recNo) {
  CheckActive();
  CheckBrowseMode();
  FBof = FEof = false;
  MoveTo(recNo - 1, false);
}

// ---- editing ----------------------------------------------------------------------------

void TDataSet::SetState(TDataSetState s) {
  if (FState == s) return;
  FState = s;
  DataEvent(deStateChange);
}

void TDataSet::Edit() {
  CheckActive();
  if (FState == dsEdit || FState == dsInsert) return;
  if (IsEmpty()) return Insert();
  Fire(BeforeEdit);
  // Editing works on a copy, so Cancel only has to drop the buffer and the stored row remains as
  // it was.
  FBuffer = FRecords[size_t(StorageIndex(FCur))];
  FModified = false;
  SetState(dsEdit);
  Fire(AfterEdit);
}

void TDataSet::StartInsert(bool append) {
  CheckActive();
  CheckBrowseMode();
  Fire(BeforeInsert);
  FBuffer = TRecord{std::vector<QVariant>(FFields.size()), 0, 0};
  // The position is a storage index: the end for an append or without a current row, otherwise the
  // current row's place. The new row enters FRecords only in Post.
  FInsertAt = (append || FCur < 0) ? int(FRecords.size()) : StorageIndex(FCur);
  FModified = false;
  SetState(dsInsert);
  try {
    // The state is already dsInsert, so the handler can set default values through SetActiveValue.
    // If it throws, the insert is cancelled and the exception passed on.
    Fire(OnNewRecord);
  } catch (...) {
    Cancel();
    throw;
  }
  DataEvent(deRecordChange);
  Fire(AfterInsert);
}

void TDataSet::Append() { StartInsert(true); }
void TDataSet::Insert() { StartInsert(false); }

void TDataSet::CheckRequired() const {
  // Only nulls count as missing; an empty string is a value. Read-only fields are exempt.
  for (const auto &f : FFields)
    if (f->Required() && !f->ReadOnly() && !FBuffer.Values[size_t(f->Index())].isValid())
      throw EDatabaseError(QStringLiteral("Field '%1' must have a value").arg(f->FieldName()));
}

void TDataSet::Post() {
  CheckActive();
  if (FState != dsEdit && FState != dsInsert) return;
  Fire(BeforePost);  // a throwing handler leaves the row in editing
  CheckRequired();
  if (HasHiddenRows()) {
    // Positions stay valid: hidden rows are never visible or current.
    const int cur = FState == dsEdit ? StorageIndex(FCur) : -1;
    // Counts the hidden rows ahead of a storage index, which is how far that index moves down in
    // the merge. With a hidden row at 0 and the current row at 2, the shift is 1 and the row ends
    // up at 1.
    const auto hiddenBefore = [this](int idx) {
      return int(std::count_if(FRecords.begin(), FRecords.begin() + idx,
                               [](const TRecord &r) { return (r.Status & 0x03) != 0; }));
    };
    const int curShift = cur >= 0 ? hiddenBefore(cur) : 0;
    const int insShift = FState == dsInsert ? hiddenBefore(std::min<int>(FInsertAt, int(FRecords.size()))) : 0;
    MergeChangeLog();
    RebuildView();
    if (cur >= 0) FCur = VisibleIndexOf(cur - curShift);
    FInsertAt -= insShift;
  }
  int storage;
  if (FState == dsInsert) {
    // The Apply hook runs before FRecords takes the buffer, so if it throws, the row is not stored
    // and the set stays in its editing state.
    ApplyInsert(FBuffer);
    storage = std::clamp(FInsertAt, 0, int(FRecords.size()));
    FRecords.insert(FRecords.begin() + storage, std::move(FBuffer));
  } else {
    storage = StorageIndex(FCur);
    ApplyUpdate(FRecords[size_t(storage)], FBuffer);
    FRecords[size_t(storage)] = std::move(FBuffer);
  }
  FBuffer = TRecord();
  FModified = false;
  SetState(dsBrowse);
  RebuildView();
  const int vis = VisibleIndexOf(storage);
  // If the posted row no longer passes the filter, the cursor keeps its position or falls back to
  // the last row. With 3 visible rows and FCur 2, losing that row leaves FCur at 1.
  FCur = vis >= 0 ? vis : std::min(FCur, VisibleCount() - 1);
  if (FCur < 0 && VisibleCount() > 0) FCur = 0;
  FBof = FEof = VisibleCount() == 0;
  DataEvent(deDataSetChange);
  Fire(AfterPost);
}

void TDataSet::Cancel() {
  if (FState != dsEdit && FState != dsInsert) return;
  Fire(BeforeCancel);
  FBuffer = TRecord();
  FModified = false;
  SetState(dsBrowse);
  DataEvent(deDataSetChange);
  Fire(AfterCancel);
}

// Navigation, search and refiltering call this first. Post may throw, for example on a missing
// required value, and then the caller's move does not take place.
void TDataSet::CheckBrowseMode() {
  if (FState != dsEdit && FState != dsInsert) return;
  if (FModified)
    Post();
  else
    Cancel();
}

void TDataSet::Delete() {
  CheckActive();
  // A row being inserted is not stored yet, so deleting it means dropping the buffer; the delete
  // events do not fire.
  if (FState == dsInsert) return Cancel();
  if (IsEmpty())
    throw EDatabaseError(QStringLiteral("%1: Cannot perform this operation on an empty dataset").arg(Name));
  Fire(BeforeDelete);  // a throwing handler leaves everything as it was
  int storage = StorageIndex(FCur);
  if (HasHiddenRows()) {
    const int shift = int(std::count_if(FRecords.begin(), FRecords.begin() + storage,
                                        [](const TRecord &r) { return (r.Status & 0x03) != 0; }));
    MergeChangeLog();
    storage -= shift;
  }
  ApplyDelete(FRecords[size_t(storage)]);
  FRecords.erase(FRecords.begin() + storage);
  FBuffer = TRecord();
  FModified = false;
  SetState(dsBrowse);
  RebuildView();
  const int n = VisibleCount();
  // The following row slides into the deleted one's place and becomes current. After deleting the
  // last row the cursor steps back by one, and to -1 when nothing is left.
  FCur = std::min(FCur, n - 1);
  FBof = FEof = n == 0;
  DataEvent(deDataSetChange);
  Fire(AfterDelete);
  if (n > 0) Fire(AfterScroll);
}

// ---- search ------------------------------------------------------------------------------

void TDataSet::ParseKeys(const QString &keyFields, const QVariant &keyValues, std::vector<int> &cols,
                         QVariantList &vals) const {
  const QStringList names = keyFields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
  for (const QString &n : names) cols.push_back(FieldByName(n.trimmed())->Index());
  // A single key field accepts a bare value. With several fields, such as "A;B", a list with
  // exactly as many values is required, otherwise this throws.
  if (cols.size() == 1 && keyValues.typeId() != QMetaType::QVariantList) {
    vals = QVariantList{keyValues};
  } else {
    vals = keyValues.toList();
  }
  if (cols.empty() || size_t(vals.size()) != cols.size())
    throw EDatabaseError(QStringLiteral("%1: key fields and key values do not match").arg(Name));
}

bool TDataSet::MatchRecord(const TRecord &rec, const std::vector<int> &cols, const QVariantList &vals,
                           TLocateOptions options) const {
  for (size_t i = 0; i < cols.size(); ++i) {
    const TField *f = FFields[size_t(cols[i])].get();
    const QVariant &v = rec.Values[size_t(cols[i])];
    const QVariant &k = vals[qsizetype(i)];
    // A null key matches only a null value, whatever the options are.
    if (!k.isValid() || !v.isValid()) {
      if (k.isValid() != v.isValid()) return false;
      continue;
    }
    if (!IsTextKind(f->DataType())) {
      try {
        // Both sides are converted to the field's kind before comparing, so a key given in another
        // type can still match. The text options have no effect here.
        if (QVariant::compare(f->Coerce(v), f->Coerce(k)) == QPartialOrdering::Equivalent) continue;
        return false;
      } catch (const EDatabaseError &) {
        return false;  // a key that is not even of the field's kind matches nothing
      }
    }
    const Qt::CaseSensitivity cs = options.testFlag(loCaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
    const QString text = f->TextOf(v);
    const QString key = k.typeId() == QMetaType::QString ? k.toString() : f->TextOf(f->Coerce(k));
    // With both options set, the key "smi" matches "Smith"; without them the whole text must be
    // equal, including case.
    if (options.testFlag(loPartialKey) ? !text.startsWith(key, cs) : text.compare(key, cs) != 0) return false;
  }
  return true;
}

bool TDataSet::Locate(const QString &keyFields, const QVariant &keyValues, TLocateOptions options) {
  CheckActive();
  CheckBrowseMode();
  std::vector<int> cols;
  QVariantList vals;
  ParseKeys(keyFields, keyValues, cols, vals);
  const int n = VisibleCount();
  for (int i = 0; i < n; ++i) {
    if (MatchRecord(FRecords[size_t(StorageIndex(i))], cols, vals, options)) {
      FBof = FEof = false;
      // The move is forced so that listeners hear of a hit even when it is the current row.
      // Without a hit the cursor stays where it was.
      MoveTo(i, true);
      return true;
    }
  }
  return false;
}

QVariant TDataSet::Lookup(const QString &keyFields, const QVariant &keyValues, const QString &resultFields) const {
  // Pending edits are neither posted nor cancelled, so the search compares stored rows and does
  // not see values still in the edit buffer.
  CheckActive();
  std::vector<int> cols;
  QVariantList vals;
  ParseKeys(keyFields, keyValues, cols, vals);
  std::vector<int> out;
  for (const QString &n : resultFields.split(QLatin1Char(';'), Qt::SkipEmptyParts))
    out.push_back(FieldByName(n.trimmed())->Index());
  const int n = VisibleCount();
  for (int i = 0; i < n; ++i) {
    const TRecord &rec = FRecords[size_t(StorageIndex(i))];
    if (!MatchRecord(rec, cols, vals, {})) continue;
    if (out.size() == 1) return rec.Values[size_t(out[0])];
    QVariantList list;
    for (int c : out) list.push_back(rec.Values[size_t(c)]);
    return list;
  }
  return QVariant();
}

// ---- filter ----------------------------------------------------------------------------------

void TDataSet::SetFilter(const QString &expr) {
  std::unique_ptr<TFilterExpr> compiled;
  // Parsing comes before any member changes, so a syntax error leaves the previous filter and its
  // text in force.
  if (!expr.trimmed().isEmpty()) compiled = TFilterExpr::Parse(expr);
  FFilterExpr = std::move(compiled);
  FFilterText = expr;
  if (FFiltered) Refilter();
}

void TDataSet::SetFiltered(bool on) {
  if (FFiltered == on) return;
  FFiltered = on;
  Refilter();
}

void TDataSet::Refilter() {
  if (!Active()) return;
  CheckBrowseMode();
  RebuildView();
  // Refiltering does not try to stay on the same row; the cursor returns to the first visible one.
  FCur = VisibleCount() > 0 ? 0 : -1;
  FBof = true;
  FEof = FCur < 0;
  DataEvent(deDataSetChange);
  if (FCur >= 0) Fire(AfterScroll);
}

// ---- controls and events ----------------------------------------------------------------------

void TDataSet::DisableControls() {
  // Calls nest. The outermost one remembers the state, so EnableControls can tell whether a state
  // change went unreported.
  if (FDisableCount++ == 0) FStateAtDisable = FState;
}

void TDataSet::EnableControls() {
  // Events held back are not replayed; the last matching call sends one dataset change for all of
  // them. Surplus calls are ignored, so the count cannot go below zero.
  if (FDisableCount == 0 || --FDisableCount > 0) return;
  if (FStateAtDisable != FState) DataEvent(deStateChange);
  DataEvent(deDataSetChange);
}

void TDataSet::Fire(const TDataSetNotifyEvent &ev) {
  if (ev) ev(this);
}

void TDataSet::DataEvent(TDataEvent ev, TField *field, int firstNew) {
  if (FDisableCount > 0) return;
  const std::vector<TDataSource *> sources = FSources;  // a handler may detach one
  for (TDataSource *s : sources) {
    if (!s->Enabled()) continue;
    switch (ev) {
      case deDataSetChange:
        emit s->DataChanged(firstNew);
        break;
      case deRecordChange:
        emit s->RecordChanged(field);
        break;
      case deScroll:
        emit s->CurrentChanged();
        break;
      case deStateChange:
        emit s->StateChanged();
        break;
    }
  }
}

}  // namespace vtl
