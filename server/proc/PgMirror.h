#pragma once
// The PostgreSQL storage judges and describes client statements through a
// schema-only SQLite database of the same schema (one per worker thread, in
// memory): the SQLite storage's authorizer refuses what it refuses there
// with the same message, and a result set takes the column names, kinds,
// string sizes and read-only keys the SQLite storage gives it, so that the
// client loads the same data set from either storage.
#include <QString>
#include <QStringList>
#include <vector>

#include "db/Authorizer.h"
#include "db/ResultSet.h"

namespace vtl::server {

class TDbConnection;
struct TPgRows;

struct TMirrorShape {
  bool Writes = false;                 // the statement may change data
  std::vector<TResultColumn> Columns;  // empty: the statement returns no rows
  std::vector<bool> Typed;             // which columns have a declared type
  int Parameters = 0;                  // parameters the statement carries
  // Columns a connection nobody logged in on may not see: their values
  // go out as NULL (empty when there are none).
  std::vector<bool> Hidden;
  bool HidesAny() const;
};

// Prepares Isql (the SQLite text of one statement) under Imode; raises the
// ESqlError the SQLite storage would raise for it (a client's statement
// other than a query or a write, which only SQLite's run would refuse, is
// refused here).  For ClientReadOnly it
// also refuses a statement that writes or carries parameters of its own
// (Iparameters: the number the server binds itself).
TMirrorShape MirrorShape(const QString &Isql, EAccessMode Imode, int Iparameters = 0);

// The calling thread's mirror database (for column lists of the schema).
TDbConnection &MirrorConnection();

// PostgreSQL rows as the result set the SQLite storage gives for the same
// statement: the shape's names, kinds and read-only keys; string sizes from
// the declared size and the longest value; kinds of untyped columns from
// their values.  Without a shape (its column count differs) the kinds come
// from PostgreSQL's types.
TResultSet ShapedResult(const TPgRows &Irows, const TMirrorShape &Ishape);

// Statements of a client text, split at the semicolons between them
// (string literals and quoted names kept); blank ones left out.
QStringList SplitStatements(const QString &Isql);

}  // namespace vtl::server
