#include "db/pg/PgConnection.h"

#include <libpq-fe.h>
#include <poll.h>

#include <QByteArray>
#include <QTimeZone>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "db/DbConnection.h"
#include "db/RequestLimits.h"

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

TPgRows RowsOf(const PGresult *Ir) {
  TPgRows out;
  out.Changed = QByteArray(PQcmdTuples(const_cast<PGresult *>(Ir))).toLongLong();
  const int cols = PQnfields(Ir);
  for (int c = 0; c < cols; ++c) {
    out.Columns << QString::fromUtf8(PQfname(Ir, c));
    out.Types.push_back(PQftype(Ir, c));
  }
  const int n = PQntuples(Ir);
  out.Rows.reserve(size_t(n));
  for (int i = 0; i < n; ++i) {
    std::vector<std::optional<QString>> row;
    row.reserve(size_t(cols));
    for (int c = 0; c < cols; ++c) {
      if (PQgetisnull(Ir, i, c))
        row.emplace_back();
      else
        row.emplace_back(QString::fromUtf8(PQgetvalue(Ir, i, c), PQgetlength(Ir, i, c)));
    }
    out.Rows.push_back(std::move(row));
  }
  return out;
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
  if (!PQsendQueryParams(FConn, Isql.toUtf8().constData(), int(values.size()), nullptr, values.data(), nullptr, nullptr,
                         0))
    throw ESqlError(Message(FConn));
  // The first failure, else the last result.
  TResult r;
  while (PGresult *next = NextResult()) {
    if (r && PQresultStatus(r.get()) == PGRES_FATAL_ERROR) {
      PQclear(next);
      continue;
    }
    r.reset(next);
  }
  if (!r) throw ESqlError(Message(FConn));
  Check(FConn, r);
  return RowsOf(r.get());
}

// The transaction's start, its settings, the query and the commit go out
// together and their results come back together (libpq's pipeline mode):
// one round trip to the server instead of four.
TPgRows TPgConnection::ReadOnlyQuery(const QString &Isql, int ItimeoutMs, const QString &Iafter) {
  std::vector<QByteArray> steps = {
      QByteArrayLiteral("BEGIN READ ONLY"),
      QByteArrayLiteral("SET LOCAL ROLE ") + kPgReaderRole,
      QByteArrayLiteral("SET LOCAL statement_timeout = ") + QByteArray::number(std::max(ItimeoutMs, 0)),
      Isql.toUtf8(),
      QByteArrayLiteral("COMMIT"),
  };
  if (!Iafter.isEmpty()) steps.push_back(Iafter.toUtf8());
  constexpr int kQuery = 3;
  if (!PQenterPipelineMode(FConn)) throw ESqlError(Message(FConn));
  bool sent = true;
  for (const QByteArray &step : steps)
    sent = sent && PQsendQueryParams(FConn, step.constData(), 0, nullptr, nullptr, nullptr, nullptr, 0);
  sent = sent && PQpipelineSync(FConn);
  // Every result is read to the end of the pipeline, whatever failed.
  TResult failed, rows;
  for (int i = 0; i < int(steps.size()) && sent; ++i) {
    while (PGresult *r = NextResult()) {
      TResult result(r);
      const ExecStatusType st = PQresultStatus(r);
      if (st == PGRES_FATAL_ERROR && !failed)
        failed = std::move(result);
      else if (i == kQuery && st == PGRES_TUPLES_OK)
        rows = std::move(result);
    }
  }
  bool synced = false;
  while (sent && !synced) {
    TResult r(NextResult());
    if (!r) break;
    synced = PQresultStatus(r.get()) == PGRES_PIPELINE_SYNC;
  }
  PQexitPipelineMode(FConn);
  if (!sent || !synced) throw ESqlError(Message(FConn));
  if (failed) {
    if (PQtransactionStatus(FConn) != PQTRANS_IDLE) ExecScript(QStringLiteral("ROLLBACK"));
    Check(FConn, failed);
  }
  if (!rows) throw ESqlError(QStringLiteral("the query returned no rows"));
  return RowsOf(rows.get());
}

// Waits for the server's next result in slices, so that a request whose
// client has gone stops its statement: the server is asked to cancel it, and
// asked again every half second while it runs (a cancel that arrives before
// the statement has started is dropped by the server).
PGresult *TPgConnection::NextResult() {
  constexpr int kSliceMs = 50;
  constexpr int kCancelEvery = 10;  // slices
  int sinceCancel = kCancelEvery;
  while (PQisBusy(FConn)) {
    const TRequestLimits *limits = TRequestScope::Current();
    if (limits && limits->Cancel && limits->Cancel->load(std::memory_order_relaxed) && ++sinceCancel > kCancelEvery) {
      if (PGcancel *c = PQgetCancel(FConn)) {
        char error[256];
        PQcancel(c, error, int(sizeof error));
        PQfreeCancel(c);
      }
      sinceCancel = 0;
    }
    pollfd p{PQsocket(FConn), POLLIN, 0};
    if (::poll(&p, 1, kSliceMs) < 0 && errno != EINTR) break;
    if (!PQconsumeInput(FConn)) break;
  }
  return PQgetResult(FConn);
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
