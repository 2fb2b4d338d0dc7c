// Round trips through the query facade TRmoHelper next to raw TCP round
// trips of the same bytes, measured in the same run:
//   no-op    ExeSQl of a statement the server skips (reply: one integer)
//   page     OpenDatasetInfo of a 100-row GetPage on VInfo (reply: code,
//            length and the packed data packet)
// Each is run against VTLServer (end to end) and against a raw peer that
// answers with canned bytes (the client's own cost); the raw socket client
// sends the identical request bytes to that same raw peer.
#include "ServerApp.h"
#include "platform/core/AnsiCodec.h"
#include "platform/core/AppSettings.h"
#include "platform/data/ClientDataSet.h"
#include "remote/PackStream.h"
#include "remote/RmoHelper.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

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

using namespace vtl;
using namespace vtl::remote;

namespace {

// The helper benchmarks and BM_RawNoop send this same text, so their medians differ by the
// client's or server's work and not by the size of the request.
const QString kNoop = QStringLiteral("set identity_insert WL_VIP on");
const QString kPage = QStringLiteral(
    "exec GetPage @tblName = 'VInfo',@fldName ='infoId',@doCount = 0,@pageSize=100,@pageindex=1,"
    "@OrderType=1,@strWhere ='Foruminfo1 = 26 and ReceiverUserId = 0',@UserId=2");
// Fixed rather than left to the library to choose. With the five repetitions of VTL_LOOP each
// median rests on 5 x 1000 round trips.
constexpr int kLoops = 1000;

// recv may hand over fewer bytes than asked for, so this loops until all n have arrived. A closed
// connection (0) and an error (-1) both give false; n = 0 succeeds without touching the socket.
bool ReadAll(int fd, char* p, size_t n) {
    while (n > 0) {
        const ssize_t r = ::recv(fd, p, n, 0);
        if (r <= 0) return false;
        p += r;
        n -= size_t(r);
    }
    return true;
}

// The counterpart of ReadAll for partial sends. MSG_NOSIGNAL turns a write to a closed connection
// into an error return; without it SIGPIPE would end the whole benchmark.
bool WriteAll(int fd, const char* p, size_t n) {
    while (n > 0) {
        const ssize_t r = ::send(fd, p, n, MSG_NOSIGNAL);
        if (r <= 0) return false;
        p += r;
        n -= size_t(r);
    }
    return true;
}

// Four bytes, most significant first, the form of every number in these frames: BE(1001) is 00 00
// 03 E9.
QByteArray BE(int32_t v) {
    QByteArray b(4, '\0');
    qToBigEndian<qint32>(v, b.data());
    return b;
}

// The framed request TRmoHelper writes for a text command.
QByteArray Request(int32_t Icmd, const QString& Isql) {
    // Converted first because the lengths count encoded bytes, not QString characters.
    const QByteArray text = ToAnsi(Isql);
    const int32_t n = int32_t(text.size());
    // The length stands twice and covers what follows the pair: command, text length and text.
    // kNoop has 29 characters, so with n = 29 both say 37 and the frame is 45 bytes; Serve reads 8
    // of them, then 37.
    return BE(n + 8) + BE(n + 8) + BE(Icmd) + BE(n) + text;
}

// Answers a log-in with 1001, then command 1 with one integer and command 2
// with the canned page reply.
class TCannedPeer {
public:
    TCannedPeer() {
        FListen = ::socket(AF_INET, SOCK_STREAM, 0);
        // Zeroed, so the port stays 0 and the kernel picks a free one; getsockname below tells
        // which.
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(FListen, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        ::listen(FListen, 8);
        socklen_t len = sizeof sa;
        ::getsockname(FListen, reinterpret_cast<sockaddr*>(&sa), &len);
        FPort = ntohs(sa.sin_port);
        // Started last, since Run uses FListen. Clients that connect before the first accept wait
        // in the listen backlog.
        FThread = std::thread([this] { Run(); });
    }
    // The shutdown makes the blocked accept fail, which ends Run and lets the join return. The
    // descriptor is closed only after that, so the thread cannot call accept on a number already
    // given to something else.
    ~TCannedPeer() {
        ::shutdown(FListen, SHUT_RDWR);
        FThread.join();
        ::close(FListen);
    }
    uint16_t Port() const { return FPort; }
    // Must be set before a client sends command 2, because Serve reads it from its own thread
    // without a lock.
    QByteArray PageReply;

private:
    void Run() {
        for (;;) {
            const int c = ::accept(FListen, nullptr, nullptr);
            if (c < 0) return;
            std::thread([this, c] { Serve(c); }).detach();
        }
    }
    // Serves one connection on its own thread until the client closes it or a transfer fails. The
    // log-in frame has a single length in front, later requests have two, hence the reads of 4 and
    // then 8 bytes.
    void Serve(int c) {
        int one = 1;
        ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        std::vector<char> body;
        char word[8];
        if (ReadAll(c, word, 4)) {
            // The log-in body is read to clear the stream but not looked at, so any account is
            // accepted.
            body.resize(size_t(qFromBigEndian<qint32>(word)));
            if (ReadAll(c, body.data(), body.size())) {
                const QByteArray ok = BE(1001);
                WriteAll(c, ok.constData(), 4);
                while (ReadAll(c, word, 8)) {
                    // Only the first of the two equal lengths is used.
                    body.resize(size_t(qFromBigEndian<qint32>(word)));
                    if (!ReadAll(c, body.data(), body.size())) break;
                    const int32_t cmd = qFromBigEndian<qint32>(body.data());
                    const QByteArray reply = cmd == 2 ? PageReply : BE(0);
                    // Command 4 is consumed without a reply, and the loop goes on to the next
                    // request.
                    if (cmd != 4 && !WriteAll(c, reply.constData(), size_t(reply.size()))) break;
                }
            }
        }
        ::close(c);
    }
    int FListen;
    uint16_t FPort;
    std::thread FThread;
};

// Members are destroyed in reverse order: the helpers go before the peer and the server they are
// connected to, and the folder with the database goes last.
struct TWorld {
    TWorld() {
        vtl::server::TAppOptions o;
        o.DbPath = FDir.path() + QStringLiteral("/server.db");
        o.DataBasePort = 0;
        o.Seed = vtl::server::ESeed::Demo;
        FServer = std::make_unique<vtl::server::TServerApp>(o, [](const QString&) {});
        FServer->Start();
        FServer->Server().RunInBackground();
        // DataBasePort was 0, so the port in use has to be asked from the running server.
        ServerHelper = Connect(FServer->Server().DataPorts().at(0));
        // The canned page is the server's own reply for the same statement.
        TClientDataSet page;
        ServerHelper->OpenDatasetInfo(&page, kPage);
        // A copy, because PackStream changes its argument in place and the helper's own stream
        // should stay as it is.
        QByteArray block = ServerHelper->FRmoClient->InfomemStream;
        PackStream(block);
        // Reply code 1, the packed length, then the block; BM_DecodePage skips these first 8 bytes
        // again.
        Peer.PageReply = BE(1) + BE(int32_t(block.size())) + block;
        PageRows = page.RecordCount();
        PeerHelper = Connect(Peer.Port());
    }
    // A refused log-in is not reported here; CheckHelper looks for it before each helper
    // benchmark.
    static std::unique_ptr<TRmoHelper> Connect(uint16_t Iport) {
        auto h = std::make_unique<TRmoHelper>(Iport);
        h->ReConnSvr(QStringLiteral("127.0.0.1"), -1, GSettings().ServiceAccount, GSettings().ServicePassword);
        return h;
    }

