// Data server benchmarks:
//  (a) one GetPage page read of 100 rows out of 100,000 listings through the
//      protocol, against the same query run directly on SQLite in this
//      process; the ratio is printed at the end (goal <= 1.5);
//  (b) 50 concurrent connections reading pages for 10 s: throughput and the
//      99th-percentile latency;
//  (c) the server's resident memory after (b);
//  (d) with VTL_PG_CONNINFO (scripts/with_pg.sh), the uncached page read
//      through the protocol on the PostgreSQL storage against the same query
//      run directly with libpq (goal <= 1.5).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <zlib.h>

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <thread>

#include "TestClient.h"
#include "db/DbConnection.h"
#include "db/ServerDb.h"
#include "net/PacketEncoder.h"
#include "proc/DataService.h"
#include "proc/Procedures.h"
#include "sql/SqlDialect.h"

#ifdef VTL_HAVE_PG
#include <libpq-fe.h>

#include "db/pg/PgConnection.h"
#endif

using namespace vtl;
using namespace vtl::server;
using namespace vtl::server::test;

namespace {

const char kCondition[] = "Foruminfo1 = 26 and ReceiverUserId = 0";

QString PageRequest(int Ipage) {
  return QStringLiteral(
             "exec GetPage @tblName = 'VInfo',@fldName ='infoId',@doCount = 0,@pageSize=100,"
             "@pageindex=%1,@OrderType=1,@strWhere ='%2',@UserId=2")
      .arg(Ipage)
      .arg(QLatin1String(kCondition));
}

// The insert that grows a database's listings: one row for each number x of
// Iseries (a table expression with a column x), dated in the storage's words
// for "x minutes ago", "in three days" and "now".
QString GrowListingsSql(const QString &Iseries, const QString &IminutesAgo, const QString &IinThreeDays,
                        const QString &Inow) {
  return QStringLiteral(
             "INSERT INTO WL_info(ID, GoodsName, departure1, departure2, departure3, destination1, destination2, "
             "destination3, destination4, Foruminfo1, Foruminfo2, Foruminfo3, DepartureName, DestinationName, "
             "ForuminfoName, Info, publisherUserId, ReceiverUserId, ReceiverUserName, UpDataId, publishTime, "
             "invalidTime, AutoPublishNum, AutoSendTime, CreatTime, bargain) "
             "SELECT 0, '', 26, 27 + x % 10, 0, 0, 30, 31, 0, CASE x % 10 WHEN 0 THEN 1 WHEN 1 THEN 51 ELSE 26 END, "
             "27 + x % 6, 0, '河北-石家庄-正定', '广东-广州-天河', '整车高栏车', "
             "'石家庄→广州，钢材' || (x % 30) || '吨，求9.6米高栏车，今天装车，运费面议。', 2 + x % 12, 0, '全部', '', "
             "%1, %2, -1, 1, %3, 0 FROM %4")
      .arg(IminutesAgo, IinThreeDays, Inow, Iseries);
}

// A demo database grown to 100,000 listings, current ones.
struct TFixture {
  QTemporaryDir Dir;
  std::unique_ptr<TServerApp> App;

