// Round trip of one framed request through TSocketClient against a loopback
// peer, next to the same exchange on a raw blocking socket; and packed-block
// throughput next to plain zlib on the same bytes.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zlib.h>

#include <QtEndian>
#include <atomic>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "RawPeer.h"
#include "protocol/PackStream.h"
#include "remote/SocketClient.h"

using namespace vtl::bench;

namespace {

// Answers each request (head L,L then L bytes) with a 4-byte integer.
void ReplyOne(int c) {
  std::vector<char> body;
  char head[8];
  const QByteArray reply = BE(1);
  while (ReadAll(c, head, 8)) {
    // The first length word sizes the body; the second is read but not used. The whole body has to
    // be taken before the reply, or its rest would be read as the next head.
    body.resize(size_t(qFromBigEndian<qint32>(head)));
    if (!ReadAll(c, body.data(), body.size()) || !WriteAll(c, reply)) break;
  }
}

// Started on first use and shared by both round-trip benchmarks, so they face the same answering
// code.
TRawPeer &Peer() {
  static TRawPeer peer(ReplyOne);
  return peer;
}

const QByteArray kSql = "select top 100 * from VInfo where infoId > 1000 order by infoId desc";

// Gives the client empty hooks. Virtual calls made in a constructor or destructor go no further
// than this class, so these empty versions are the ones that run.
class TBenchClient : public vtl::remote::data::TSocketClient {
 public:
  TBenchClient() { OnCreate(); }
  ~TBenchClient() override { OnDestory(); }
  void OnCreate() override {}
  void OnDestory() override {}
};

void BM_FramedRoundTrip(benchmark::State &state) {
  TBenchClient client;
  if (!client.Connto("127.0.0.1", Peer().Port())) {
    state.SkipWithError("connect failed");
    return;
  }
  const int32_t n = int32_t(kSql.size());
  for (auto _ : state) {
    // The announced length covers the request word, the text length and the text, 4 + 4 + 68 = 76
    // bytes; the peer waits for that many before it answers.
    client.SendAsioHead(4 + 4 + n);
    client.SendHead(1);
    client.Writeinteger(n, true);
    client.WriteBuff(kSql.constData(), n);
    benchmark::DoNotOptimize(client.GetHead());
  }
}

void BM_RawRoundTrip(benchmark::State &state) {
  const int s = ConnectLoopback(Peer().Port());
  if (s < 0) {
    state.SkipWithError("connect failed");
    return;
  }
  const int32_t n = int32_t(kSql.size());
  // Built once, outside the timed loop: the length 76 twice, the request word 1, the text length
  // 68, then the text, 84 bytes in all.
  QByteArray req(16, '\0');
  qToBigEndian<qint32>(8 + n, req.data());
  qToBigEndian<qint32>(8 + n, req.data() + 4);
  qToBigEndian<qint32>(1, req.data() + 8);
  qToBigEndian<qint32>(n, req.data() + 12);
  req += kSql;
  char reply[4];
  for (auto _ : state) {
    WriteAll(s, req);
    ReadAll(s, reply, 4);
    benchmark::DoNotOptimize(reply);
  }
  ::close(s);
}

// About 1 MiB of text shaped like a listing export.
const QByteArray &ListingText() {
  static const QByteArray text = [] {
    QByteArray t;
    int i = 0;
    while (t.size() < 1024 * 1024) {
      t += QByteArray::number(100000 + i) + "|海运|上海|宁波|20吨钢材,求车,电话1380000" + QByteArray::number(i % 9973) +
           "|2026-12-" + QByteArray::number(1 + i % 28) + "\r\n";
      ++i;
    }
    // The loop can overshoot by part of a row, so the cut makes the size exactly 1,048,576 bytes
    // and may end in mid-row.
    return t.left(1024 * 1024);
  }();
  return text;
}

void BM_PackStream(benchmark::State &state) {
  for (auto _ : state) {
    // PackStream works on the array in place, so each pass needs a fresh copy, and that copy is
    // part of the measured time.
    QByteArray s = ListingText();
    vtl::PackStream(s);
    benchmark::DoNotOptimize(s.data());
  }
  state.SetBytesProcessed(state.iterations() * ListingText().size());
}

void BM_ZlibCompress2(benchmark::State &state) {
  const QByteArray &src = ListingText();
  std::vector<Bytef> out(compressBound(uLong(src.size())));
  for (auto _ : state) {
    // compress2 takes len as the room available and overwrites it with the packed size, so it is
    // set again on each pass.
    uLongf len = uLongf(out.size());
    compress2(out.data(), &len, reinterpret_cast<const Bytef *>(src.constData()), uLong(src.size()), 9);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * src.size());
}

void BM_UnpackStream(benchmark::State &state) {
  QByteArray packed = ListingText();
  vtl::PackStream(packed);
  for (auto _ : state) {
    QByteArray s = packed;
    vtl::UnpackStream(s);
    benchmark::DoNotOptimize(s.data());
  }
  // Counts unpacked bytes, as the packing benchmarks do, so the rates can be compared.
  state.SetBytesProcessed(state.iterations() * ListingText().size());
}

void BM_ZlibUncompress(benchmark::State &state) {
  const QByteArray &src = ListingText();
  std::vector<Bytef> z(compressBound(uLong(src.size())));
  uLongf zlen = uLongf(z.size());
  compress2(z.data(), &zlen, reinterpret_cast<const Bytef *>(src.constData()), uLong(src.size()), 9);
  std::vector<Bytef> out(size_t(src.size()));
  for (auto _ : state) {
    uLongf len = uLongf(out.size());
    uncompress(out.data(), &len, z.data(), zlen);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * src.size());
}

// Wall time is used because the thread spends part of a round trip waiting for the peer, which CPU
// time would leave out.
BENCHMARK(BM_FramedRoundTrip)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_RawRoundTrip)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_PackStream)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_ZlibCompress2)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_UnpackStream)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_ZlibUncompress)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  TMedianReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  std::printf("\n");
  // The ratios need the finished run's times. Each pair names the wrapped code first and its plain
  // baseline second.
  rep.PrintRatio("BM_FramedRoundTrip", "BM_RawRoundTrip", "(goal <= 2)");
  rep.PrintRatio("BM_PackStream", "BM_ZlibCompress2", "");
  rep.PrintRatio("BM_UnpackStream", "BM_ZlibUncompress", "");
  benchmark::Shutdown();
  return 0;
}
