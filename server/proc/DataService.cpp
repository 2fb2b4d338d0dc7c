#include "proc/DataService.h"

#include "db/Schema.h"
#include "db/ServerDb.h"
#include "remote/PackStream.h"
#include "sql/SqlDialect.h"
#include "sql/SqlTokenizer.h"

#include <QtEndian>
#include <sqlite3.h>

namespace vtl::server {

namespace {
constexpr qint64 kMaxBlob = 16 * 1024 * 1024;
}

QByteArray UnpackIfPacked(const QByteArray &Ibytes) {
  if (Ibytes.size() < 10 || uchar(Ibytes[8]) != 0x78) return Ibytes;
  const quint64 n = qFromLittleEndian<quint64>(Ibytes.constData());
  if (n == 0 || n > quint64(kMaxBlob)) return Ibytes;
  QByteArray copy = Ibytes;
  try {
    UnpackStream(copy);
  } catch (const EDecompress &) {
    return Ibytes;
  }
  return quint64(copy.size()) == n ? copy : Ibytes;
}

qint64 TDataService::ExecOne(TDbConnection &Iconn, const QString &Isql) {
  const TStatementPlan plan = PlanStatement(Isql);
  if (plan.Kind == EStatementKind::NoOp) return 0;
  if (plan.Kind == EStatementKind::Proc) {
    FProcs.Call(Iconn, plan.Call);
    return 0;
  }
  qint64 changes = 0;
  QString rest = plan.Text;
  while (!rest.trimmed().isEmpty()) {
    QString tail;
    TStatement st = Iconn.PrepareNext(rest, tail);
    if (st.get()) changes += Iconn.Run(st.get());
    rest = tail;
  }
  return changes;
}

qint64 TDataService::ExecSql(const QString &Isql) {
  auto conn = FDb.Acquire();
  return ExecOne(*conn, Isql);
}

std::optional<TResultSet> TDataService::Open(const QString &Isql) {
  auto conn = FDb.Acquire();
  const TStatementPlan plan = PlanStatement(Isql);
  if (plan.Kind == EStatementKind::NoOp) return std::nullopt;
  if (plan.Kind == EStatementKind::Proc) return FProcs.Call(*conn, plan.Call);
  TStatement st = conn->Prepare(plan.Text);
  if (sqlite3_column_count(st.get()) == 0) {
    conn->Run(st.get());
    return std::nullopt;
  }
  return conn->Fetch(st.get());
}

qint64 TDataService::Batch(const QStringList &Istatements) {
  auto conn = FDb.Acquire();
  qint64 changes = 0;
  InTransaction(*conn, [&] {
    for (const QString &s : Istatements)
      if (!s.trimmed().isEmpty()) changes += ExecOne(*conn, s);
  });
  return changes;
}

qint64 TDataService::NextKey(const QString &IkeyText) {
  const qsizetype bar = IkeyText.indexOf(QLatin1Char('|'));
  if (bar < 0) throw ESqlError(QStringLiteral("the key request must be field|table"));
  const QString field = IkeyText.left(bar).trimmed();
  const QString table = CanonicalTableName(IkeyText.mid(bar + 1).trimmed());
  if (table.isEmpty() || PublicViews().contains(table))
    throw ESqlError(QStringLiteral("Invalid object name '%1'.").arg(IkeyText.mid(bar + 1).trimmed()));
  auto conn = FDb.Acquire();
  QString column;
  for (const QString &c : SourceColumns(*conn, table))
    if (c.compare(field, Qt::CaseInsensitive) == 0) column = c;
  if (column.isEmpty()) throw ESqlError(QStringLiteral("Invalid column name '%1'.").arg(field));
  return FDb.NextKey(*conn, table, column);
}

void TDataService::UpdateBlob(const QString &Isql, const QByteArray &Ibytes) {
  const TStatementPlan plan = PlanStatement(Isql);
  const auto tokens = Significant(Tokenize(plan.Text));
  if (plan.Kind != EStatementKind::Sql || tokens.empty() || !tokens[0].IsWord("update"))
    throw ESqlError(QStringLiteral("a blob can only be written by an UPDATE"));
  auto conn = FDb.Acquire();
  TStatement st = conn->Prepare(plan.Text);
  if (sqlite3_bind_parameter_count(st.get()) != 1)
    throw ESqlError(QStringLiteral("the blob statement must have exactly one parameter"));
  const QByteArray bytes = UnpackIfPacked(Ibytes);
  if (bytes.isEmpty())
    sqlite3_bind_null(st.get(), 1);
  else
    conn->Bind(st.get(), {QVariant(bytes)});
  conn->Run(st.get());
}

}  // namespace vtl::server
