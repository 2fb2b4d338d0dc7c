#include "proc/PgMirror.h"

#include <sqlite3.h>

#include <QDateTime>
#include <algorithm>
#include <limits>
#include <memory>

#include "db/AccessModeScope.h"
#include "db/DbConnection.h"
#include "db/MemberSession.h"
#include "db/Schema.h"
#include "db/pg/PgConnection.h"
#include "db/pg/PgTypes.h"
#include "proc/KeptByText.h"
#include "sql/SqlTokenizer.h"

namespace vtl::server {
namespace {

qint64 IntegerText(const QString &It) {
  if (It == QLatin1String("t")) return 1;
  if (It == QLatin1String("f")) return 0;
  bool ok = false;
  const qint64 x = It.toLongLong(&ok);
  return ok ? x : qint64(It.toDouble());
}

QByteArray ByteaText(const QString &It) {
  const QByteArray text = It.toLatin1();
  if (text.startsWith("\\x")) return QByteArray::fromHex(text.mid(2));
  return text;  // escape form is not used by servers of version 9 and later
}

// "yyyy-MM-dd HH:mm:ss[.ffffff][+zz]" (PostgreSQL's ISO form) as a
// wall-clock value (Qt::UTC), as the SQLite storage keeps date-times.  Pages
// carry several per row: read by hand.
QVariant DateTimeText(const QString &It) {
  auto digits = [&](int Iat, int In) {
    int v = 0;
    for (int i = Iat; i < Iat + In; ++i) {
      if (i >= It.size() || !It[i].isDigit()) return -1;
      v = v * 10 + (It[i].unicode() - '0');
    }
    return v;
  };
  const QDate d(digits(0, 4), digits(5, 2), digits(8, 2));
  if (!d.isValid() || It.size() < 10 || It[4] != QLatin1Char('-') || It[7] != QLatin1Char('-')) return {};
  if (It.size() < 19) return QVariant(QDateTime(d, QTime(0, 0), Qt::UTC));
  const QTime t(digits(11, 2), digits(14, 2), digits(17, 2));
  return t.isValid() ? QVariant(QDateTime(d, t, Qt::UTC)) : QVariant();
}

// A value of a typed column in its kind.
QVariant KindValue(const QString &It, unsigned Itype, EColumnKind Ikind) {
  switch (Ikind) {
    case EColumnKind::SmallInt:
    case EColumnKind::Integer:
    case EColumnKind::LargeInt:
      return QVariant(IntegerText(It));
    case EColumnKind::Boolean:
      return QVariant(IntegerText(It) != 0);
    case EColumnKind::Float:
      return QVariant(It.toDouble());
    case EColumnKind::DateTime:
      return DateTimeText(It);
    case EColumnKind::Blob:
      return QVariant(Itype == kPgBytea ? ByteaText(It) : It.toUtf8());
    case EColumnKind::String:
    case EColumnKind::Memo:
      return QVariant(It);
  }
  return QVariant(It);
}

// An untyped column's value as SQLite holds it: integers, reals, blobs, or
// text (a PostgreSQL date-time too: SQLite's date functions give text).
QVariant RawValue(const QString &It, unsigned Itype) {
  if (IsPgIntegerType(Itype)) return QVariant(IntegerText(It));
  if (IsPgFloatType(Itype)) return QVariant(It.toDouble());
  if (Itype == kPgBytea) return QVariant(ByteaText(It));
  if (Itype == kPgTimestamp || Itype == kPgTimestampTz) return QVariant(It.left(19));
  return QVariant(It);
}

// Statements a client may run on PostgreSQL: the mirror prepares others
// that only SQLite's run would refuse (VACUUM, for one).
void CheckClientStatement(const QString &Isql) {
  const std::vector<TToken> t = Significant(Tokenize(Isql));
  for (const char *w : {"select", "insert", "update", "delete", "replace", "with", "values"})
    if (!t.empty() && t[0].IsWord(w)) return;
  throw ESqlError(QStringLiteral("not authorized"));
}

}  // namespace

TDbConnection &MirrorConnection() {
  static thread_local std::unique_ptr<TDbConnection> mirror;
  if (!mirror) {
    auto conn = std::make_unique<TDbConnection>();
    conn->Open(QStringLiteral(":memory:"), true);
    for (const QString &s : SchemaStatements()) conn->ExecScript(s);
    conn->SetMode(EAccessMode::Server);
    mirror = std::move(conn);
  }
  return *mirror;
}

namespace {

TMirrorShape Judge(const QString &Isql, EAccessMode Imode, int Iparameters) {
  if (Imode != EAccessMode::Server) CheckClientStatement(Isql);
  TDbConnection &conn = MirrorConnection();
  TAccessModeScope mode(conn, Imode);
  // A connection nobody logged in on: the authorizer's count of the
  // columns it hid is taken from a fresh preparation.
  const bool anonymous = Imode != EAccessMode::Server && NobodyLoggedIn();
  TStatement fresh;
  if (anonymous) fresh = conn.Prepare(Isql);
  sqlite3_stmt *st = anonymous ? fresh.get() : conn.PrepareCached(Isql);
  TMirrorShape shape;
  // SQLite reads a hidden column as NULL; PostgreSQL is told nothing, so
  // the columns are blanked on the way out (the preparation refused any
  // other use of them).
  if (anonymous && conn.Auth().Ignores > 0) shape.Hidden = conn.LastHidden().Hidden;
  shape.Writes = !sqlite3_stmt_readonly(st);
  shape.Parameters = sqlite3_bind_parameter_count(st);
  if (Imode == EAccessMode::ClientReadOnly) {
    if (shape.Writes) throw ESqlError(QStringLiteral("the condition may only read"));
    bool ownParameters = shape.Parameters == Iparameters;
    for (int i = 1; ownParameters && i <= Iparameters; ++i) ownParameters = !sqlite3_bind_parameter_name(st, i);
    if (!ownParameters) throw ESqlError(QStringLiteral("parameters are not allowed in a condition"));
  }
  if (sqlite3_column_count(st) > 0) shape.Columns = conn.DeclaredColumns(st, shape.Typed);
  return shape;
}

}  // namespace

// Members repeat the same few reads: a worker keeps the shapes of the last
// texts it judged (a verdict depends on the text, the mode and the
// parameters alone; refusals are not kept).
TMirrorShape MirrorShape(const QString &Isql, EAccessMode Imode, int Iparameters) {
  static thread_local TKeptByText<TMirrorShape> kept;
  const QString key = QString::number(int(Imode)) + (NobodyLoggedIn() ? QLatin1Char('a') : QLatin1Char('m')) +
                      QLatin1Char(':') + QString::number(Iparameters) + QLatin1Char('\x1f') + Isql;
  return KeptByText(kept, key, [&](const QString &) { return Judge(Isql, Imode, Iparameters); });
}

bool TMirrorShape::HidesAny() const { return std::find(Hidden.begin(), Hidden.end(), true) != Hidden.end(); }

TResultSet ShapedResult(const TPgRows &Irows, const TMirrorShape &Ishape) {
  TResultSet rs;
  const size_t n = size_t(Irows.Columns.size());
  const bool shaped = Ishape.Columns.size() == n;
  std::vector<bool> typed(n, false);
  if (shaped) {
    rs.Columns = Ishape.Columns;
    typed = Ishape.Typed;
  } else {
    rs.Columns.resize(n);
    for (size_t i = 0; i < n; ++i) rs.Columns[i].Name = Irows.Columns[qsizetype(i)];
  }
  std::vector<int> longest(n, 0);
  rs.Rows.reserve(Irows.Rows.size());
  for (const auto &in : Irows.Rows) {
    std::vector<QVariant> row(n);
    for (size_t i = 0; i < n; ++i) {
      if (!in[i] || (i < Ishape.Hidden.size() && Ishape.Hidden[i])) continue;
      row[i] = typed[i] ? KindValue(*in[i], Irows.Types[i], rs.Columns[i].Kind) : RawValue(*in[i], Irows.Types[i]);
    }
    rs.Rows.push_back(std::move(row));
  }
  for (size_t i = 0; i < n; ++i) {
    TResultColumn &c = rs.Columns[i];
    if (!typed[i]) c.Kind = KindFromValues(rs.Rows, i);
    if (c.Kind != EColumnKind::String) continue;
    for (auto &row : rs.Rows) {
      if (!row[i].isValid()) continue;
      if (row[i].typeId() != QMetaType::QString) row[i] = QVariant(row[i].toString());
      longest[i] = std::max(longest[i], int(row[i].toString().size()) * 2);
    }
    c.Size = std::max({c.Size, longest[i], 1});
  }
  return rs;
}

QStringList SplitStatements(const QString &Isql) {
  QStringList out;
  QString current;
  auto flush = [&] {
    if (!current.trimmed().isEmpty()) out << current;
    current.clear();
  };
  int depth = 0;
  for (const TToken &t : Tokenize(Isql)) {
    if (t.IsPunct("(")) ++depth;
    if (t.IsPunct(")")) --depth;
    if (t.IsPunct(";") && depth <= 0) {
      flush();
      continue;
    }
    current += t.Kind == ETokenKind::QuotedName ? QuoteName(t.Text) : t.Text;
  }
  flush();
  return out;
}

}  // namespace vtl::server