    QTemporaryDir FDir;
    std::unique_ptr<vtl::server::TServerApp> FServer;
    TCannedPeer Peer;
    std::unique_ptr<TRmoHelper> ServerHelper;
    std::unique_ptr<TRmoHelper> PeerHelper;
    int PageRows = 0;
};

// Built on the first call. main makes that call before any benchmark runs, which keeps the start
// of the server and the log-ins out of the timings.
TWorld& World() {
    static TWorld w;
    return w;
}

// A raw socket to the canned peer, logged in outside the timing.
int RawConnection() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sa.sin_port = htons(World().Peer.Port());
    if (::connect(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) return -1;
    int one = 1;
    ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // Length 3 and three bytes of body, which is enough for a peer that does not check the
    // account.
    const QByteArray login = BE(3) + "a|b";
    char answer[4];
    WriteAll(s, login.constData(), size_t(login.size()));
    // The answer is taken off the stream here, otherwise the first timed read would receive it in
    // place of its reply.
    ReadAll(s, answer, 4);
    return s;
}

// After SkipWithError the timing loop of the caller runs no iterations, and the run is reported as
// an error.
void CheckHelper(benchmark::State& state, TRmoHelper& Ihelper) {
    if (!Ihelper.FRmoClient->IsLoggedIn()) state.SkipWithError("log-in failed");
}

void BM_HelperNoop_Server(benchmark::State& state) {
    TRmoHelper& h = *World().ServerHelper;
    CheckHelper(state, h);
    for (auto _ : state) h.MyExec(kNoop);
}

void BM_HelperNoop_Peer(benchmark::State& state) {
    TRmoHelper& h = *World().PeerHelper;
    CheckHelper(state, h);
    for (auto _ : state) h.MyExec(kNoop);
}

void BM_RawNoop(benchmark::State& state) {
    const int s = RawConnection();
    // Built once outside the loop, so that only the transfer is timed.
    const QByteArray req = Request(1, kNoop);
    char reply[4];
    for (auto _ : state) {
        WriteAll(s, req.constData(), size_t(req.size()));
        ReadAll(s, reply, 4);
        benchmark::DoNotOptimize(reply);
    }
    ::close(s);
}

void BM_HelperPage_Server(benchmark::State& state) {
    TRmoHelper& h = *World().ServerHelper;
    CheckHelper(state, h);
    TClientDataSet page;
    for (auto _ : state) h.OpenDatasetInfo(&page, kPage);
    state.counters["rows"] = page.RecordCount();
}

void BM_HelperPage_Peer(benchmark::State& state) {
    TRmoHelper& h = *World().PeerHelper;
    CheckHelper(state, h);
    TClientDataSet page;
    for (auto _ : state) h.OpenDatasetInfo(&page, kPage);
    state.counters["rows"] = page.RecordCount();
    state.counters["bytes"] = double(World().Peer.PageReply.size());
}

void BM_RawPage(benchmark::State& state) {
    const int s = RawConnection();
    const QByteArray req = Request(2, kPage);
    // The raw client knows the reply's size beforehand and reads it in one go, without looking at
    // the code or length. That makes it the lower bound for the helper.
    std::vector<char> reply(size_t(World().Peer.PageReply.size()));
    for (auto _ : state) {
        WriteAll(s, req.constData(), size_t(req.size()));
        ReadAll(s, reply.data(), reply.size());
        benchmark::DoNotOptimize(reply.data());
    }
    ::close(s);
}

// The work a page reply costs without any network: unpack and load.
void BM_DecodePage(benchmark::State& state) {
    const QByteArray reply = World().Peer.PageReply;
    const QByteArray block = reply.mid(8);
    TClientDataSet page;
    for (auto _ : state) {
        // A fresh copy each round, since UnpackStream works in place and would otherwise be given
        // unpacked data the second time.
        QByteArray bytes = block;
        UnpackStream(bytes);
        page.LoadFromPacket(bytes);
    }
    state.counters["rows"] = page.RecordCount();
}

// Wall time is used because most of a round trip is spent waiting for other threads, which this
// thread's CPU time would not show.
#define VTL_LOOP(fn) \
    BENCHMARK(fn)->Iterations(kLoops)->Repetitions(5)->UseRealTime()->Unit(benchmark::kMicrosecond)->ReportAggregatesOnly(true)
VTL_LOOP(BM_HelperNoop_Server);
VTL_LOOP(BM_HelperNoop_Peer);
VTL_LOOP(BM_RawNoop);
VTL_LOOP(BM_HelperPage_Server);
VTL_LOOP(BM_HelperPage_Peer);
VTL_LOOP(BM_RawPage);
VTL_LOOP(BM_DecodePage);

// Console output plus the medians, for the ratios printed at the end.
class TMedianReporter : public benchmark::ConsoleReporter {
public:
    // Picks the median rows out of the aggregates and passes everything on to the console. The
    // bare function name is the key, because the full run name also carries the iteration and
    // timing settings.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.aggregate_name == "median") medians[r.run_name.function_name] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> medians;
};

// Prints nothing when either median is absent, as when a benchmark was filtered out or failed.
// Medians of 30 us and 15 us give the ratio 2.00.
void PrintRatio(const TMedianReporter& rep, const char* ours, const char* base, const char* goal) {
    const auto a = rep.medians.find(ours);
    const auto b = rep.medians.find(base);
    if (a == rep.medians.end() || b == rep.medians.end() || b->second <= 0) return;
    std::printf("%-22s median %9.1f us  vs %-12s median %9.1f us  ratio %5.2f %s\n", ours, a->second, base,
                b->second, a->second / b->second, goal);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    World();
    std::printf("page: %d rows, reply %lld bytes\n", World().PageRows, qlonglong(World().Peer.PageReply.size()));
    TMedianReporter rep;
    benchmark::RunSpecifiedBenchmarks(&rep);
    std::printf("\n");
    PrintRatio(rep, "BM_HelperNoop_Peer", "BM_RawNoop", "(goal <= 2)");
    PrintRatio(rep, "BM_HelperNoop_Server", "BM_RawNoop", "(end to end)");
    PrintRatio(rep, "BM_HelperPage_Peer", "BM_RawPage", "");
    PrintRatio(rep, "BM_HelperPage_Server", "BM_RawPage", "(end to end)");
    const auto decode = rep.medians.find("BM_DecodePage");
    const auto raw = rep.medians.find("BM_RawPage");
    const auto peer = rep.medians.find("BM_HelperPage_Peer");
    // Compares the helper with the sum of its unavoidable parts. For a peer median of 300 us, raw
    // 100 and decode 150, the ratio is 300 / 250 = 1.20.
    if (decode != rep.medians.end() && raw != rep.medians.end() && peer != rep.medians.end() && raw->second > 0)
        std::printf("%-22s median %9.1f us  vs raw page + unpack and load %9.1f us  ratio %5.2f\n", "BM_HelperPage_Peer",
                    peer->second, raw->second + decode->second, peer->second / (raw->second + decode->second));
    benchmark::Shutdown();
    return 0;
}
