// Chat server figures.
//  RelayLatency: SaySome by one member until the other member's reader has
//    the record, median and 99th percentile, against a raw TCP ping-pong of
//    the same size measured in the same run.
//  FanIn: 500 members send 20 messages each to one member; time until all
//    10,000 records were read, messages per second, the server's RSS.
//  IdleConnections: the server's RSS with 2,000 idle logged-in connections.
//  NodeRelayLatency: the same as RelayLatency between members on two chat
//    nodes of one PostgreSQL database (a database of its own made from
//    VTL_PG_CONNINFO: run under scripts/with_pg.sh), against the relay
//    between two members of one node, measured in the same run.
// The server of FanIn and IdleConnections runs in a child process (this
// program started with --serve) so that its memory is measured alone.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <algorithm>
#include <asio.hpp>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <map>
#include <thread>
#include <vector>

#include "chat/ChatServer.h"
#include "db/ServerDb.h"
#include "platform/core/AppSettings.h"
#include "platform/core/Utils.h"
#include "proc/MemberLogIn.h"
#include "protocol/AnsiCodec.h"
#include "remote/ChatClient.h"
#include "remote/ChatRecord.h"

#ifdef VTL_HAVE_PG
#include <QUuid>

#include "chat/PgChatNodes.h"
#include "chat/PgChatStore.h"
#include "db/pg/PgConnection.h"
#include "db/pg/PgSchema.h"
#include "proc/PgProcedures.h"
#endif

using Clock = std::chrono::steady_clock;
using vtl::remote::TChatClient;

namespace {

// Member i of a benchmark has the id kFirstMember + i; SeedMembers and the log-ins both rely on
// this numbering.
constexpr int kFirstMember = 100000;

// The session keys the members' data log-ins would have made; the chat
// log-in presents them.
std::map<int, QString> GKeys;
// Looking up a member without a key adds an empty entry to GKeys, so the size of the map does not
// tell how many keys were issued.
QString Key(int Imember) { return GKeys[Imember]; }

// Inserts members 100000 to 100000 + Icount - 1 inside one InTransaction call, then issues their
// keys on the same connection. The keys come second because they belong to members whose rows must
// already exist. They are kept in this process's GKeys, where Key finds them.
void SeedMembers(vtl::server::TServerDb &Idb, int Icount) {
  auto conn = Idb.Acquire();
  vtl::server::InTransaction(*conn, [&] {
    for (int i = 0; i < Icount; ++i)
      conn->Exec(QStringLiteral("INSERT INTO WL_UserInfo(UserId, UserName) VALUES (?, ?)"),
                 {QVariant(kFirstMember + i), QStringLiteral("bench%1").arg(i)});
  });
  for (int i = 0; i < Icount; ++i) GKeys[kFirstMember + i] = vtl::server::IssueSessionKey(*conn, kFirstMember + i);
}

// Builds the log-in as raw bytes for IdleConnections, which uses plain sockets instead of
// TChatClient. The big-endian prefix counts the line without itself: a line of 39 bytes gets 00 00
// 00 27 and the result is 43 bytes long.
QByteArray LoginRequest(int Imember) {
  const QByteArray line =
      QByteArray::number(Imember) + "|" + vtl::ToAnsi(vtl::ScrambleHex(Key(Imember), vtl::GSettings().ChatScrambleKey));
  QByteArray out(4, '\0');
  qToBigEndian<qint32>(int32_t(line.size()), out.data());
  return out + line;
}

// Sorts its own copy, so the caller's samples keep their order, and picks one sample without
// interpolating. With 2,000 samples, p = 0.5 reads index 1000 and p = 0.99 reads index 1980; the
// min keeps p = 1 on the last element. v must hold at least one sample, since size() - 1 would
// wrap around on an empty vector.
double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

// Polls for up to ten seconds and returns nullopt when the time is up. A failed ReadChatRecord is
// not final: the loop tries again until the deadline. It yields rather than sleeps because a
// sleep's wake-up delay would be counted in the latencies measured around this call.
std::optional<vtl::remote::TChatRecord> WaitRecord(TChatClient &Iclient) {
  const auto end = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < end) {
    if (Iclient.ReceiveLength() > 4)
      if (auto rec = vtl::remote::ReadChatRecord(Iclient)) return rec;
    std::this_thread::yield();
  }
  return std::nullopt;
}

