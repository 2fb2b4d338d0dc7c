// Decoding and loading a listing-sized data packet, measured against zlib
// inflate of the same packet's compressed form in the same run; also the
// memory the loaded set takes next to the packet's size.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <zlib.h>

#include <cstdio>
#include <map>
#include <string>

#include "platform/data/ClientDataSet.h"
#include "protocol/AnsiCodec.h"

using namespace vtl;

namespace {

constexpr int kRows = 10000;

// Deterministic pseudo-random numbers so every run sees the same packet.
struct TLcg {
  uint32_t State = 12345;
  // Unsigned overflow wraps modulo 2^32, which is the generator's modulus, so the sequence is the
  // same on every machine.
  uint32_t Next() { return State = State * 1103515245u + 12345u; }
  // Both bounds are included. The lowest bits of such a generator repeat after few steps, so eight
  // are dropped. The first state is 3554416254; shifted it is 13884438, and Range(1, 100000)
  // returns 84439.
  int Range(int lo, int hi) { return lo + int((Next() >> 8) % uint32_t(hi - lo + 1)); }
};

QString ChineseText(TLcg &rng, int len) {
  static const QString pool =
      QStringLiteral("上海北京广州深圳天津重庆成都武汉南京杭州货运物流海运陆运空运整车零担冷链集装箱急招司机回程车");
  QString s;
  s.reserve(len);
  for (int i = 0; i < len; ++i) s += pool[rng.Range(0, int(pool.size()) - 1)];
  return s;
}

// 20 columns shaped like a listing: keys and counters, times, texts, a price.
const QByteArray &ListingPacket() {
  // Built on the first call and kept, so all benchmarks and the memory report work on the same
  // bytes.
  static const QByteArray packet = [] {
    SetAnsiCodePage("GBK");
    TClientDataSet ds;
    ds.AddField("infoId", ftAutoInc);
    ds.AddField("UserId", ftInteger);
    ds.AddField("ForumId", ftInteger);
    ds.AddField("FromAddrId", ftInteger);
    ds.AddField("ToAddrId", ftInteger);
    ds.AddField("Hits", ftInteger);
    ds.AddField("PubTime", ftDateTime);
    ds.AddField("EditTime", ftDateTime);
    ds.AddField("EndDate", ftDate);
    ds.AddField("Title", ftString, 120);
    ds.AddField("FromAddr", ftString, 120);
    ds.AddField("ToAddr", ftString, 120);
    ds.AddField("Goods", ftString, 120);
    ds.AddField("Contact", ftString, 120);
    ds.AddField("Phone", ftString, 120);
    ds.AddField("Company", ftString, 120);
    ds.AddField("Remark", ftString, 120);
    ds.AddField("UserName", ftString, 120);
    ds.AddField("Price", ftFloat);
    ds.AddField("Bargain", ftInteger);
    TLcg rng;
    ds.ReserveRows(kRows);
    const QDateTime base(QDate(2024, 1, 1), QTime(8, 0));
    for (int r = 0; r < kRows; ++r) {
      // Values go in by column position: the key, five integers, two times, a date, nine texts,
      // the price and the flag make 20. A changed AddField order needs the same change here, and a
      // changed order of Range calls changes the packet.
      std::vector<QVariant> v;
      v.reserve(20);
      v.push_back(r + 1);
      for (int i = 0; i < 5; ++i) v.push_back(rng.Range(1, 100000));
      v.push_back(base.addSecs(rng.Range(0, 30000000)));
      v.push_back(base.addSecs(rng.Range(0, 30000000)));
      v.push_back(base.date().addDays(rng.Range(0, 400)));
      // At most 60 characters, which GBK stores in 120 bytes, the size declared for these fields.
      for (int c = 0; c < 9; ++c) v.push_back(ChineseText(rng, rng.Range(10, 60)));
      v.push_back(rng.Range(0, 10000000) / 100.0);
      v.push_back(rng.Range(0, 1));
      ds.AppendRow(std::move(v));
    }
    return ds.SavePacket();
  }();
  return packet;
}

const QByteArray &CompressedPacket() {
  static const QByteArray packed = [] {
    const QByteArray &raw = ListingPacket();
    // compressBound gives the worst-case size for the buffer; compress2 then replaces len with the
    // size really used, and the resize cuts off the rest.
    uLongf len = compressBound(uLong(raw.size()));
    QByteArray out(qsizetype(len), '\0');
    compress2(reinterpret_cast<Bytef *>(out.data()), &len, reinterpret_cast<const Bytef *>(raw.constData()),
              uLong(raw.size()), 9);
    out.resize(qsizetype(len));
    return out;
  }();
  return packed;
}

void BM_DecodeAndLoad(benchmark::State &state) {
  const QByteArray &packet = ListingPacket();
  for (auto _ : state) {
    // A new set for each iteration, so its construction and destruction are part of the measured
    // time.
    TClientDataSet ds;
    ds.LoadFromPacket(packet);
    benchmark::DoNotOptimize(ds.RecordCount());
  }
  state.SetItemsProcessed(state.iterations() * kRows);
  state.SetBytesProcessed(state.iterations() * packet.size());
}
// The median that main reads exists only because of the repetitions.
BENCHMARK(BM_DecodeAndLoad)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_ZlibInflate(benchmark::State &state) {
  const QByteArray &raw = ListingPacket();
  const QByteArray &packed = CompressedPacket();
  QByteArray out(raw.size(), '\0');
  for (auto _ : state) {
    // uncompress reads len as the buffer's capacity and overwrites it with the output size, so it
    // is set again each time.
    uLongf len = uLongf(out.size());
    uncompress(reinterpret_cast<Bytef *>(out.data()), &len, reinterpret_cast<const Bytef *>(packed.constData()),
               uLong(packed.size()));
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kRows);
  // Counts uncompressed bytes, as BM_DecodeAndLoad does, so the two throughputs can be compared.
  state.SetBytesProcessed(state.iterations() * raw.size());
}
BENCHMARK(BM_ZlibInflate)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_Encode(benchmark::State &state) {
  TClientDataSet ds;
  ds.LoadFromPacket(ListingPacket());
  // The set was loaded before the loop, so only the encoding is timed.
  for (auto _ : state) benchmark::DoNotOptimize(ds.SavePacket());
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_Encode)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Keeps the medians so that main can print the ratio.
class TRatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> Medians, CpuMedians;
  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &r : runs)
      if (r.aggregate_name == "median") {
        Medians[r.run_name.function_name] = r.GetAdjustedRealTime();
        CpuMedians[r.run_name.function_name] = r.GetAdjustedCPUTime();
      }
    ConsoleReporter::ReportRuns(runs);
  }
};

