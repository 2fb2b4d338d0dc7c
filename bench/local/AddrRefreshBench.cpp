// The place refresh on a country-sized place tree, against the same writes
// (the derived WL_Addr columns and the WL_AddrList rows) done with plain
// SQLite prepared statements in one transaction.  Both run on the same file
// in the same process; the counters give both times and their ratio.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QTemporaryDir>
#include <chrono>
#include <vector>

#include "local/AddrRefresh.h"
#include "local/LocalConnection.h"
#include "local/LocalSchema.h"
#include "local/LocalSql.h"

using namespace vtl;

namespace {

// A node of the generated tree. A root has parent -1, and the destination flag keeps the two trees
// apart.
struct TPlace {
  int id, parent, level;
  bool destination;
  QString name;
};

// 34 provinces (4 of them municipalities with 16 districts each), 330 cities
// with about 8.5 counties each; the destination tree holds "中国" with the
// same provinces and 49 foreign countries with 6 cities each.
std::vector<TPlace> GeneratePlaces() {
  std::vector<TPlace> out;
  // Ids count up from 100, clear of the fixed roots 1 and 19. Both trees draw from this one
  // counter, so their copies of China never share an id.
  int next = 100;
  const QStringList municipalities = {"北京", "上海", "天津", "重庆"};
  // Appends provinces, cities and counties below root, each parent before its children. A
  // municipality's districts sit directly under it and have no children, so that branch ends one
  // level earlier.
  auto china = [&](int root, int level, bool dest) {
    for (int p = 0; p < 34; ++p) {
      const int prov = next++;
      const bool muni = p < 4;
      out.push_back({prov, root, level, dest, muni ? municipalities[p] : QStringLiteral("省%1").arg(p)});
      if (muni) {
        for (int d = 0; d < 16; ++d)
          out.push_back({next++, prov, level + 1, dest, QStringLiteral("区%1_%2").arg(p).arg(d)});
        continue;
      }
      // Municipalities never get here, so p runs from 4 to 33: 16 provinces with 11 cities and 14
      // with 10, 316 cities per tree.
      const int cities = p < 20 ? 11 : 10;  // 20*11 + 10*10 = 320 cities, plus the districts
      for (int c = 0; c < cities; ++c) {
        const int city = next++;
        out.push_back({city, prov, level + 1, dest, QStringLiteral("市%1_%2").arg(p).arg(c)});
        // Even c gives 8 counties and odd c 9, so a province with 11 cities gets 6*8 + 5*9 = 93.
        const int counties = 8 + (c % 2);
        for (int k = 0; k < counties; ++k)
          out.push_back({next++, city, level + 2, dest, QStringLiteral("县%1_%2_%3").arg(p).arg(c).arg(k)});
      }
    }
  };
  out.push_back({1, -1, 1, false, QStringLiteral("全国")});
  china(1, 2, false);
  out.push_back({19, -1, 1, true, QStringLiteral("全球")});
  const int cn = next++;
  out.push_back({cn, 19, 2, true, QStringLiteral("中国")});
  // One level deeper than the first tree: counties land on level 5, which matches the five AddrID
  // columns. Both trees together make 6,530 places.
  china(cn, 3, true);
  for (int n = 0; n < 49; ++n) {
    const int country = next++;
    out.push_back({country, 19, 2, true, QStringLiteral("国家%1").arg(n)});
    for (int c = 0; c < 6; ++c) out.push_back({next++, country, 3, true, QStringLiteral("城市%1_%2").arg(n).arg(c)});
  }
  return out;
}

struct TDerivedRow {
  qint64 seq;
  QByteArray fullName;
  sqlite3_int64 ids[5];
  // Kept beside the ids because a NULL column also reads as 0 through toLongLong().
  bool idNull[5];
};

// Builds the database once and keeps the refresh's output in memory. dir must stay declared before
// path, whose initialiser uses it; its destructor removes the directory with the database.
struct TFixture {
  QTemporaryDir dir;
  QString path;
  std::vector<TDerivedRow> derived;
  std::vector<std::vector<QByteArray>> listRows;  // 103 cells, empty = null
  // Tells a NULL GuoJia from an empty one, as both become an empty byte array in listRows.
  std::vector<bool> guoJiaNull;