// A blocking echo peer for the raw round trip.
std::vector<double> RawPingPong(int Irounds, int Ibytes) {
  asio::io_context io;
  // Port 0 lets the system choose a free port. The acceptor is already listening when the thread
  // starts, so the connect below succeeds even if the echo thread has not reached accept yet.
  asio::ip::tcp::acceptor acc(io, {asio::ip::make_address("127.0.0.1"), 0});
  std::thread echo([&] {
    asio::ip::tcp::socket s(io);
    acc.accept(s);
    // Both ends switch off Nagle's algorithm; otherwise small writes could be held back and the
    // baseline would show that delay instead of the round trip.
    s.set_option(asio::ip::tcp::no_delay(true));
    std::vector<char> buf(static_cast<size_t>(Ibytes), 0);
    asio::error_code ec;
    // The echo side runs the same number of rounds as the client loop, so it ends by itself and
    // the join below returns.
    for (int i = 0; i < Irounds; ++i) {
      asio::read(s, asio::buffer(buf), ec);
      asio::write(s, asio::buffer(buf), ec);
      if (ec) return;
    }
  });
  asio::ip::tcp::socket c(io);
  c.connect(acc.local_endpoint());
  c.set_option(asio::ip::tcp::no_delay(true));
  std::vector<char> buf(size_t(Ibytes), 'x');
  std::vector<double> us;
  for (int i = 0; i < Irounds; ++i) {
    const auto t0 = Clock::now();
    asio::write(c, asio::buffer(buf));
    asio::read(c, asio::buffer(buf));
    us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
  }
  echo.join();
  return us;
}

// Runs server and both clients in this process. Each iteration sends one message and waits for it
// before sending the next, so messages do not queue behind each other and a sample is the time of
// a single relay.
void RelayLatency(benchmark::State &state) {
  QTemporaryDir dir;
  vtl::server::TServerDb db(dir.filePath(QStringLiteral("bench.db")), vtl::server::ESeed::Empty);
  SeedMembers(db, 2);
  vtl::server::chat::TChatOptions o;
  // The real port is known only after Start, so the clients ask server.Port() for it.
  o.Port = 0;
  vtl::server::chat::TChatServer server(db, o);
  server.Start();
  TChatClient ann, bob;
  if (!ann.ConnToSvr(QStringLiteral("127.0.0.1"), server.Port(), QString::number(kFirstMember), Key(kFirstMember)) ||
      !bob.ConnToSvr(QStringLiteral("127.0.0.1"), server.Port(), QString::number(kFirstMember + 1),
                     Key(kFirstMember + 1))) {
    state.SkipWithError("log-in failed");
    return;
  }
  const QString to = QString::number(kFirstMember + 1);
  const QString content = QStringLiteral("ping message of the benchmark");
  std::vector<double> us;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    ann.SaySome(to, content);
    auto rec = WaitRecord(bob);
    // The clock is read before the record is checked, which keeps the check out of the sample.
    us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    if (!rec || rec->Kind != vtl::remote::EChatRecordKind::Message) {
      state.SkipWithError("record missing");
      break;
    }
  }
  // The same-size round trip over plain TCP, measured now on this machine.
  const std::vector<double> raw = RawPingPong(int(us.size()), 60);
  state.counters["relay_median_us"] = Percentile(us, 0.5);
  state.counters["relay_p99_us"] = Percentile(us, 0.99);
  state.counters["raw_median_us"] = Percentile(raw, 0.5);
  state.counters["raw_p99_us"] = Percentile(raw, 0.99);
  // Relates the relay to the machine's own TCP speed: a median of 90 us against a raw 30 us gives
  // 3, a figure that compares better between machines than the microseconds do.
  state.counters["median_ratio"] = Percentile(us, 0.5) / Percentile(raw, 0.5);
  ann.DisConn();
  bob.DisConn();
  server.Stop();
}
// The relay works on other threads while this one waits, so wall time is reported instead of this
// thread's CPU time. With 2,000 samples the 99th percentile has 19 samples above it.
BENCHMARK(RelayLatency)->Iterations(2000)->Unit(benchmark::kMicrosecond)->UseRealTime();

#ifdef VTL_HAVE_PG

// Starts one chat node with its own store and node link. Nodes given the same Iconninfo share a
// database, and Iname tells them apart. The caller owns the running server and stops it.
std::unique_ptr<vtl::server::chat::TChatServer> PgNode(const QString &Iconninfo, const QString &Iname) {
  vtl::server::chat::TChatOptions o;
  o.Port = 0;
  auto store = std::make_unique<vtl::server::chat::TPgChatStore>(Iconninfo, Iname);
  // The node link is built from *store, so this must come before the move below, which empties the
  // pointer. The store object itself stays at its address when its ownership passes to the server.
  auto nodes = std::make_unique<vtl::server::chat::TPgChatNodes>(*store, Iconninfo);
  auto server = std::make_unique<vtl::server::chat::TChatServer>(std::move(store), std::move(nodes), o);
  server->Start();
  return server;
}

