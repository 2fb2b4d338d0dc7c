// Merging 100 new listings into a grid of 9,900 rows, against a full reset
// of the same model to the same 10,000 rows, in the same run.  Both paths
// include the sorting proxy and a shown view that lays out and paints.
// Each iteration times one merge and one reset; the counters carry both
// and their ratio (goal: merge <= a fifth of the reset).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDateTime>
#include <chrono>
#include <memory>

#include "board/InfoGrid.h"
#include "board/InfoGridModel.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"

using namespace vtl;
using namespace vtl::board;

namespace {

constexpr int kRows = 9900;
constexpr int kNew = 100;

// Listings with ids [Ifirst, Ilast], newest first, as a page read gives them.
void Fill(TClientDataSet &Iset, int Ifirst, int Ilast) {
  Iset.Close();
  Iset.ClearFields();
  Iset.AddField("InfoId", ftInteger);
  Iset.AddField("ForuminfoName", ftString, 20);
  Iset.AddField("DepartureName", ftString, 50);
  Iset.AddField("DestinationName", ftString, 50);
  Iset.AddField("Info", ftString, 200);
  Iset.AddField("publishTime", ftDateTime);
  Iset.AddField("invalidTime", ftDateTime);
  Iset.AddField("bargain", ftBoolean);
  Iset.CreateDataSet();
  const QDateTime t = QDateTime::currentDateTime();
  for (int id = Ilast; id >= Ifirst; --id)
    Iset.AppendRow({id, QStringLiteral("陆运"), QStringLiteral("上海市浦东新区"), QStringLiteral("北京市朝阳区"),
                    QStringLiteral("求购钢材二十吨，急需车辆 %1").arg(id), t, QVariant(), false});
}

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// The view's deferred layout and one paint of what it shows.
void Settle() { QApplication::processEvents(); }

void BM_MergeVsReset(benchmark::State &state) {
  TClientDataSet page, fresh, all, info;
  Fill(page, 1, kRows);
  Fill(fresh, kRows + 1, kRows + kNew);
  Fill(all, 1, kNew + kRows);
  TDataSource source;
  source.SetDataSet(&info);
  info.SetData(page);
  auto *model = new TInfoGridModel(QStringLiteral("hh:mm"));
  TInfoGrid grid(model, true);
  model->setParent(&grid);
  model->Bind(&source);
  grid.resize(1000, 700);
  grid.show();
  Settle();
  double mergeTotal = 0, resetTotal = 0;
  for (auto _ : state) {
    info.SetData(page);
    Settle();
    const auto t0 = std::chrono::steady_clock::now();
    info.AppendData(fresh);
    Settle();
    const auto t1 = std::chrono::steady_clock::now();
    if (model->rowCount() != kRows + kNew) state.SkipWithError("merge lost rows");
    info.SetData(page);
    Settle();
    const auto t2 = std::chrono::steady_clock::now();
    info.SetData(all);
    Settle();
    const auto t3 = std::chrono::steady_clock::now();
    state.SetIterationTime(Seconds(t0, t1));
    mergeTotal += Seconds(t0, t1);
    resetTotal += Seconds(t2, t3);
  }
  state.counters["merge_ms"] = mergeTotal * 1000 / double(state.iterations());
  state.counters["reset_ms"] = resetTotal * 1000 / double(state.iterations());
  state.counters["ratio"] = mergeTotal / resetTotal;
}

BENCHMARK(BM_MergeVsReset)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(5);

}  // namespace

int main(int argc, char **argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