  TFixture() {
    App = TSharedServer::StartNew(Dir.path(), ESeed::Demo);
    TDbConnection c;
    c.Open(App->Db().Path(), false);
    c.SetMode(EAccessMode::Server);
    const qint64 have = c.Scalar(QStringLiteral("SELECT count(*) FROM WL_info")).toLongLong();
    c.ExecScript(QStringLiteral("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < %1) ")
                     .arg(100000 - have) +
                 GrowListingsSql(QStringLiteral("n"),
                                 QStringLiteral("datetime('now', 'localtime', '-' || (x % 600) || ' minutes')"),
                                 QStringLiteral("datetime('now', 'localtime', '+3 days')"),
                                 QStringLiteral("datetime('now', 'localtime')")));
  }
};

TFixture &Fixture() {
  static TFixture f;
  return f;
}

// Reads one page reply completely: status, length, block.
void ReadPage(TTestClient &Ic, const QString &Isql) {
  Ic.SendRequest(2, TTestClient::Text(Isql));
  const auto status = Ic.ReadInt();
  const auto n = Ic.ReadInt();
  if (status && *status == -1 && n) throw std::runtime_error("page read refused: " + Ic.ReadBytes(*n).toStdString());
  if (!status || *status != 1 || !n) throw std::runtime_error("page read failed");
  Ic.ReadBytes(*n);
}

void BM_GetPage_Protocol(benchmark::State &state) {
  TTestClient c(Fixture().App->Server().DataPorts()[0]);
  c.LoginService();
  for (auto _ : state) ReadPage(c, PageRequest(1));
}
BENCHMARK(BM_GetPage_Protocol)->Unit(benchmark::kMicrosecond)->MinTime(2.0)->UseRealTime();

// The same with the result cache off: every read runs the query, encodes
// the packet and packs it.
void BM_GetPage_ProtocolNoCache(benchmark::State &state) {
  Fixture().App->Service().SetCacheLifetime(std::chrono::milliseconds(0));
  TTestClient c(Fixture().App->Server().DataPorts()[0]);
  c.LoginService();
  for (auto _ : state) ReadPage(c, PageRequest(1));
  Fixture().App->Service().SetCacheLifetime(std::chrono::milliseconds(1000));
}
BENCHMARK(BM_GetPage_ProtocolNoCache)->Unit(benchmark::kMicrosecond)->MinTime(2.0)->UseRealTime();

// The same with replies packed at level 9, as the client packs its blocks.
void BM_GetPage_ProtocolNoCacheLevel9(benchmark::State &state) {
  Fixture().App->Service().SetCacheLifetime(std::chrono::milliseconds(0));
  Fixture().App->Service().SetPackLevel(9);
  TTestClient c(Fixture().App->Server().DataPorts()[0]);
  c.LoginService();
  for (auto _ : state) ReadPage(c, PageRequest(1));
  Fixture().App->Service().SetPackLevel(kReplyPackLevel);
  Fixture().App->Service().SetCacheLifetime(std::chrono::milliseconds(1000));
}
BENCHMARK(BM_GetPage_ProtocolNoCacheLevel9)->Unit(benchmark::kMicrosecond)->MinTime(2.0)->UseRealTime();

void BM_GetPage_DirectSqlite(benchmark::State &state) {
  sqlite3 *db = nullptr;
  sqlite3_open_v2(Fixture().App->Db().Path().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
  const QByteArray sql = QStringLiteral("SELECT * FROM VInfo WHERE (%1) ORDER BY \"InfoId\" DESC LIMIT ? OFFSET ?")
                             .arg(QLatin1String(kCondition))
                             .toUtf8();
  for (auto _ : state) {
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr);
    sqlite3_bind_int(st, 1, 100);
    sqlite3_bind_int(st, 2, 0);
    int rows = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
      for (int i = 0; i < sqlite3_column_count(st); ++i) benchmark::DoNotOptimize(sqlite3_column_text(st, i));
      ++rows;
    }
    sqlite3_finalize(st);
    if (rows != 100) state.SkipWithError("expected 100 rows");
  }
  sqlite3_close(db);
}
BENCHMARK(BM_GetPage_DirectSqlite)->Unit(benchmark::kMicrosecond)->MinTime(2.0)->UseRealTime();

// The parts of an uncached page read, each alone: the packet written straight
// from the query; the whole service call (statement plan, the member's mark,
// packet, packing) without the network; the result-set path's query with its
// conversions and its encoding; and zlib at a given level over the packet.
void BM_PagePart_Packet(benchmark::State &state) {
  const TProcedures procs{TProcSettings{}};
  const TStatementPlan plan = PlanStatement(PageRequest(1));
  auto conn = Fixture().App->Db().Acquire();
  for (auto _ : state) benchmark::DoNotOptimize(procs.GetPagePacket(*conn, plan.Call));
}
BENCHMARK(BM_PagePart_Packet)->Unit(benchmark::kMicrosecond)->MinTime(1.0)->UseRealTime();