// Microseconds from SaySome by Ifrom until Ito's reader has the record, per
// round; empty when a record did not come.
std::vector<double> RelayRounds(TChatClient &Ifrom, TChatClient &Ito, int Imember, int Irounds) {
  std::vector<double> us;
  for (int i = 0; i < Irounds; ++i) {
    const auto t0 = Clock::now();
    Ifrom.SaySome(QString::number(Imember), QStringLiteral("ping message of the benchmark"));
    auto rec = WaitRecord(Ito);
    // A missing or different record discards the earlier rounds too, so a caller gets either
    // Irounds samples or none. Imember must be the member logged in on Ito, or the wait runs into
    // its timeout.
    if (!rec || rec->Kind != vtl::remote::EChatRecordKind::Message) return {};
    us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
  }
  return us;
}

// Creates a database, starts nodes a and b on it, and logs ann and cid in on a and bob on b. The
// timed loop measures ann to bob across the nodes; ann to cid on one node is measured afterwards.
// Failures after the log-ins fall through to the clean-up instead of returning, so the database is
// still dropped.
void NodeRelayLatency(benchmark::State &state) {
  const QString conninfo = QString::fromUtf8(qgetenv("VTL_PG_CONNINFO"));
  if (conninfo.isEmpty()) {
    state.SkipWithError("VTL_PG_CONNINFO is not set: run through scripts/with_pg.sh");
    return;
  }
  vtl::server::TPgConnection admin;
  admin.Open(conninfo);
  // Twelve hex digits of a random UUID keep simultaneous runs apart. The name consists of
  // lower-case letters, digits and underscores, so it can stand unquoted in the SQL below.
  const QString name = QStringLiteral("vtl_bench_") + QUuid::createUuid().toString(QUuid::Id128).left(12);
  admin.ExecScript(QStringLiteral("CREATE DATABASE ") + name);
  // In a libpq keyword string a later dbname overrides an earlier one. The variable must therefore
  // hold keyword=value pairs; the appended text would not fit a URI.
  const QString db = conninfo + QStringLiteral(" dbname=") + name;
  {
    // The inner block destroys this connection, the clients and both nodes before the database is
    // dropped.
    vtl::server::TPgConnection conn;
    conn.Open(db);
    vtl::server::CreatePgSchema(conn, vtl::server::ESeed::Empty);
    for (int i = 0; i < 3; ++i) {
      conn.Query(QStringLiteral("INSERT INTO WL_UserInfo(UserId, UserName) VALUES ($1, $2)"),
                 {QString::number(kFirstMember + i), QStringLiteral("bench%1").arg(i)});
      GKeys[kFirstMember + i] = vtl::server::IssuePgSessionKey(conn, kFirstMember + i);
    }
    auto a = PgNode(db, QStringLiteral("a"));
    auto b = PgNode(db, QStringLiteral("b"));
    TChatClient ann, bob, cid;
    const auto in_ = [&](TChatClient &Ic, int Iport, int Imember) {
      return Ic.ConnToSvr(QStringLiteral("127.0.0.1"), Iport, QString::number(Imember), Key(Imember));
    };
    const bool in = in_(ann, a->Port(), kFirstMember) && in_(bob, b->Port(), kFirstMember + 1) &&
                    in_(cid, a->Port(), kFirstMember + 2);
    // Only two members log in on a, so its count reaches 3 when bob, who is on b, is included. The
    // wait lasts at most about 10 seconds (1,000 times 10 ms) and then the run goes on with
    // whatever count there is.
    for (int i = 0; in && i < 1000 && a->OnlineCount() < 3; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::vector<double> cross, same;
    if (!in) {
      state.SkipWithError("log-in failed");
    } else {
      for (auto _ : state) {
        const std::vector<double> one = RelayRounds(ann, bob, kFirstMember + 1, 1);
        if (one.empty()) {
          state.SkipWithError("record missing");
          break;
        }
        cross.push_back(one.front());
      }
      // Uses as many rounds as the cross-node series so that both percentiles rest on equally many
      // samples. It runs after the state loop and so stays out of the benchmark's own time. With
      // no cross samples it does zero rounds.
      same = RelayRounds(ann, cid, kFirstMember + 2, int(cross.size()));
    }
    // Percentile needs samples, so a failed series leaves the counters out.
    if (!cross.empty() && !same.empty()) {
      state.counters["cross_median_us"] = Percentile(cross, 0.5);
      state.counters["cross_p99_us"] = Percentile(cross, 0.99);
      state.counters["same_median_us"] = Percentile(same, 0.5);
      state.counters["same_p99_us"] = Percentile(same, 0.99);
    }
    ann.DisConn();
    bob.DisConn();
    cid.DisConn();
    a->Stop();
    b->Stop();
  }
  // PostgreSQL cannot drop the database a session is connected to, hence the separate admin
  // connection. FORCE ends sessions that are still open there, which would otherwise make the drop
  // fail.
  admin.ExecScript(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name));
}
BENCHMARK(NodeRelayLatency)->Iterations(500)->Unit(benchmark::kMicrosecond)->UseRealTime();