void ReportMemory() {
  // Fetched before the first reading so that building the static packet cannot count as memory of
  // the set.
  const QByteArray &packet = ListingPacket();
  malloc_trim(0);
  const size_t before = mallinfo2().uordblks;
  {
    // Allocated with new so that the object itself is included in the heap difference along with
    // its rows.
    auto *ds = new TClientDataSet;
    ds->LoadFromPacket(packet);
    const size_t after = mallinfo2().uordblks;
    std::printf("memory: packet %lld bytes, loaded set %zu bytes, ratio %.2f (%.0f bytes/row)\n",
                static_cast<long long>(packet.size()), after - before, double(after - before) / double(packet.size()),
                double(after - before) / kRows);
    delete ds;
  }
}

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  std::printf("packet: %d rows x 20 columns, %lld bytes, %lld bytes compressed\n", kRows,
              static_cast<long long>(ListingPacket().size()), static_cast<long long>(CompressedPacket().size()));
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // A benchmark left out by a filter has no entry, and operator[] then yields 0; the check below
  // skips the ratios in that case.
  const double decode = reporter.Medians["BM_DecodeAndLoad"];
  const double inflate = reporter.Medians["BM_ZlibInflate"];
  const double decodeCpu = reporter.CpuMedians["BM_DecodeAndLoad"];
  const double inflateCpu = reporter.CpuMedians["BM_ZlibInflate"];
  if (decode > 0 && inflate > 0 && decodeCpu > 0 && inflateCpu > 0) {
    std::printf("decode+load / inflate = %.2f wall, %.2f cpu (goal <= 3)\n", decode / inflate, decodeCpu / inflateCpu);
    // The medians are in milliseconds because the benchmarks set that unit: 50 ms for 10,000 rows
    // gives 200,000 rows per second.
    std::printf("%.0f rows/s decoded (wall), %.0f rows/s (cpu)\n", kRows / (decode / 1000.0),
                kRows / (decodeCpu / 1000.0));
  }
  ReportMemory();
  benchmark::Shutdown();
  return 0;
}