  TFixture() : path(dir.filePath("VTLClient.db")) {
    TLocalConnection c;
    c.Open(path);
    CreateLocalTables(c);
    TLocalTransaction tr(c);
    TLocalStatement ins(c,
                        "INSERT INTO WL_Addr(AddrID, ParentID, AddrLevel, AddrType, AddrName)"
                        " VALUES(?1, ?2, ?3, ?4, ?5)");
    for (const TPlace &p : GeneratePlaces()) {
      ins.Reset();
      ins.Bind(1, p.id);
      ins.Bind(2, p.parent);
      ins.Bind(3, p.level);
      ins.Bind(4, p.destination);
      ins.Bind(5, p.name);
      ins.Exec();
    }
    tr.Commit();
    // The inserts leave the derived columns unset; this first refresh fills them, so the timed
    // runs rewrite filled tables.
    RefreshAddrTables(c);
    ReadResults(c);
  }

  // What the refresh wrote, for the plain run to write again.
  void ReadResults(TLocalConnection &c) {
    TLocalStatement q(c,
                      "SELECT 编号, AddrFullName, AddrID1, AddrID2, AddrID3, AddrID4, AddrID5"
                      " FROM WL_Addr");
    while (q.Step()) {
      TDerivedRow r{q.Column(0).toLongLong(), q.Column(1).toString().toUtf8(), {}, {}};
      for (int k = 0; k < 5; ++k) {
        r.idNull[k] = q.Column(2 + k).isNull();
        r.ids[k] = q.Column(2 + k).toLongLong();
      }
      derived.push_back(r);
    }
    // Ordered by ID so that the plain run inserts the rows in the same sequence.
    TLocalStatement l(c, "SELECT * FROM WL_AddrList ORDER BY ID");
    while (l.Step()) {
      std::vector<QByteArray> cells;
      // Starts at 1 to leave out ID, so cell 0 is GuoJia, cells 1 and 2 are ShengFen and DiShi,
      // and cell 3 is Xian1. This relies on the table's column order.
      for (int i = 1; i < l.ColumnCount(); ++i) cells.push_back(l.Column(i).toString().toUtf8());
      guoJiaNull.push_back(l.Column(1).isNull());
      listRows.push_back(std::move(cells));
    }
  }
};

TFixture &Fixture() {
  // Built on the first call, before the timed loop, and shared by all repetitions.
  static TFixture f;
  return f;
}

// Accepts the codes for success, a finished step and a row; anything else ends the process, so a
// failed write never yields a figure.
void Check(int rc, sqlite3 *db) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
    abort();
  }
}

