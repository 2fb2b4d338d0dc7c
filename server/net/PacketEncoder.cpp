#include "net/PacketEncoder.h"

#include <sqlite3.h>

#include <cstring>
#include <string>

#include "db/DbConnection.h"
#include "net/PacketRows.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataPacket.h"
#include "platform/data/Field.h"
#include "protocol/PackStream.h"

namespace vtl::server {

QByteArray EncodeResultSet(const TResultSet &Iset) {
  TClientDataSet ds;
  for (const TResultColumn &c : Iset.Columns) {
    TField *f =
        ds.AddField(c.Name, FieldTypeOf(PacketKindOfColumn(c.Kind)), c.Kind == EColumnKind::String ? c.Size : 0);
    f->SetReadOnly(c.ReadOnly);
  }
  ds.CreateDataSet();
  ds.ReserveRows(Iset.Rows.size());
  const int n = ds.FieldCount();
  for (const auto &row : Iset.Rows) {
    std::vector<QVariant> values(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
      try {
        values[size_t(i)] = ds.Fields(i)->Coerce(row[size_t(i)]);
      } catch (...) {
        values[size_t(i)] = QVariant();  // a stored value of the wrong kind reads as null
      }
    }
    ds.AppendRow(std::move(values));
  }
  return ds.SavePacket();
}

}  // namespace vtl::server

namespace vtl::server {

void PackBlock(QByteArray &Iblock, int Ilevel) { PackStream(Iblock, Ilevel); }

}  // namespace vtl::server

namespace vtl::server {

namespace {

// The declared columns of a statement, kept per worker for the last few
// statements: pages reuse their prepared statement.  A statement is known by
// its connection, its handle and its text (a handle may be reused for another
// text once finalized); clients cannot change the schema, so the same text on
// the same connection has the same columns.
std::vector<TResultColumn> ColumnsOf(TDbConnection &Iconn, sqlite3_stmt *Istmt, std::vector<bool> &Ityped) {
  struct TKept {
    sqlite3 *Db;
    sqlite3_stmt *Stmt;
    std::string Sql;
    std::vector<TResultColumn> Columns;
    std::vector<bool> Typed;
  };
  static thread_local std::vector<TKept> kept;  // the most recent last
  const char *sql = sqlite3_sql(Istmt);
  for (size_t i = kept.size(); sql && i-- > 0;) {
    const TKept &k = kept[i];
    if (k.Db == Iconn.Handle() && k.Stmt == Istmt && k.Sql == sql) {
      Ityped = k.Typed;
      return k.Columns;
    }
  }
  std::vector<TResultColumn> columns = Iconn.DeclaredColumns(Istmt, Ityped);
  if (sql && std::strlen(sql) <= 4096) {
    if (kept.size() >= 8) kept.erase(kept.begin());
    kept.push_back({Iconn.Handle(), Istmt, sql, columns, Ityped});
  }
  return columns;
}

}  // namespace

std::optional<QByteArray> EncodeStatement(TDbConnection &Iconn, sqlite3_stmt *Istmt) {
  std::vector<bool> typed;
  std::vector<TResultColumn> columns = ColumnsOf(Iconn, Istmt, typed);
  if (columns.empty()) return std::nullopt;
  TPacketRows out(std::move(columns), typed);
  const int n = out.ColumnCount();
  Iconn.ArmStatementLimit();
  int rc;
  while ((rc = sqlite3_step(Istmt)) == SQLITE_ROW) {
    out.BeginRow();
    for (int i = 0; i < n; ++i) {
      bool ok = false;
      switch (sqlite3_column_type(Istmt, i)) {
        case SQLITE_NULL:
          ok = out.PutNull();
          break;
        case SQLITE_INTEGER:
          ok = out.PutInteger(sqlite3_column_int64(Istmt, i));
          break;
        case SQLITE_FLOAT:
          ok = out.PutReal(sqlite3_column_double(Istmt, i));
          break;
        case SQLITE_TEXT:
          ok = out.PutText(reinterpret_cast<const char *>(sqlite3_column_text(Istmt, i)),
                           sqlite3_column_bytes(Istmt, i));
          break;
        default:
          ok = out.PutBlob(sqlite3_column_blob(Istmt, i), sqlite3_column_bytes(Istmt, i));
          break;
      }
      if (!ok) {
        sqlite3_reset(Istmt);
        return std::nullopt;
      }
    }
    out.EndRow();
  }
  if (rc != SQLITE_DONE) Iconn.Fail();
  return out.Finish();
}

QByteArray EncodeQuery(TDbConnection &Iconn, sqlite3_stmt *Istmt) {
  if (auto packet = EncodeStatement(Iconn, Istmt)) return std::move(*packet);
  return EncodeResultSet(Iconn.Fetch(Istmt));
}

}  // namespace vtl::server