#endif

// The server child: prints its port and its pid, serves until stdin closes.
int Serve(const QString &Idb, int Imembers) {
  // Members are seeded and the server is started before the port is printed, so the parent can
  // take that line as the sign that it may connect.
  vtl::server::TServerDb db(Idb, vtl::server::ESeed::Empty);
  SeedMembers(db, Imembers);
  vtl::server::chat::TChatOptions o;
  o.Port = 0;
  vtl::server::chat::TChatServer server(db, o);
  server.Start();
  std::printf("%d\n", int(server.Port()));
  // Stdout is a pipe here and therefore block-buffered; without the flush the line would stay in
  // this process while the parent waits for it.
  std::fflush(stdout);
  char c;
  // Input bytes are discarded. The read blocks until the parent closes the pipe or exits, which
  // ends the loop and lets the server stop in order.
  while (std::fread(&c, 1, 1, stdin) == 1) {
  }
  server.Stop();
  return 0;
}

// Owns one server process for the length of a benchmark. The constructor starts this executable
// again with --serve and blocks until the child reports its port; the destructor closes the
// child's stdin, which ends Serve. A QCoreApplication must exist, since the program path comes
// from it.
class TServerChild {
 public:
  explicit TServerChild(int Imembers) {
    FProc.setProgram(QCoreApplication::applicationFilePath());
    FProc.setArguments({QStringLiteral("--serve"), FDir.filePath(QStringLiteral("fan.db")), QString::number(Imembers)});
    // Only stderr is forwarded; stdout stays readable here because the port arrives on it.
    FProc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    FProc.start();
    FProc.waitForStarted();
    FProc.waitForReadyRead(60000);
    // If nothing arrived within the 60 seconds, the empty line converts to 0, which callers test
    // with Port() <= 0.
    FPort = FProc.readLine().trimmed().toInt();
  }
  ~TServerChild() {
    FProc.closeWriteChannel();
    // Waiting matters because the child's database lies in FDir, which is deleted right after. A
    // child that takes longer than 20 seconds is killed.
    if (!FProc.waitForFinished(20000)) FProc.kill();
  }
  int Port() const { return FPort; }
  // Reads the child's resident memory from Linux's /proc, where it is given in kB: "VmRSS: 51200
  // kB" becomes 50.0. Returns -1 when the file or the entry is missing, for instance after the
  // child has ended.
  double RssMiB() const {
    QFile f(QStringLiteral("/proc/%1/status").arg(FProc.processId()));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
      if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
  }

 private:
  // Declared before FProc so that it is destroyed after it: the directory must outlast the process
  // that uses it.
  QTemporaryDir FDir;
  QProcess FProc;
  int FPort = 0;
};

