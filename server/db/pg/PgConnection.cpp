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

using TResult = TPgResult;

QString Message(PGconn *Iconn, const PGresult *Ir = nullptr) {
  const char *m = Ir ? PQresultErrorMessage(Ir) : nullptr;
  if (!m || !*m) m = PQerrorMessage(Iconn);
  return QString::fromUtf8(m).trimmed();
}

bool Failed(const PGresult *Ir) {
  const ExecStatusType st = PQresultStatus(Ir);
  return st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK && st != PGRES_EMPTY_QUERY;
}

bool IsCancel(const PGresult *Ir) {
  const char *state = PQresultErrorField(Ir, PG_DIAG_SQLSTATE);
  return state && std::strcmp(state, "57014") == 0;
}

void Check(PGconn *Iconn, const TResult &Ir) {
  if (!Failed(Ir.get())) return;
  if (IsCancel(Ir.get())) throw EStatementInterrupted(Message(Iconn, Ir.get()));
  throw ESqlError(Message(Iconn, Ir.get()));
}

}  // namespace

void TPgResultFree::operator()(pg_result *Ir) const { PQclear(Ir); }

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

// One statement of a pipeline (run prepared) and its parameters.
struct TPgConnection::TStep {
  explicit TStep(QByteArray Itext, const std::vector<std::optional<QString>> &Iargs = {}) : Text(std::move(Itext)) {
    for (const auto &a : Iargs) {
      Args.push_back(a ? a->toUtf8() : QByteArray());
      Null.push_back(!a);
    }
  }
  QByteArray Text;
  std::vector<QByteArray> Args;
  std::vector<bool> Null;  // which parameters are NULL
};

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
  return RowsOf(QueryResult(Isql, Iargs).get());
}

TPgResult TPgConnection::QueryResult(const QString &Isql, const std::vector<std::optional<QString>> &Iargs) {
  if (!Iargs.empty()) return RunPipeline({TStep(Isql.toUtf8(), Iargs)}, 0);
  if (!PQsendQueryParams(FConn, Isql.toUtf8().constData(), 0, nullptr, nullptr, nullptr, nullptr, 0))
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
  return r;
}

TPgRows TPgConnection::ReadOnlyQuery(const QString &Isql, int ItimeoutMs, const QString &Iafter,
                                     const std::vector<std::optional<QString>> &IafterArgs) {
  return RowsOf(ReadOnlyResult(Isql, ItimeoutMs, Iafter, IafterArgs).get());
}

// The transaction's start, its settings, the query, the commit and the
// statement after go out together and their results come back together
// (libpq's pipeline mode): one round trip to the server.
TPgResult TPgConnection::ReadOnlyResult(const QString &Isql, int ItimeoutMs, const QString &Iafter,
                                        const std::vector<std::optional<QString>> &IafterArgs) {
  std::vector<TStep> steps = {
      TStep(QByteArrayLiteral("BEGIN READ ONLY")),
      // SET LOCAL ROLE and SET LOCAL statement_timeout in one statement.
      TStep(QByteArrayLiteral("SELECT set_config('role', $1, true), set_config('statement_timeout', $2, true)"),
            {QString::fromLatin1(kPgReaderRole), QString::number(std::max(ItimeoutMs, 0))}),
      TStep(Isql.toUtf8()),
      TStep(QByteArrayLiteral("COMMIT")),
  };
  constexpr int kQuery = 2;
  if (!Iafter.isEmpty()) steps.emplace_back(Iafter.toUtf8(), IafterArgs);
  TResult rows = RunPipeline(steps, kQuery);
  if (!rows || PQresultStatus(rows.get()) != PGRES_TUPLES_OK)
    throw ESqlError(QStringLiteral("the query returned no rows"));
  return rows;
}