void BM_PagePart_Service(benchmark::State &state) {
  Fixture().App->Service().SetCacheLifetime(std::chrono::milliseconds(0));
  for (auto _ : state) benchmark::DoNotOptimize(Fixture().App->Service().OpenPacked(PageRequest(1)));
  Fixture().App->Service().SetCacheLifetime(std::chrono::milliseconds(1000));
}
BENCHMARK(BM_PagePart_Service)->Unit(benchmark::kMicrosecond)->MinTime(1.0)->UseRealTime();

void BM_PagePart_Query(benchmark::State &state) {
  Fixture().App->Service().SetCacheLifetime(std::chrono::milliseconds(0));
  for (auto _ : state) benchmark::DoNotOptimize(Fixture().App->Service().Open(PageRequest(2)));
  Fixture().App->Service().SetCacheLifetime(std::chrono::milliseconds(1000));
}
BENCHMARK(BM_PagePart_Query)->Unit(benchmark::kMicrosecond)->MinTime(1.0)->UseRealTime();

void BM_PagePart_Encode(benchmark::State &state) {
  const auto rs = Fixture().App->Service().Open(PageRequest(2));
  for (auto _ : state) benchmark::DoNotOptimize(EncodeResultSet(*rs));
}
BENCHMARK(BM_PagePart_Encode)->Unit(benchmark::kMicrosecond)->MinTime(1.0)->UseRealTime();

void BM_PagePart_Zlib(benchmark::State &state) {
  const QByteArray packet = EncodeResultSet(*Fixture().App->Service().Open(PageRequest(2)));
  QByteArray out(qsizetype(compressBound(uLong(packet.size()))), Qt::Uninitialized);
  uLongf n = 0;
  for (auto _ : state) {
    n = uLongf(out.size());
    compress2(reinterpret_cast<Bytef *>(out.data()), &n, reinterpret_cast<const Bytef *>(packet.constData()),
              uLong(packet.size()), int(state.range(0)));
  }
  state.counters["packet_bytes"] = double(packet.size());
  state.counters["packed_bytes"] = double(n);
}
BENCHMARK(BM_PagePart_Zlib)->Arg(1)->Arg(6)->Arg(9)->Unit(benchmark::kMicrosecond)->MinTime(1.0)->UseRealTime();

#ifdef VTL_HAVE_PG

// The same 100,000 listings in a PostgreSQL database of their own.
struct TPgFixture {
  QTemporaryDir Dir;
  std::unique_ptr<TServerApp> App;

  TPgFixture() {
    App = TSharedServer::StartNew(Dir.path(), ESeed::Demo, 600, EStorage::Postgres);
    App->Service().SetCacheLifetime(std::chrono::milliseconds(0));
    TPgConnection c;
    c.Open(App->Options().PgConninfo);
    const qint64 have = c.Scalar(QStringLiteral("SELECT count(*) FROM WL_info")).toLongLong();
    c.ExecScript(GrowListingsSql(QStringLiteral("generate_series(1, %1) x").arg(100000 - have),
                                 QStringLiteral("localtimestamp(0) - (x % 600) * interval '1 minute'"),
                                 QStringLiteral("localtimestamp(0) + interval '3 days'"),
                                 QStringLiteral("localtimestamp(0)")) +
                 QStringLiteral("; ANALYZE"));
  }
};

TPgFixture &PgFixture() {
  static TPgFixture f;
  return f;
}

// An uncached page read through the protocol on the PostgreSQL storage.
void BM_GetPage_ProtocolPg(benchmark::State &state) {
  TTestClient c(PgFixture().App->Server().DataPorts()[0]);
  c.LoginService();
  for (auto _ : state) ReadPage(c, PageRequest(1));
}

