// Round trips through the query facade TQueryFacade next to raw TCP round
// trips of the same bytes, measured in the same run:
//   no-op    ExeSQl of a statement the server skips (reply: one integer)
//   page     OpenDatasetInfo of a 100-row GetPage on VInfo (reply: code,
//            length and the packed data packet)
// Each is run against VTLServer (end to end) and against a raw peer that
// answers with canned bytes (the client's own cost); the raw socket client
// sends the identical request bytes to that same raw peer.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QtEndian>
#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "RawPeer.h"
#include "ServerApp.h"
#include "platform/core/AppSettings.h"
#include "platform/data/ClientDataSet.h"
#include "protocol/AnsiCodec.h"
#include "protocol/PackStream.h"
#include "remote/QueryFacade.h"

using namespace vtl;
using namespace vtl::remote;
using namespace vtl::bench;

namespace {

const QString kNoop = QStringLiteral("set identity_insert WL_VIP on");
const QString kPage = QStringLiteral(
    "exec GetPage @tblName = 'VInfo',@fldName ='infoId',@doCount = 0,@pageSize=100,@pageindex=1,"
    "@OrderType=1,@strWhere ='Foruminfo1 = 26 and ReceiverUserId = 0',@UserId=2");
constexpr int kLoops = 1000;

// The framed request TQueryFacade writes for a text command.
QByteArray Request(int32_t Icmd, const QString &Isql) {
  const QByteArray text = ToAnsi(Isql);
  const int32_t n = int32_t(text.size());
  return BE(n + 8) + BE(n + 8) + BE(Icmd) + BE(n) + text;
}

// Answers a log-in with 1001, then command 1 with one integer and command 2
// with the canned page reply.
struct TCannedPeer {
  QByteArray PageReply;
  TRawPeer Peer{[this](int c) { Serve(c); }};
  uint16_t Port() const { return Peer.Port(); }

  void Serve(int c) {
    std::vector<char> body;
    char word[8];
    if (!ReadAll(c, word, 4)) return;
    body.resize(size_t(qFromBigEndian<qint32>(word)));
    if (!ReadAll(c, body.data(), body.size()) || !WriteAll(c, BE(1001))) return;
    while (ReadAll(c, word, 8)) {
      body.resize(size_t(qFromBigEndian<qint32>(word)));
      if (!ReadAll(c, body.data(), body.size())) break;
      const int32_t cmd = qFromBigEndian<qint32>(body.data());
      if (cmd != 4 && !WriteAll(c, cmd == 2 ? PageReply : BE(0))) break;
    }
  }
};

struct TWorld {
  TWorld() {
    vtl::server::TAppOptions o;
    o.DbPath = FDir.path() + QStringLiteral("/server.db");
    o.DataBasePort = 0;
    o.Seed = vtl::server::ESeed::Demo;
    FServer = std::make_unique<vtl::server::TServerApp>(o, [](const QString &) {});
    FServer->Start();
    FServer->Server().RunInBackground();
    ServerHelper = Connect(FServer->Server().DataPorts().at(0));
    // The canned page is the server's own reply for the same statement.
    TClientDataSet page;
    ServerHelper->OpenDatasetInfo(&page, kPage);
    QByteArray block = ServerHelper->FDataClient->InfomemStream;
    PackStream(block);
    Peer.PageReply = BE(1) + BE(int32_t(block.size())) + block;
    PageRows = page.RecordCount();
    PeerHelper = Connect(Peer.Port());
  }
  static std::unique_ptr<TQueryFacade> Connect(uint16_t Iport) {
    auto h = std::make_unique<TQueryFacade>(Iport);
    h->ReConnSvr(QStringLiteral("127.0.0.1"), -1, GSettings().ServiceAccount, GSettings().ServicePassword);
    return h;
  }