// The same writes with nothing but the SQLite C interface.
void PlainWrites(sqlite3 *db, const TFixture &f) {
  // Takes the write lock at once, so waiting for the other connection happens here and not midway.
  Check(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db);
  sqlite3_stmt *up = nullptr;
  Check(sqlite3_prepare_v2(db,
                           "UPDATE WL_Addr SET AddrFullName=?1, AddrID1=?2, AddrID2=?3, AddrID3=?4,"
                           " AddrID4=?5, AddrID5=?6 WHERE 编号=?7",
                           -1, &up, nullptr),
        db);
  for (const TDerivedRow &r : f.derived) {
    sqlite3_reset(up);
    // SQLITE_STATIC makes SQLite keep the pointer without copying; the fixture's bytes outlive the
    // statement.
    sqlite3_bind_text(up, 1, r.fullName.constData(), int(r.fullName.size()), SQLITE_STATIC);
    // Bindings survive a reset, so NULLs must be bound explicitly or the previous row's id would
    // be written again.
    for (int k = 0; k < 5; ++k) r.idNull[k] ? sqlite3_bind_null(up, 2 + k) : sqlite3_bind_int64(up, 2 + k, r.ids[k]);
    sqlite3_bind_int64(up, 7, r.seq);
    Check(sqlite3_step(up), db);
  }
  sqlite3_finalize(up);
  Check(sqlite3_exec(db, "DROP TABLE WL_AddrList", nullptr, nullptr, nullptr), db);
  Check(sqlite3_exec(db, JetToSqlite(AddrListCreateSql()).toUtf8().constData(), nullptr, nullptr, nullptr), db);
  QString sql = "INSERT INTO WL_AddrList(GuoJia,ShengFen,DiShi";
  QString vals = "?1,?2,?3";
  for (int i = 1; i <= 100; ++i) {
    sql += QStringLiteral(",Xian%1").arg(i);
    // The first three parameters are taken, so Xian1 is ?4 and Xian100 is ?103.
    vals += QStringLiteral(",?%1").arg(i + 3);
  }
  sql += ") VALUES(" + vals + ")";
  sqlite3_stmt *ins = nullptr;
  Check(sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &ins, nullptr), db);
  for (size_t r = 0; r < f.listRows.size(); ++r) {
    sqlite3_reset(ins);
    for (int i = 0; i < 103; ++i) {
      const QByteArray &cell = f.listRows[r][size_t(i)];
      // GuoJia follows its saved flag. Cells 1 to 3 (ShengFen, DiShi, Xian1) are never NULL, an
      // empty one being written as empty text; from Xian2 on, empty means NULL.
      const bool null = (i == 0 && f.guoJiaNull[r]) || (i > 3 && cell.isEmpty());
      null ? sqlite3_bind_null(ins, i + 1)
           : sqlite3_bind_text(ins, i + 1, cell.constData(), int(cell.size()), SQLITE_STATIC);
    }
    Check(sqlite3_step(ins), db);
  }
  sqlite3_finalize(ins);
  Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
}

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// Each iteration runs the refresh and the plain writes once; the iteration
// time is the refresh's, the counters carry both and their ratio.
void BM_PlaceRefreshVsPlainSqlite(benchmark::State &state) {
  TFixture &f = Fixture();
  TLocalConnection conn;
  conn.OpenExisting(f.path);
  sqlite3 *plain = nullptr;
  sqlite3_open_v2(f.path.toUtf8().constData(), &plain, SQLITE_OPEN_READWRITE, nullptr);
  // Waits up to 5 s for a lock; otherwise a busy database would fail at once and Check would
  // abort.
  sqlite3_busy_timeout(plain, 5000);
  double refreshTotal = 0, plainTotal = 0;
  int progressCalls = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    RefreshAddrTables(conn, [&](int, int) { ++progressCalls; });
    auto t1 = std::chrono::steady_clock::now();
    // Writes back the same results, so the next refresh starts from equal contents.
    PlainWrites(plain, f);
    auto t2 = std::chrono::steady_clock::now();
    refreshTotal += Seconds(t0, t1);
    plainTotal += Seconds(t1, t2);
    state.SetIterationTime(Seconds(t0, t1));
  }
  sqlite3_close(plain);
  benchmark::DoNotOptimize(progressCalls);
  state.counters["places"] = double(f.derived.size());
  state.counters["list_rows"] = double(f.listRows.size());
  state.counters["refresh_ms"] = refreshTotal * 1000 / double(state.iterations());
  state.counters["plain_ms"] = plainTotal * 1000 / double(state.iterations());
  // A ratio of totals, so the iteration count cancels out; above 1 the refresh is the slower one.
  state.counters["ratio"] = refreshTotal / plainTotal;
}

// Manual time is needed because the loop body also holds the plain writes. Ten iterations in five
// repetitions give 50 pairs of runs.
BENCHMARK(BM_PlaceRefreshVsPlainSqlite)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
