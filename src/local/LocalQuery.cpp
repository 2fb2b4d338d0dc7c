/*
 * Runs a translated Jet statement on SQLite, copies its rows into memory and writes edits back by
 * rowid. Opening first tries the statement with the rowid in front; FTable is filled only when
 * that works, and a non-empty FTable is what makes the rows editable. FColumns runs parallel to
 * the fields and names the source column of each, from which the Apply methods build their bound
 * statements. The parameter values used are kept, so that a signal from the master reopens the
 * query only when one of them has changed.
 */
#include "local/LocalQuery.h"

#include <QDateTime>
#include <QObject>
#include <QRegularExpression>
#include <limits>
#include <optional>

#include "local/LocalConnection.h"
#include "local/LocalSql.h"
#include "platform/data/DataSource.h"

namespace vtl {

namespace {

// An embedded quote is doubled, so a"b becomes "a""b" and stays a single identifier in the
// statements built below.
QString Quoted(const QString &Iname) {
  return QLatin1Char('"') + QString(Iname).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

// The size counts for ftWideString only; the other kinds carry 0.
struct TKind {
  TFieldType type;
  int size;
};

// Declared column types of the local tables, Jet names included.
std::optional<TKind> KindFromDeclType(const QString &Idecl) {
  static const QRegularExpression sizeRe(QStringLiteral("\\((\\d+)"));
  const QString t = Idecl.toUpper();
  // An expression has no declared type; returning nothing lets the caller judge by the values
  // instead.
  if (t.isEmpty()) return std::nullopt;
  const auto m = sizeRe.match(t);
  const int size = m.hasMatch() ? m.captured(1).toInt() : 0;
  // The first match wins, so the order of the tests matters. TEXT(20) becomes a string of 20 while
  // plain TEXT goes on to the memo test, and DATE and TIME are compared exactly before the looser
  // test makes DATETIME a date with time.
  if (t.contains(QLatin1String("BOOL")) || t == QLatin1String("BIT") || t == QLatin1String("YESNO"))
    return TKind{ftBoolean, 0};
  if (t.contains(QLatin1String("INT")) || t == QLatin1String("COUNTER")) return TKind{ftInteger, 0};
  if (t.contains(QLatin1String("CHAR")) || (t.startsWith(QLatin1String("TEXT")) && size > 0))
    return TKind{ftWideString, size > 0 ? size : 255};
  if (t.contains(QLatin1String("TEXT")) || t.contains(QLatin1String("MEMO")) || t.contains(QLatin1String("CLOB")))
    return TKind{ftMemo, 0};
  if (t == QLatin1String("DATE")) return TKind{ftDate, 0};
  if (t == QLatin1String("TIME")) return TKind{ftTime, 0};
  if (t.contains(QLatin1String("DATE")) || t.contains(QLatin1String("TIME"))) return TKind{ftDateTime, 0};
  if (t.contains(QLatin1String("IMAGE")) || t.contains(QLatin1String("GRAPHIC"))) return TKind{ftGraphic, 0};
  if (t.contains(QLatin1String("BLOB")) || t.contains(QLatin1String("BINARY"))) return TKind{ftBlob, 0};
  if (t.contains(QLatin1String("REAL")) || t.contains(QLatin1String("FLOA")) || t.contains(QLatin1String("DOUB")) ||
      t.contains(QLatin1String("NUM")) || t.contains(QLatin1String("DEC")) || t.contains(QLatin1String("CURRENCY")))
    return TKind{ftFloat, 0};
  return std::nullopt;
}

// For expressions: the kind of the first value that is not null.
TKind KindFromValues(const std::vector<std::vector<QVariant>> &Irows, int Icol) {
  for (const auto &row : Irows) {
    const QVariant &v = row[size_t(Icol)];
    switch (v.typeId()) {
      case QMetaType::LongLong:
        return {ftInteger, 0};
      case QMetaType::Double:
        return {ftFloat, 0};
      case QMetaType::QByteArray:
        return {ftBlob, 0};
      case QMetaType::QString:
        return {ftWideString, 255};
      default:
        break;
    }
  }
  // Reached, for example, when there are no rows or the column holds only nulls.
  return {ftWideString, 255};
}

// One value out of range is enough: a single 2147483648 in any row makes BuildFields widen the
// whole column. Values that are not integers are passed over.
bool FitsInt32(const std::vector<std::vector<QVariant>> &Irows, int Icol) {
  for (const auto &row : Irows) {
    const QVariant &v = row[size_t(Icol)];
    if (v.typeId() == QMetaType::LongLong &&
        (v.toLongLong() > std::numeric_limits<int>::max() || v.toLongLong() < std::numeric_limits<int>::min()))
      return false;
  }
  return true;
}

}  // namespace

TLocalQuery::TLocalQuery(TLocalConnection *IConn, const QString &Iname) : FConn(IConn) { Name = Iname; }

TLocalQuery::~TLocalQuery() = default;

// Checked at each use rather than once, because the connection may be replaced or closed while the
// query lives on.
TLocalConnection &TLocalQuery::Conn() const {
  if (!FConn || !FConn->Connected()) throw EDatabaseError(QStringLiteral("%1: 本地数据库未连接").arg(Name));
  return *FConn;
}

// As with the ADO query, new SQL closes an open query.
void TLocalQuery::SetSQL(const QString &Isql) {
  Close();
  FSQL = Isql;
}

void TLocalQuery::SetDataSource(TDataSource *Imaster) {
  // FMasterLink is the context object of both connections, so destroying it disconnects the
  // previous master. It also ends them when the query itself is destroyed, which the captured
  // "this" depends on.
  FMasterLink.reset();
  FMaster = Imaster;
  if (!Imaster) return;
  FMasterLink = std::make_unique<QObject>();
  QObject::connect(Imaster, &TDataSource::CurrentChanged, FMasterLink.get(), [this] { MasterChanged(); });
  QObject::connect(Imaster, &TDataSource::DataChanged, FMasterLink.get(), [this] { MasterChanged(); });
}

void TLocalQuery::SetParamValue(const QString &Iname, const QVariant &Ivalue) {
  // Keys are stored in lower case and ParamFor looks them up the same way, so ":UserId" and
  // ":userid" share a value. An open query keeps its rows until it is run again.
  FParams.insert(Iname.toLower(), Ivalue);
}

QVariant TLocalQuery::ParamValue(const QString &Iname) const { return ParamFor(Iname); }

QVariant TLocalQuery::ParamFor(const QString &Iname) const {
  TDataSet *master = FMaster ? FMaster->DataSet() : nullptr;
  if (master && master->Active()) {
    // An open master that has the field but no rows gives null and does not fall back to FParams;
    // a detail query then does not show rows for a value set earlier by code.
    if (TField *f = master->FindField(Iname)) return master->IsEmpty() ? QVariant() : f->Value();
  }
  return FParams.value(Iname.toLower());
}

// Binds every ":name" of the statement; returns the values used, by name.
QVariantHash TLocalQuery::BindParams(TLocalStatement &IStmt) const {
  QVariantHash used;
  // SQLite numbers parameters from 1, and a name used twice has one number. mid(1) drops the
  // leading colon; a parameter without a name is bound to null and left out of the result.
  for (int i = 1; i <= IStmt.ParamCount(); ++i) {
    QString name = IStmt.ParamName(i).mid(1);
    QVariant v = name.isEmpty() ? QVariant() : ParamFor(name);
    IStmt.Bind(i, v);
    if (!name.isEmpty()) used.insert(name, v);
  }
  return used;
}

void TLocalQuery::MasterChanged() {
  // FOpenedWith is empty for a statement without named parameters, whose rows cannot depend on the
  // master.
  if (!Active() || FOpenedWith.isEmpty()) return;
  TDataSet *master = FMaster ? FMaster->DataSet() : nullptr;
  // While the master is closed the current rows stay; falling back to FParams here would count as
  // a change.
  if (!master || !master->Active()) return;
  for (auto it = FOpenedWith.cbegin(); it != FOpenedWith.cend(); ++it) {
    if (ParamFor(it.key()) != it.value()) {
      CheckBrowseMode();  // a pending edit is posted, not lost
      Requery();
      // Requery replaces FOpenedWith, so the iterator must not be used after it.
      return;
    }
  }
}

// The form with the rowid in front, when every column comes from one table.
std::unique_ptr<TLocalStatement> TLocalQuery::PrepareForEdits(const QString &Isql) {
  // Returns null whenever the rows cannot be traced to one table; DoOpen then runs the statement
  // without the extra column. FTable is set only on success, so it must be empty on entry.
  const QString withRowId = WithRowIdColumn(Isql);
  if (withRowId.isEmpty()) return nullptr;
  std::unique_ptr<TLocalStatement> stmt;
  try {
    stmt = std::make_unique<TLocalStatement>(Conn(), withRowId);
  } catch (const ELocalDbError &) {
    return nullptr;  // "rowid" is ambiguous or unknown: the rows stay read-only
  }
  // Column 0 is the added rowid, and each other column must be a real column of the same table.
  // One expression, such as COUNT(*) or a sum, makes the whole result read-only.
  const QString table = stmt->ColumnTable(0);
  if (table.isEmpty() || stmt->ColumnCount() < 2) return nullptr;
  for (int i = 1; i < stmt->ColumnCount(); ++i)
    if (stmt->ColumnTable(i) != table || stmt->ColumnOrigin(i).isEmpty()) return nullptr;
  FTable = table;
  return stmt;
}

void TLocalQuery::DoOpen() {
  // Translation comes first because TOP is recognised only right after SELECT, where the rowid
  // column is about to be put.
  const QString sql = JetToSqlite(FSQL);
  FTable.clear();
  std::unique_ptr<TLocalStatement> stmt = PrepareForEdits(sql);
  if (!stmt) stmt = std::make_unique<TLocalStatement>(Conn(), sql);
  // Tested before the first Step, so a statement such as UPDATE throws here without having changed
  // anything.
  if (stmt->ColumnCount() == 0) throw EDatabaseError(QStringLiteral("%1: 该 SQL 语句不返回记录集").arg(Name));
  const QVariantHash used = BindParams(*stmt);
  const int first = FTable.isEmpty() ? 0 : 1;

  // Rows are read in full before the fields are built: the type of an undeclared column, and the
  // width of an integer one, depend on the values found.
  std::vector<std::vector<QVariant>> raw;
  std::vector<qint64> rowIds;
  while (stmt->Step()) {
    std::vector<QVariant> row;
    row.reserve(size_t(stmt->ColumnCount() - first));
    for (int i = first; i < stmt->ColumnCount(); ++i) row.push_back(stmt->Column(i));
    raw.push_back(std::move(row));
    // Rows that cannot be edited get the key 0, which no Apply method uses because CheckEditable
    // throws first.
    rowIds.push_back(first ? stmt->Column(0).toLongLong() : 0);
  }
  ClearFields();
  BuildFields(*stmt, first, raw);
  std::vector<TRecord> &records = Records();
  records.reserve(raw.size());
  for (size_t r = 0; r < raw.size(); ++r) {
    TRecord rec;
    // Convert consults the fields, so it can run only after BuildFields, which in turn needs the
    // values still in raw.
    rec.Values = Convert(std::move(raw[r]));
    rec.RowKey = rowIds[r];
    records.push_back(std::move(rec));
  }
  FOpenedWith = used;
}

void TLocalQuery::BuildFields(const TLocalStatement &IStmt, int Ifirst,
                              const std::vector<std::vector<QVariant>> &Irows) {
  FColumns.clear();
  QStringList names;
  for (int i = Ifirst; i < IStmt.ColumnCount(); ++i) {
    const int col = i - Ifirst;
    TKind kind = KindFromDeclType(IStmt.ColumnDeclType(i)).value_or(KindFromValues(Irows, col));
    // Applies to declared integers too, since SQLite stores up to 64 bits whatever the column's
    // declaration says.
    if (kind.type == ftInteger && !FitsInt32(Irows, col)) kind.type = ftLargeint;
    TColumn column;
    if (!FTable.isEmpty()) {
      column.origin = IStmt.ColumnOrigin(i);
      // FConn is used directly because DoOpen has already been through Conn() to prepare the
      // statement.
      column.autoNumber = FConn->IsAutoNumber(FTable, column.origin);
      if (column.autoNumber) kind.type = ftAutoInc;
    }
    // Delphi names a repeated column name_1, name_2, ...
    QString name = IStmt.ColumnName(i);
    // Compared without case and against names already altered: ID, id, ID become ID, id_1, ID_2,
    // the last one skipping ID_1 because id_1 is taken.
    for (int n = 1; names.contains(name, Qt::CaseInsensitive); ++n)
      name = IStmt.ColumnName(i) + QStringLiteral("_%1").arg(n);
    names << name;
    TField *f = AddField(name, kind.type, kind.size);
    // Without FTable the fields are not marked read-only; it is CheckEditable that refuses the
    // write.
    f->SetReadOnly(column.autoNumber || (FTable.isEmpty() ? false : column.origin.isEmpty()));
    FColumns.push_back(column);
  }
}

// Stored values to the fields' kinds; a value that does not convert (SQLite
// keeps whatever was written) is shown as it is rather than lost.
std::vector<QVariant> TLocalQuery::Convert(std::vector<QVariant> Iraw) const {
  for (int i = 0; i < FieldCount() && i < int(Iraw.size()); ++i) {
    QVariant &v = Iraw[size_t(i)];
    if (v.isNull()) {
      // Nulls are made invalid variants, the form in which ApplyInsert and ApplyUpdate recognise
      // an unset value.
      v = QVariant();
      continue;
    }
    TField *f = Fields(i);
    if (f->DataType() == ftDateTime && v.typeId() == QMetaType::QString) {
      // Only this exact form is parsed here; text with a date alone fails the test and goes on to
      // Coerce.
      QDateTime dt = QDateTime::fromString(v.toString(), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
      if (dt.isValid()) {
        v = dt;
        continue;
      }
    }
    try {
      v = f->Coerce(v);
    } catch (const EDatabaseError &) {
      // Not a failure: a value that does not fit its field stays as read.
    }
  }
  return Iraw;
}

void TLocalQuery::CheckEditable() const {
  if (FTable.isEmpty()) throw EDatabaseError(QStringLiteral("%1: 该查询的结果不能修改").arg(Name));
}

// Reads the columns in the order of FColumns, so the values line up with the fields again. If the
// row is not found, the record keeps the values it has.
void TLocalQuery::Reread(TRecord &Irec) {
  QStringList cols;
  for (const TColumn &c : FColumns) cols << Quoted(c.origin);
  TLocalStatement q(
      Conn(), QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?1").arg(cols.join(QLatin1Char(',')), Quoted(FTable)));
  q.Bind(1, Irec.RowKey);
  if (!q.Step()) return;
  std::vector<QVariant> raw;
  for (int i = 0; i < q.ColumnCount(); ++i) raw.push_back(q.Column(i));
  Irec.Values = Convert(std::move(raw));
}

void TLocalQuery::ApplyInsert(TRecord &Irec) {
  CheckEditable();
  QStringList cols, marks;
  QVariantList values;
  for (size_t i = 0; i < FColumns.size(); ++i) {
    const QVariant &v = i < Irec.Values.size() ? Irec.Values[i] : QVariant();
    // Unset columns take the table's default, a counter its next number.
    if (!v.isValid() || FColumns[i].origin.isEmpty()) continue;
    cols << Quoted(FColumns[i].origin);
    values << v;
    // Markers count the values taken, not the columns: with only the first and third column set
    // they are ?1 and ?2.
    marks << QStringLiteral("?%1").arg(values.size());
  }
  // SQLite does not accept an empty column list, so a record with nothing set needs the DEFAULT
  // VALUES form.
  const QString sql = cols.isEmpty()
                          ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES RETURNING rowid").arg(Quoted(FTable))
                          : QStringLiteral("INSERT INTO %1(%2) VALUES(%3) RETURNING rowid")
                                .arg(Quoted(FTable), cols.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
  TLocalStatement q(Conn(), sql);
  for (int i = 0; i < values.size(); ++i) q.Bind(i + 1, values[i]);
  if (!q.Step()) throw EDatabaseError(QStringLiteral("%1: 新记录未能保存").arg(Name));
  // The key is read while the RETURNING row is current; Reread needs it to fetch the defaults and
  // the counter the database filled in.
  Irec.RowKey = q.Column(0).toLongLong();
  q.Exec();
  Reread(Irec);
}

// Writes only the columns that differ, so values another client has meanwhile stored in the others
// survive. The row is found by the old record's key alone.
void TLocalQuery::ApplyUpdate(const TRecord &IoldRec, TRecord &InewRec) {
  CheckEditable();
  InewRec.RowKey = IoldRec.RowKey;
  QStringList sets;
  QVariantList values;
  for (size_t i = 0; i < FColumns.size(); ++i) {
    if (FColumns[i].origin.isEmpty() || FColumns[i].autoNumber) continue;
    const QVariant oldV = i < IoldRec.Values.size() ? IoldRec.Values[i] : QVariant();
    const QVariant newV = i < InewRec.Values.size() ? InewRec.Values[i] : QVariant();
    // Comparing validity as well keeps null apart from an empty or zero value, so clearing a field
    // counts as a change and binds null.
    if (oldV.isValid() == newV.isValid() && oldV == newV) continue;
    values << newV;
    sets << QStringLiteral("%1 = ?%2").arg(Quoted(FColumns[i].origin)).arg(values.size());
  }
  if (sets.isEmpty()) return;
  // The rowid takes the number after the last value: two changed columns use ?1 and ?2, and the
  // key is ?3. RETURNING yields a row only if one was updated, so a failed Step means the record
  // is gone.
  TLocalStatement q(Conn(), QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?%3 RETURNING rowid")
                                .arg(Quoted(FTable), sets.join(QLatin1Char(',')))
                                .arg(values.size() + 1));
  for (int i = 0; i < values.size(); ++i) q.Bind(i + 1, values[i]);
  q.Bind(int(values.size()) + 1, IoldRec.RowKey);
  if (!q.Step()) throw EDatabaseError(QStringLiteral("%1: 要修改的记录已不存在").arg(Name));
  q.Exec();
}

void TLocalQuery::ApplyDelete(const TRecord &Irec) {
  CheckEditable();
  TLocalStatement q(Conn(), QStringLiteral("DELETE FROM %1 WHERE rowid = ?1 RETURNING rowid").arg(Quoted(FTable)));
  q.Bind(1, Irec.RowKey);
  // As in ApplyUpdate, no returned row means that nothing matched the key.
  if (!q.Step()) throw EDatabaseError(QStringLiteral("%1: 要删除的记录已不存在").arg(Name));
  q.Exec();
}

int TLocalQuery::ExecSQL() {
  TLocalStatement q(Conn(), JetToSqlite(FSQL));
  BindParams(q);
  q.Exec();
  // SQLite's change count is not reset by a statement that only reads and would still show an
  // earlier write, hence the fixed 0.
  FRowsAffected = q.ReadOnly() ? 0 : Conn().Changes();
  return FRowsAffected;
}

void TLocalQuery::Requery() {
  // Opening runs DoOpen again, so parameters are looked up afresh in the master and in FParams.
  Close();
  Open();
}

}  // namespace vtl