// The page's query run directly with libpq, every value read: planned on
// each run (as a one-off query is), or prepared once and run again (as
// VTLServer keeps the page reads it serves).
void DirectPg(benchmark::State &state, bool Iprepared) {
  PGconn *db = PQconnectdb(PgFixture().App->Options().PgConninfo.toUtf8().constData());
  const QByteArray sql = QStringLiteral("SELECT * FROM vinfo WHERE (%1) ORDER BY infoid DESC LIMIT $1 OFFSET $2")
                             .arg(QLatin1String(kCondition))
                             .toUtf8();
  const char *const args[] = {"100", "0"};
  if (Iprepared) PQclear(PQprepare(db, "page", sql.constData(), 2, nullptr));
  for (auto _ : state) {
    PGresult *r = Iprepared ? PQexecPrepared(db, "page", 2, args, nullptr, nullptr, 0)
                            : PQexecParams(db, sql.constData(), 2, nullptr, args, nullptr, nullptr, 0);
    const int rows = PQntuples(r);
    for (int i = 0; i < rows; ++i)
      for (int k = 0; k < PQnfields(r); ++k) benchmark::DoNotOptimize(PQgetvalue(r, i, k));
    PQclear(r);
    if (rows != 100) state.SkipWithError("expected 100 rows");
  }
  PQfinish(db);
}
void BM_GetPage_DirectPg(benchmark::State &state) { DirectPg(state, false); }
void BM_GetPage_DirectPgPrepared(benchmark::State &state) { DirectPg(state, true); }

#endif

long RssKiB() {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray &line : f.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLong();
  return -1;
}

// A member's log-in as the log-in window makes it: the connection and
// service log-in, then GetUserInfo with the password, which the server
// checks against its Argon2id hash (interactive limits).
void BM_MemberLogIn(benchmark::State &state) {
  for (auto _ : state) {
    TTestClient c(Fixture().App->Server().DataPorts()[0]);
    c.LoginServiceOnly();
    if (c.LogInMember(QStringLiteral("hbsd"), QStringLiteral("hbsd123")) == 0) state.SkipWithError("refused");
  }
}
BENCHMARK(BM_MemberLogIn)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

// Four members each run a condition that would take far past the statement
// limit, as many as the workers; a fifth member reads a page meanwhile.  The
// workers' share keeps a worker for it: its read time is the figure.
void BM_PageBesideFourSlowConditions(benchmark::State &state) {
  const QString slow = QStringLiteral(
      "exec GetPage @tblName = 'VInfo',@fldName ='infoId',@doCount = 1,@pageSize=100,@pageindex=1,@OrderType=1,"
      "@strWhere ='InfoId > (select count(*) from WL_info a, WL_info b)'");
  const char *const members[][2] = {{"hbsd", "hbsd123"}, {"sdjy", "sdjy123"}, {"gzhy", "gzhy123"}, {"shph", "shph123"}};
  std::atomic<bool> stop{false};
  std::vector<std::thread> slowOnes;
  for (const auto &m : members)
    slowOnes.emplace_back([&, m] {
      TTestClient c(Fixture().App->Server().DataPorts()[0]);
      try {
        c.LoginServiceOnly();
        c.LogInMember(QString::fromLatin1(m[0]), QString::fromLatin1(m[1]));
      } catch (const std::exception &e) {
        std::fprintf(stderr, "%s: no log-in: %s\n", m[0], e.what());
        return;
      }
      while (!stop.load()) {
        try {
          c.Open(slow);
        } catch (const std::exception &) {
          // stopped by the statement limit or to keep the share: again
        }
      }
    });
  Fixture().App->Service().SetCacheLifetime(std::chrono::milliseconds(0));
  TTestClient reader(Fixture().App->Server().DataPorts()[1]);
  reader.LoginService();
  std::this_thread::sleep_for(std::chrono::seconds(1));  // the slow ones are running
  std::vector<double> ms;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    try {
      ReadPage(reader, PageRequest(1));
    } catch (const std::exception &e) {
      state.SkipWithError(e.what());
      break;
    }
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  stop = true;
  for (auto &t : slowOnes) t.join();
  Fixture().App->Service().SetCacheLifetime(std::chrono::milliseconds(1000));
  if (ms.empty()) return;
  std::sort(ms.begin(), ms.end());
  state.counters["p50_ms"] = ms[ms.size() / 2];
  state.counters["max_ms"] = ms.back();
}
BENCHMARK(BM_PageBesideFourSlowConditions)->Unit(benchmark::kMillisecond)->Iterations(25)->UseRealTime();

