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

}  // namespace vtl
