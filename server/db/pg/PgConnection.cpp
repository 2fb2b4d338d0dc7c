#include "db/pg/PgConnection.h"

#include <libpq-fe.h>

#include <QByteArray>
#include <QTimeZone>
#include <algorithm>
#include <cstring>

#include "db/DbConnection.h"

namespace vtl::server {
namespace {

struct TResultFree {
  void operator()(PGresult *Ir) const { PQclear(Ir); }
};
using TResult = std::unique_ptr<PGresult, TResultFree>;

QString Message(PGconn *Iconn, const PGresult *Ir = nullptr) {
  const char *m = Ir ? PQresultErrorMessage(Ir) : nullptr;
  if (!m || !*m) m = PQerrorMessage(Iconn);
  return QString::fromUtf8(m).trimmed();
}

void Check(PGconn *Iconn, const TResult &Ir) {
  const ExecStatusType st = PQresultStatus(Ir.get());
  if (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK || st == PGRES_EMPTY_QUERY) return;
  const char *state = PQresultErrorField(Ir.get(), PG_DIAG_SQLSTATE);
  if (state && std::strcmp(state, "57014") == 0) throw EStatementInterrupted(Message(Iconn, Ir.get()));
  throw ESqlError(Message(Iconn, Ir.get()));
}

}  // namespace

TPgConnection::~TPgConnection() {
  if (FConn) PQfinish(FConn);
}

void TPgConnection::Open(const QString &Iconninfo) {
  FConn = PQconnectdb(Iconninfo.toUtf8().constData());
  if (!FConn || PQstatus(FConn) != CONNECTION_OK) {
    const QString msg = FConn ? Message(FConn) : QStringLiteral("out of memory");
    if (FConn) PQfinish(FConn);
    FConn = nullptr;
    throw ESqlError(QStringLiteral("cannot connect to PostgreSQL: %1").arg(msg));
  }
  PQsetClientEncoding(FConn, "UTF8");
  PQsetNoticeProcessor(
      FConn, [](void *, const char *) {}, nullptr);  // notices are not errors: not printed
  const QString zone = QString::fromUtf8(QTimeZone::systemTimeZoneId());
  ExecScript(QStringLiteral("SET TimeZone TO '%1'").arg(zone.isEmpty() ? QStringLiteral("UTC") : zone));
}

void TPgConnection::ExecScript(const QString &Isql) {
  TResult r(PQexec(FConn, Isql.toUtf8().constData()));
  Check(FConn, r);
}

TPgRows TPgConnection::Query(const QString &Isql, const std::vector<std::optional<QString>> &Iargs) {
  std::vector<QByteArray> bytes;
  std::vector<const char *> values;
  bytes.reserve(Iargs.size());
  for (const auto &a : Iargs) {
    bytes.push_back(a ? a->toUtf8() : QByteArray());
    values.push_back(a ? bytes.back().constData() : nullptr);
  }
  TResult r(
      PQexecParams(FConn, Isql.toUtf8().constData(), int(values.size()), nullptr, values.data(), nullptr, nullptr, 0));
  Check(FConn, r);
  TPgRows out;
  out.Changed = QByteArray(PQcmdTuples(r.get())).toLongLong();
  const int cols = PQnfields(r.get());
  for (int c = 0; c < cols; ++c) {
    out.Columns << QString::fromUtf8(PQfname(r.get(), c));
    out.Types.push_back(PQftype(r.get(), c));
  }
  for (int i = 0; i < PQntuples(r.get()); ++i) {
    std::vector<std::optional<QString>> row;
    for (int c = 0; c < cols; ++c) {
      if (PQgetisnull(r.get(), i, c))
        row.emplace_back();
      else
        row.emplace_back(QString::fromUtf8(PQgetvalue(r.get(), i, c), PQgetlength(r.get(), i, c)));
    }
    out.Rows.push_back(std::move(row));
  }
  return out;
}

TPgRows TPgConnection::ReadOnlyQuery(const QString &Isql, int ItimeoutMs) {
  ExecScript(QStringLiteral("BEGIN READ ONLY"));
  try {
    ExecScript(QStringLiteral("SET LOCAL ROLE %1; SET LOCAL statement_timeout = %2")
                   .arg(QLatin1String(kPgReaderRole))
                   .arg(std::max(ItimeoutMs, 0)));
    TPgRows rows = Query(Isql);
    ExecScript(QStringLiteral("COMMIT"));
    return rows;
  } catch (...) {
    ExecScript(QStringLiteral("ROLLBACK"));
    throw;
  }
}

QString TPgConnection::Scalar(const QString &Isql, const std::vector<std::optional<QString>> &Iargs) {
  const TPgRows r = Query(Isql, Iargs);
  if (r.Rows.empty() || r.Rows[0].empty() || !r.Rows[0][0]) return {};
  return *r.Rows[0][0];
}

QString PgQuoteName(const QString &Iname) {
  QString q = Iname;
  q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  return QLatin1Char('"') + q + QLatin1Char('"');
}

}  // namespace vtl::server