// 50 connections, each reading pages 1..20 in turn for 10 s.
void BM_Concurrent50(benchmark::State &state) {
  for (auto _ : state) {
    std::atomic<bool> stop{false};
    std::vector<std::vector<double>> latencies(50);
    std::vector<std::thread> threads;
    for (int t = 0; t < 50; ++t) {
      threads.emplace_back([&, t] {
        TTestClient c(Fixture().App->Server().DataPorts()[size_t(t % 5)]);
        c.LoginService();
        int page = 1 + t % 20;
        while (!stop.load()) {
          const auto t0 = std::chrono::steady_clock::now();
          ReadPage(c, PageRequest(page));
          latencies[size_t(t)].push_back(
              std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
          page = page % 20 + 1;
        }
      });
    }
    std::this_thread::sleep_for(std::chrono::seconds(10));
    stop = true;
    for (auto &th : threads) th.join();
    std::vector<double> all;
    for (auto &l : latencies) all.insert(all.end(), l.begin(), l.end());
    std::sort(all.begin(), all.end());
    state.counters["requests_per_s"] = double(all.size()) / 10.0;
    state.counters["p50_ms"] = all.empty() ? 0 : all[all.size() / 2];
    state.counters["p99_ms"] = all.empty() ? 0 : all[size_t(double(all.size()) * 0.99)];
    state.counters["rss_MiB_after"] = double(RssKiB()) / 1024.0;
  }
}
BENCHMARK(BM_Concurrent50)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// Prints the protocol/direct ratio after the run.
class TRatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run> &Ireports) override {
    for (const Run &r : Ireports)
      if (r.run_type == Run::RT_Iteration) FTimes[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(Ireports);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    Ratio("BM_GetPage_DirectSqlite/min_time:2.000/real_time", "direct SQLite",
          {"BM_GetPage_Protocol/min_time:2.000/real_time", "BM_GetPage_ProtocolNoCache/min_time:2.000/real_time",
           "BM_GetPage_ProtocolNoCacheLevel9/min_time:2.000/real_time"});
    Ratio("BM_GetPage_DirectPg/min_time:2.000/real_time", "direct PostgreSQL",
          {"BM_GetPage_ProtocolPg/min_time:2.000/real_time"});
    Ratio("BM_GetPage_DirectPgPrepared/min_time:2.000/real_time", "direct PostgreSQL, prepared",
          {"BM_GetPage_ProtocolPg/min_time:2.000/real_time"});
  }

 private:
  void Ratio(const char *Idirect, const char *Ilabel, std::initializer_list<const char *> Inames) const {
    const auto d = FTimes.find(Idirect);
    if (d == FTimes.end() || d->second <= 0) return;
    for (const char *name : Inames) {
      const auto p = FTimes.find(name);
      if (p != FTimes.end())
        std::printf("%s: %.1f us, %s %.1f us, ratio %.2f (goal <= 1.5)\n", name, p->second, Ilabel, d->second,
                    p->second / d->second);
    }
  }

  std::map<std::string, double> FTimes;
};

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  Fixture();
  std::printf("database: %s, RSS before: %.1f MiB\n", qPrintable(Fixture().App->Db().Path()),
              double(RssKiB()) / 1024.0);
#ifdef VTL_HAVE_PG
  if (!qEnvironmentVariableIsEmpty("VTL_PG_CONNINFO")) {
    for (auto [name, fn] : {std::pair{"BM_GetPage_ProtocolPg", &BM_GetPage_ProtocolPg},
                            std::pair{"BM_GetPage_DirectPg", &BM_GetPage_DirectPg},
                            std::pair{"BM_GetPage_DirectPgPrepared", &BM_GetPage_DirectPgPrepared}})
      benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMicrosecond)->MinTime(2.0)->UseRealTime();
  } else {
    std::printf("PostgreSQL benchmarks skipped: VTL_PG_CONNINFO is not set (run under scripts/with_pg.sh)\n");
  }
#else
  std::printf("PostgreSQL benchmarks skipped: built without libpq\n");
#endif
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
