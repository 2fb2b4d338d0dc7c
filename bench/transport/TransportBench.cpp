// Round trip of one framed request through TSocketClient against a loopback
// peer, next to the same exchange on a raw blocking socket; and packed-block
// throughput next to plain zlib on the same bytes.
#include "remote/PackStream.h"
#include "remote/SocketClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <benchmark/benchmark.h>

#include <QtEndian>

#include <atomic>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

bool ReadAll(int fd, char* p, size_t n) {
    while (n > 0) {
        ssize_t r = ::recv(fd, p, n, 0);
        if (r <= 0) return false;
        p += r;
        n -= size_t(r);
    }
    return true;
}

bool WriteAll(int fd, const char* p, size_t n) {
    while (n > 0) {
        ssize_t r = ::send(fd, p, n, MSG_NOSIGNAL);
        if (r <= 0) return false;
        p += r;
        n -= size_t(r);
    }
    return true;
}

// Answers each request (head L,L then L bytes) with a 4-byte integer.
class TReplyPeer {
public:
    TReplyPeer() {
        FListen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(FListen, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        ::listen(FListen, 8);
        socklen_t len = sizeof sa;
        ::getsockname(FListen, reinterpret_cast<sockaddr*>(&sa), &len);
        FPort = ntohs(sa.sin_port);
        FThread = std::thread([this] { Run(); });
    }
    ~TReplyPeer() {
        ::shutdown(FListen, SHUT_RDWR);
        FThread.join();
        ::close(FListen);
    }
    uint16_t Port() const { return FPort; }

private:
    void Run() {
        for (;;) {
            int c = ::accept(FListen, nullptr, nullptr);
            if (c < 0) return;
            std::thread([c] {
                int one = 1;
                ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                std::vector<char> body;
                char head[8];
                while (ReadAll(c, head, 8)) {
                    const int32_t L = qFromBigEndian<qint32>(head);
                    body.resize(size_t(L));
                    if (!ReadAll(c, body.data(), body.size())) break;
                    char reply[4];
                    qToBigEndian<qint32>(1, reply);
                    if (!WriteAll(c, reply, 4)) break;
                }
                ::close(c);
            }).detach();
        }
    }
    int FListen;
    uint16_t FPort;
    std::thread FThread;
};

TReplyPeer& Peer() {
    static TReplyPeer peer;
    return peer;
}

const QByteArray kSql = "select top 100 * from VInfo where infoId > 1000 order by infoId desc";

class TBenchClient : public vtl::remote::data::TSocketClient {
public:
    TBenchClient() { OnCreate(); }
    ~TBenchClient() override { OnDestory(); }
    void OnCreate() override {}
    void OnDestory() override {}
};

void BM_FramedRoundTrip(benchmark::State& state) {
    TBenchClient client;
    if (!client.Connto("127.0.0.1", Peer().Port())) {
        state.SkipWithError("connect failed");
        return;
    }
    const int32_t n = int32_t(kSql.size());
    for (auto _ : state) {
        client.SendAsioHead(4 + 4 + n);
        client.SendHead(1);
        client.Writeinteger(n, true);
        client.WriteBuff(kSql.constData(), n);
        benchmark::DoNotOptimize(client.GetHead());
    }
}

void BM_RawRoundTrip(benchmark::State& state) {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sa.sin_port = htons(Peer().Port());
    if (::connect(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        state.SkipWithError("connect failed");
        return;
    }
    int one = 1;
    ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    const int32_t n = int32_t(kSql.size());
    QByteArray req(16, '\0');
    qToBigEndian<qint32>(8 + n, req.data());
    qToBigEndian<qint32>(8 + n, req.data() + 4);
    qToBigEndian<qint32>(1, req.data() + 8);
    qToBigEndian<qint32>(n, req.data() + 12);
    req += kSql;
    char reply[4];
    for (auto _ : state) {
        WriteAll(s, req.constData(), size_t(req.size()));
        ReadAll(s, reply, 4);
        benchmark::DoNotOptimize(reply);
    }
    ::close(s);
}

// About 1 MiB of text shaped like a listing export.
const QByteArray& ListingText() {
    static const QByteArray text = [] {
        QByteArray t;
        int i = 0;
        while (t.size() < 1024 * 1024) {
            t += QByteArray::number(100000 + i) + "|海运|上海|宁波|20吨钢材,求车,电话1380000" +
                 QByteArray::number(i % 9973) + "|2026-12-" + QByteArray::number(1 + i % 28) + "\r\n";
            ++i;
        }
        return t.left(1024 * 1024);
    }();
    return text;
}

void BM_PackStream(benchmark::State& state) {
    for (auto _ : state) {
        QByteArray s = ListingText();
        vtl::PackStream(s);
        benchmark::DoNotOptimize(s.data());
    }
    state.SetBytesProcessed(state.iterations() * ListingText().size());
}

void BM_ZlibCompress2(benchmark::State& state) {
    const QByteArray& src = ListingText();
    std::vector<Bytef> out(compressBound(uLong(src.size())));
    for (auto _ : state) {
        uLongf len = uLongf(out.size());
        compress2(out.data(), &len, reinterpret_cast<const Bytef*>(src.constData()), uLong(src.size()), 9);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * src.size());
}

void BM_UnpackStream(benchmark::State& state) {
    QByteArray packed = ListingText();
    vtl::PackStream(packed);
    for (auto _ : state) {
        QByteArray s = packed;
        vtl::UnpackStream(s);
        benchmark::DoNotOptimize(s.data());
    }
    state.SetBytesProcessed(state.iterations() * ListingText().size());
}

void BM_ZlibUncompress(benchmark::State& state) {
    const QByteArray& src = ListingText();
    std::vector<Bytef> z(compressBound(uLong(src.size())));
    uLongf zlen = uLongf(z.size());
    compress2(z.data(), &zlen, reinterpret_cast<const Bytef*>(src.constData()), uLong(src.size()), 9);
    std::vector<Bytef> out(size_t(src.size()));
    for (auto _ : state) {
        uLongf len = uLongf(out.size());
        uncompress(out.data(), &len, z.data(), zlen);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * src.size());
}

BENCHMARK(BM_FramedRoundTrip)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_RawRoundTrip)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_PackStream)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_ZlibCompress2)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_UnpackStream)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_ZlibUncompress)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);

// Console output plus the medians, so the ratios can be printed at the end.
class TMedianReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.aggregate_name == "median") medians[r.run_name.function_name] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> medians;
};

void PrintRatio(const TMedianReporter& rep, const char* ours, const char* base, const char* goal) {
    auto a = rep.medians.find(ours);
    auto b = rep.medians.find(base);
    if (a == rep.medians.end() || b == rep.medians.end() || b->second <= 0) return;
    std::printf("%-20s median %10.2f  vs %-18s median %10.2f  ratio %.2f %s\n", ours, a->second, base, b->second,
                a->second / b->second, goal);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    TMedianReporter rep;
    benchmark::RunSpecifiedBenchmarks(&rep);
    std::printf("\n");
    PrintRatio(rep, "BM_FramedRoundTrip", "BM_RawRoundTrip", "(goal <= 2)");
    PrintRatio(rep, "BM_PackStream", "BM_ZlibCompress2", "");
    PrintRatio(rep, "BM_UnpackStream", "BM_ZlibUncompress", "");
    benchmark::Shutdown();
    return 0;
}
