#pragma once
// Turns a statement in the dialect the client speaks (TOP n, bracketed names,
// "Delete Table Where", boolean words, getdate(), "+" joining strings, the
// identity-insert and trigger switches, exec calls) into what the storage
// runs: SQLite, or PostgreSQL (whose schema keeps names in lower case and
// whose parameters ($1, $2, ...) are numbered).
// Works on tokens: string literals are never altered.
#include <QString>
#include <QVariant>
#include <utility>
#include <vector>

namespace vtl::server {

struct TProcCall {
  QString Name;                                    // without a schema prefix
  std::vector<std::pair<QString, QVariant>> Args;  // name without "@" ("" when positional)

  // The argument named Iname (any case), or the positional one at Iposition.
  QVariant Arg(const QString &Iname, int Iposition = -1, bool *Ifound = nullptr) const;
};

enum class EStatementKind {
  Sql,   // Text holds the SQLite statement
  NoOp,  // a switch with no effect here (identity insert, trigger on/off)
  Proc,  // Call holds a stored-procedure call
};

struct TStatementPlan {
  EStatementKind Kind = EStatementKind::Sql;
  QString Text;
  TProcCall Call;
};

enum class ESqlTarget { Sqlite, Postgres };

// Raises ESqlError for statements that cannot be translated.
TStatementPlan PlanStatement(const QString &Isql, ESqlTarget Itarget = ESqlTarget::Sqlite);

// The storage's text of one statement of the client's dialect.
QString RewriteSql(const QString &Isql, ESqlTarget Itarget = ESqlTarget::Sqlite);

}  // namespace vtl::server
