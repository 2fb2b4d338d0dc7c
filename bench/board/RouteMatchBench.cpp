// Matching one poll of 1,000 new listings against 50 saved routes, as the
// main window does when the poll's rows arrive (goal: under 1 ms).  The
// routes mix boards, places and keywords; about half the listings match one.
#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QSet>

#include "board/RouteMatch.h"
#include "platform/data/ClientDataSet.h"

using namespace vtl;
using namespace vtl::board;

namespace {

constexpr int kListings = 1000;
constexpr int kRoutes = 50;

// AppendRow takes its values by position, so they must follow the AddField calls: five ids, three
// departures, four destinations, three texts and the time, 16 in all. Row i = 2 gets departure1 =
// 3 and destination1 = 21.
void FillPoll(TClientDataSet &Iset) {
  Iset.AddField("InfoId", ftInteger);
  Iset.AddField("publisherUserId", ftInteger);
  Iset.AddField("Foruminfo1", ftInteger);
  Iset.AddField("Foruminfo2", ftInteger);
  Iset.AddField("Foruminfo3", ftInteger);
  for (const char *f :
       {"departure1", "departure2", "departure3", "destination1", "destination2", "destination3", "destination4"})
    Iset.AddField(f, ftInteger);
  Iset.AddField("DepartureName", ftString, 50);
  Iset.AddField("DestinationName", ftString, 50);
  Iset.AddField("Info", ftString, 255);
  Iset.AddField("publishTime", ftDateTime);
  Iset.CreateDataSet();
  const QDateTime t = QDateTime::currentDateTime();
  for (int i = 0; i < kListings; ++i)
    Iset.AppendRow({100000 + i, 10 + i % 300, 26, 30 + i % 5, 0, 1 + i % 34, 100 + i % 200, 0, 19 + i % 34,
                    300 + i % 250, 0, 0, QStringLiteral("上海市浦东新区"), QStringLiteral("北京市朝阳区"),
                    QStringLiteral("求购钢材二十吨，急需高栏车，价格面议，电话联系 %1").arg(i), t});
}

// Conditions are laid over each other by the divisors of r. Route r = 12 gets Board[1] = 32,
// Departure[0] = 13, Destination[0] = 35 and the second keyword, which FillPoll's text does not
// contain; r = 8 gets the first keyword, which each row contains.
std::vector<TRoute> MakeRoutes() {
  std::vector<TRoute> out;
  for (int r = 0; r < kRoutes; ++r) {
    TRoute route;
    route.Id = r + 1;
    route.Name = QStringLiteral("路线%1").arg(r);
    route.Board[0] = 26;
    if (r % 3 == 0) route.Board[1] = 30 + r % 5;
    route.Departure[0] = 1 + r % 34;
    if (r % 2 == 0) route.Destination[0] = 19 + (r * 7) % 34;
    if (r % 4 == 0) route.Keyword = r % 8 == 0 ? QStringLiteral("钢材") : QStringLiteral("冷藏");
    out.push_back(route);
  }
  return out;
}

void BM_MatchPoll(benchmark::State &state) {
  TClientDataSet poll;
  FillPoll(poll);
  TRouteMatcher matcher;
  matcher.SetRoutes(MakeRoutes());
  QSet<qint64> hidden;
  // These ids, 5000 to 5199, lie outside both the publisher ids (10 to 309) and the InfoIds (from
  // 100000), so no listing carries a hidden id.
  for (int i = 0; i < 200; ++i) hidden.insert(5000 + i);
  size_t hits = 0;
  for (auto _ : state) {
    const std::vector<TRouteHit> h = matcher.Match(poll, 7, hidden);
    // The input stays the same between iterations, so the last count can stand for the run.
    hits = h.size();
    benchmark::DoNotOptimize(hits);
  }
  state.counters["hits"] = double(hits);
  state.counters["listings"] = kListings;
  state.counters["routes"] = kRoutes;
}
BENCHMARK(BM_MatchPoll)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
