#pragma once
// The statements of the local queries are written in the Jet dialect.  SQLite
// runs them with three rewrites, made outside string literals, quoted names
// and comments only:
//   SELECT TOP n ...        ->  SELECT ... LIMIT n   (per SELECT, subqueries too)
//   true / false            ->  1 / 0
//   <column> AUTOINCREMENT  ->  <column> INTEGER PRIMARY KEY AUTOINCREMENT
#include <QString>

namespace vtl {

QString JetToSqlite(const QString &Isql);

// Name of the hidden first column WithRowIdColumn adds.
inline const char *RowIdColumnName() { return "__vtl_rowid"; }

// The statement with the table's rowid as an extra first column, for a
// SELECT whose rows each stand for one row of one table (no DISTINCT,
// GROUP BY, joins or compound parts); empty when it is not such a SELECT.
QString WithRowIdColumn(const QString &Isql);

}  // namespace vtl