TPgResult TPgConnection::RunPipeline(const std::vector<TStep> &Isteps, int Iwanted) {
  // What was sent, in order: each gives its results, then a null.
  struct TSent {
    int Step;
    bool Prepares;  // the step's preparation, else its run
  };
  std::vector<TSent> sent;
  if (!PQenterPipelineMode(FConn)) throw ESqlError(Message(FConn));
  bool ok = true;
  // Statements let go are deallocated first, in a segment of their own so
  // that nothing of theirs touches what follows; never inside a
  // transaction of the caller's.
  int closing = 0;
  if (!FToClose.empty() && PQtransactionStatus(FConn) == PQTRANS_IDLE) {
    for (const QByteArray &name : FToClose) {
      const QByteArray sql = "DEALLOCATE " + name;
      ok = ok && PQsendQueryParams(FConn, sql.constData(), 0, nullptr, nullptr, nullptr, nullptr, 0);
      ++closing;
    }
    ok = ok && PQpipelineSync(FConn);
    FToClose.clear();
  }
  for (int i = 0; i < int(Isteps.size()) && ok; ++i) {
    const TStep &step = Isteps[size_t(i)];
    std::vector<const char *> values;
    for (size_t a = 0; a < step.Args.size(); ++a) values.push_back(step.Null[a] ? nullptr : step.Args[a].constData());
    auto kept = FKept.find(step.Text);
    if (kept == FKept.end()) {
      if (FKept.size() >= kKept) {
        auto oldest = FKept.begin();
        for (auto k = FKept.begin(); k != FKept.end(); ++k)
          if (k->Used < oldest->Used) oldest = k;
        FToClose.push_back(oldest->Name);
        FKept.erase(oldest);
      }
      kept = FKept.insert(step.Text, {QByteArrayLiteral("vtl_") + QByteArray::number(++FNames), 0});
      ok = PQsendPrepare(FConn, kept->Name.constData(), step.Text.constData(), 0, nullptr);
      sent.push_back({i, true});
    }
    kept->Used = ++FUses;
    ok = ok &&
         PQsendQueryPrepared(FConn, kept->Name.constData(), int(values.size()), values.data(), nullptr, nullptr, 0);
    sent.push_back({i, false});
  }
  ok = ok && PQpipelineSync(FConn);
  // Every result is read to the end of the pipeline, whatever failed.
  TResult failed, wanted;
  auto forget = [&](const QByteArray &Itext, bool Iclose) {
    const auto k = FKept.constFind(Itext);
    if (k == FKept.constEnd()) return;
    if (Iclose) FToClose.push_back(k->Name);
    FKept.erase(k);
  };
  for (int i = 0; i < closing && ok; ++i)
    while (PGresult *r = NextResult()) PQclear(r);
  for (bool synced = closing == 0; ok && !synced;) {
    TResult r(NextResult());
    if (!r) break;
    synced = PQresultStatus(r.get()) == PGRES_PIPELINE_SYNC;
  }
  for (const TSent &op : sent) {
    if (!ok) break;
    while (PGresult *r = NextResult()) {
      TResult result(r);
      const bool bad = Failed(r);
      // A statement that did not prepare is prepared again next time; one
      // whose run failed otherwise than by its time-out too (the schema
      // under it may have changed).
      const bool fatal = PQresultStatus(r) == PGRES_FATAL_ERROR;
      if (bad && (op.Prepares || (fatal && !IsCancel(r)))) forget(Isteps[size_t(op.Step)].Text, !op.Prepares);
      if (fatal && !failed)
        failed = std::move(result);
      else if (!op.Prepares && op.Step == Iwanted && !bad)
        wanted = std::move(result);
    }
  }
  bool synced = false;
  while (ok && !synced) {
    TResult r(NextResult());
    if (!r) break;
    synced = PQresultStatus(r.get()) == PGRES_PIPELINE_SYNC;
  }
  PQexitPipelineMode(FConn);
  if (!ok || !synced) {
    FKept.clear();  // what reached the server is unknown: prepared again on a new name
    throw ESqlError(Message(FConn));
  }
  if (failed) {
    if (PQtransactionStatus(FConn) != PQTRANS_IDLE) ExecScript(QStringLiteral("ROLLBACK"));
    Check(FConn, failed);
  }
  return wanted;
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
    const bool stop = limits && ((limits->Cancel && limits->Cancel->load(std::memory_order_relaxed)) ||
                                 (limits->Shed && limits->Shed->load(std::memory_order_relaxed)));
    if (stop && ++sinceCancel > kCancelEvery) {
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

void TPgConnection::SetStatementTimeout(int Ims) {
  Ims = std::max(Ims, 0);
  if (FStatementTimeoutMs == Ims) return;
  ExecScript(QStringLiteral("SET statement_timeout = %1").arg(Ims));
  FStatementTimeoutMs = Ims;
}

QString PgQuoteName(const QString &Iname) {
  QString q = Iname;
  q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  return QLatin1Char('"') + q + QLatin1Char('"');
}

}  // namespace vtl::server