  QTemporaryDir FDir;
  std::unique_ptr<vtl::server::TServerApp> FServer;
  TCannedPeer Peer;
  std::unique_ptr<TQueryFacade> ServerHelper;
  std::unique_ptr<TQueryFacade> PeerHelper;
  int PageRows = 0;
};

TWorld &World() {
  static TWorld w;
  return w;
}

// A raw socket to the canned peer, logged in outside the timing.
int RawConnection() {
  const int s = ConnectLoopback(World().Peer.Port());
  char answer[4];
  if (s >= 0 && (!WriteAll(s, BE(3) + "a|b") || !ReadAll(s, answer, 4))) return -1;
  return s;
}

void CheckHelper(benchmark::State &state, TQueryFacade &Ihelper) {
  if (!Ihelper.FDataClient->IsLoggedIn()) state.SkipWithError("log-in failed");
}

void BM_HelperNoop_Server(benchmark::State &state) {
  TQueryFacade &h = *World().ServerHelper;
  CheckHelper(state, h);
  for (auto _ : state) h.MyExec(kNoop);
}

void BM_HelperNoop_Peer(benchmark::State &state) {
  TQueryFacade &h = *World().PeerHelper;
  CheckHelper(state, h);
  for (auto _ : state) h.MyExec(kNoop);
}

void BM_RawNoop(benchmark::State &state) {
  const int s = RawConnection();
  const QByteArray req = Request(1, kNoop);
  char reply[4];
  for (auto _ : state) {
    WriteAll(s, req);
    ReadAll(s, reply, 4);
    benchmark::DoNotOptimize(reply);
  }
  ::close(s);
}

void BM_HelperPage_Server(benchmark::State &state) {
  TQueryFacade &h = *World().ServerHelper;
  CheckHelper(state, h);
  TClientDataSet page;
  for (auto _ : state) h.OpenDatasetInfo(&page, kPage);
  state.counters["rows"] = page.RecordCount();
}

void BM_HelperPage_Peer(benchmark::State &state) {
  TQueryFacade &h = *World().PeerHelper;
  CheckHelper(state, h);
  TClientDataSet page;
  for (auto _ : state) h.OpenDatasetInfo(&page, kPage);
  state.counters["rows"] = page.RecordCount();
  state.counters["bytes"] = double(World().Peer.PageReply.size());
}

void BM_RawPage(benchmark::State &state) {
  const int s = RawConnection();
  const QByteArray req = Request(2, kPage);
  std::vector<char> reply(size_t(World().Peer.PageReply.size()));
  for (auto _ : state) {
    WriteAll(s, req);
    ReadAll(s, reply.data(), reply.size());
    benchmark::DoNotOptimize(reply.data());
  }
  ::close(s);
}

// The work a page reply costs without any network: unpack and load.
void BM_DecodePage(benchmark::State &state) {
  const QByteArray reply = World().Peer.PageReply;
  const QByteArray block = reply.mid(8);
  TClientDataSet page;
  for (auto _ : state) {
    QByteArray bytes = block;
    UnpackStream(bytes);
    page.LoadFromPacket(bytes);
  }
  state.counters["rows"] = page.RecordCount();
}

#define VTL_LOOP(fn)                  \
  BENCHMARK(fn)                       \
      ->Iterations(kLoops)            \
      ->Repetitions(5)                \
      ->UseRealTime()                 \
      ->Unit(benchmark::kMicrosecond) \
      ->ReportAggregatesOnly(true)
VTL_LOOP(BM_HelperNoop_Server);
VTL_LOOP(BM_HelperNoop_Peer);
VTL_LOOP(BM_RawNoop);
VTL_LOOP(BM_HelperPage_Server);
VTL_LOOP(BM_HelperPage_Peer);
VTL_LOOP(BM_RawPage);
VTL_LOOP(BM_DecodePage);

}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  World();
  std::printf("page: %d rows, reply %lld bytes\n", World().PageRows, qlonglong(World().Peer.PageReply.size()));
  TMedianReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  std::printf("\n");
  rep.PrintRatio("BM_HelperNoop_Peer", "BM_RawNoop", "(goal <= 2)");
  rep.PrintRatio("BM_HelperNoop_Server", "BM_RawNoop", "(end to end)");
  rep.PrintRatio("BM_HelperPage_Peer", "BM_RawPage", "");
  rep.PrintRatio("BM_HelperPage_Server", "BM_RawPage", "(end to end)");
  double decode = 0, raw = 0, peer = 0;
  if (rep.Median("BM_DecodePage", decode) && rep.Median("BM_RawPage", raw) && rep.Median("BM_HelperPage_Peer", peer) &&
      raw > 0)
    std::printf("%-22s median %9.1f us  vs raw page + unpack and load %9.1f us  ratio %5.2f\n", "BM_HelperPage_Peer",
                peer, raw + decode, peer / (raw + decode));
  benchmark::Shutdown();
  return 0;
}