void FanIn(benchmark::State &state) {
  constexpr int kSenders = 500, kEach = 20;
  // Member 0 is the receiver and members 1 to 500 send, hence one more than kSenders.
  TServerChild child(kSenders + 1);
  if (child.Port() <= 0) return state.SkipWithError("server child did not start");
  // The child's SeedMembers stores its keys in the child's own GKeys, so the clients here log in
  // with the service password instead.
  const QString pw = vtl::GSettings().ServicePassword;
  const double rssStart = child.RssMiB();
  TChatClient sink;
  sink.ConnToSvr(QStringLiteral("127.0.0.1"), child.Port(), QString::number(kFirstMember), pw);
  std::vector<std::unique_ptr<TChatClient>> senders;
  for (int i = 1; i <= kSenders; ++i) {
    auto c = std::make_unique<TChatClient>();
    if (!c->ConnToSvr(QStringLiteral("127.0.0.1"), child.Port(), QString::number(kFirstMember + i), pw))
      return state.SkipWithError("sender log-in failed");
    senders.push_back(std::move(c));
  }
  const double rssConnected = child.RssMiB();
  const QString to = QString::number(kFirstMember);
  int received = 0;
  double peak = 0;
  for (auto _ : state) {
    received = 0;
    // Senders take turns on two threads while the sink reads.
    auto send = [&](int Ifrom) {
      // Called with 0 and 1, the lambda covers the even and the odd indexes, so no client is used
      // by two threads. Each thread sends 250 x 20 = 5,000 messages, and with the message loop
      // outside, every sender of its half sends once before any sends again.
      for (int m = 0; m < kEach; ++m)
        for (int i = Ifrom; i < kSenders; i += 2)
          senders[size_t(i)]->SaySome(to, QStringLiteral("fan-in message %1").arg(m));
    };
    std::thread a(send, 0), b(send, 1);
    while (received < kSenders * kEach) {
      auto rec = WaitRecord(sink);
      // Ten seconds without a record end the wait, and the messages counter then shows the
      // shortfall. Records of other kinds are read but not counted.
      if (!rec) break;
      if (rec->Kind == vtl::remote::EChatRecordKind::Message) ++received;
    }
    a.join();
    b.join();
    // Sampled once per iteration, after sending and reading have ended, so this is the highest of
    // those samples and not a peak during the traffic.
    peak = std::max(peak, child.RssMiB());
  }
  state.counters["messages"] = received;
  // kIsRate divides by the elapsed time, so the value must be a total over all iterations: 10,000
  // messages times 3 iterations in 6 seconds gives 5,000 per second. It takes the last iteration's
  // count for each of them.
  state.counters["msgs_per_s"] =
      benchmark::Counter(double(received) * double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["server_rss_start_MiB"] = rssStart;
  state.counters["server_rss_501conn_MiB"] = rssConnected;
  state.counters["server_rss_after_MiB"] = peak;
  for (auto &c : senders) c->DisConn();
  sink.DisConn();
}
BENCHMARK(FanIn)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void IdleConnections(benchmark::State &state) {
  constexpr int kConns = 2000;
  TServerChild child(kConns);
  if (child.Port() <= 0) return state.SkipWithError("server child did not start");
  asio::io_context io;
  // Keeps the sockets open until the function returns; a socket destroyed inside the loop would
  // close its connection before the memory is read.
  std::vector<std::unique_ptr<asio::ip::tcp::socket>> socks;
  double before = 0, after = 0, afterSecond = 0;
  for (auto _ : state) {
    before = child.RssMiB();
    for (int i = 0; i < kConns; ++i) {
      auto s = std::make_unique<asio::ip::tcp::socket>(io);
      s->connect({asio::ip::make_address("127.0.0.1"), uint16_t(child.Port())});
      const QByteArray req = LoginRequest(kFirstMember + i);
      asio::write(*s, asio::buffer(req.constData(), size_t(req.size())));
      char answer[4];
      // Waiting for the four answer bytes means the server has dealt with this request before the
      // next connection is opened.
      asio::read(*s, asio::buffer(answer, 4));
      socks.push_back(std::move(s));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    after = child.RssMiB();
    // The second reading shows whether memory still moves once the connections have been quiet for
    // a while.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    afterSecond = child.RssMiB();
  }
  state.counters["rss_before_MiB"] = before;
  state.counters["rss_2000_idle_MiB"] = after;
  state.counters["rss_2000_idle_2s_later_MiB"] = afterSecond;
  // A growth from 50 to 150 MiB gives 100 x 1024 / 2000 = 51.2 KiB for one connection.
  state.counters["KiB_per_conn"] = (after - before) * 1024.0 / kConns;
}
// One iteration only: the sockets of a first round would still be open in a second and raise its
// starting value.
BENCHMARK(IdleConnections)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Lifts the soft limit on open files to the hard limit, which needs no privilege. Each connection
// takes a descriptor, and a usual soft limit of 1,024 is less than IdleConnections opens.
void RaiseFileLimit() {
  rlimit r{};
  if (getrlimit(RLIMIT_NOFILE, &r) == 0) {
    r.rlim_cur = r.rlim_max;
    setrlimit(RLIMIT_NOFILE, &r);
  }
}

}  // namespace

int main(int argc, char **argv) {
  RaiseFileLimit();
  QCoreApplication app(argc, argv);
  // Must match the arguments TServerChild passes: the flag, the database path and the member
  // count. It comes before the benchmark library is set up, so the child serves and does not start
  // benchmarks itself.
  if (argc == 4 && std::string(argv[1]) == "--serve") return Serve(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
