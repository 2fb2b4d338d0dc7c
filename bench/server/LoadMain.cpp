// bench_server_load: VTLServer under the load of many desktop clients.
// It starts one or two VTLServer processes itself (one on a SQLite file in
// a temporary folder, or nodes on one PostgreSQL database), registers the
// members through the protocol with the service account, logs every member
// in on its node (data and chat link), runs the members' schedule (see
// LoadRun.h) for a warm-up and a measured window, and prints the figures as
// a table and as one JSON line.  It stops by itself; the servers are
// stopped at the end, and die with this program if it is interrupted.
//
//   bench_server_load [--members 5000] [--seconds 60] [--warmup 10*] [--nodes 1|2]
//                     [--pg CONNINFO] [--server PATH] [--threads 2] [--page-every 10]
//                     [--chat-every 30] [--publish-every 60] [--publisher-share 20]
//                     [--friends 5] [--keepalive-every 3] [--server-args "--workers 4"]
#include <signal.h>
#include <sys/resource.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>

#include "LoadReport.h"
#include "LoadRun.h"
#include "ServerProcess.h"
#include "TestClient.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"
#include "protocol/Commands.h"

using namespace vtl::bench::load;
using vtl::server::test::TServerProcess;
using vtl::server::test::TTestClient;

namespace {

// Set by the signal handler and polled by the registration loop and the waits in Run; Connect
// receives it too. An interrupt therefore ends the run at the next check and not in the middle of
// a step.
std::atomic<bool> GStop{false};

// Only sets the flag, as hardly anything else may be done inside a signal handler.
void OnStopSignal(int) { GStop = true; }

struct TOptions {
  TLoadSettings Load;
  // The negative value marks a warm-up that was not given. ParseArgs replaces it, and --warmup
  // itself accepts nothing below 0.
  double Seconds = 60, Warmup = -1;  // -1: 10 s, at most the measured time
  int Nodes = 1;
  QString Pg;
  QString Server = QStringLiteral(VTL_SERVER_EXE);
  QStringList ServerArgs;
};

QString Usage() {
  return QStringLiteral(
      "bench_server_load [--members 5000] [--seconds 60] [--warmup 10*] [--nodes 1|2] [--pg CONNINFO]\n"
      "                  [--server PATH] [--threads 2] [--page-every 10] [--chat-every 30]\n"
      "                  [--publish-every 60] [--publisher-share 20] [--friends 5] [--keepalive-every 3]\n"
      "                  [--server-args \"--workers 4 ...\"]\n"
      "Without --pg one node serves a SQLite file (two nodes share that file, and chat messages\n"
      "between members of different nodes are not relayed); with --pg every node uses the database.\n"
      "* the warm-up is at most the measured time.\n");
}

// Takes the arguments as pairs of option and value. False with an empty Ierror means that help was
// asked for, false with a text means a mistake; main derives the exit status from that difference.
bool ParseArgs(const QStringList &Iargs, TOptions &Io, QString &Ierror) {
  for (qsizetype i = 1; i < Iargs.size(); ++i) {
    const QString opt = Iargs[i];
    // An option in last place has no value, and this is found before its name is looked at: a lone
    // --members gives "option --members needs a value".
    if (opt == QLatin1String("--help") || i + 1 >= Iargs.size()) {
      Ierror = opt == QLatin1String("--help") ? QString() : QStringLiteral("option %1 needs a value").arg(opt);
      return false;
    }
    const QString v = Iargs[++i];
    bool ok = true;
    // Reports through ok, which is checked once after the chain of options. Both bounds are
    // allowed. Options that need whole numbers cut off the fraction, so --threads 2.9 means 2.
    auto number = [&](double Imin, double Imax) {
      const double d = v.toDouble(&ok);
      ok = ok && d >= Imin && d <= Imax;
      return d;
    };
    if (opt == QLatin1String("--members"))
      Io.Load.Members = int(number(2, 30000));
    else if (opt == QLatin1String("--seconds"))
      Io.Seconds = number(1, 3600);
    else if (opt == QLatin1String("--warmup"))
      Io.Warmup = number(0, 600);
    else if (opt == QLatin1String("--nodes"))
      Io.Nodes = int(number(1, 2));
    else if (opt == QLatin1String("--pg"))
      ok = !(Io.Pg = v.trimmed()).isEmpty();
    else if (opt == QLatin1String("--server"))
      Io.Server = v;
    else if (opt == QLatin1String("--threads"))
      Io.Load.Threads = int(number(1, 8));
    else if (opt == QLatin1String("--page-every"))
      Io.Load.PageEvery = number(0, 3600);
    else if (opt == QLatin1String("--chat-every"))
      Io.Load.ChatEvery = number(0, 3600);
    else if (opt == QLatin1String("--publish-every"))
      Io.Load.PublishEvery = number(0, 3600);
    else if (opt == QLatin1String("--publisher-share"))
      Io.Load.PublisherShare = int(number(1, 1000000));
    else if (opt == QLatin1String("--friends"))
      Io.Load.Friends = int(number(1, 50));
    else if (opt == QLatin1String("--keepalive-every"))
      Io.Load.KeepAliveEvery = number(0, 3600);
    else if (opt == QLatin1String("--server-args"))
      Io.ServerArgs = v.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    else {
      Ierror = QStringLiteral("unknown option %1").arg(opt);
      return false;
    }
    if (!ok) {
      Ierror = QStringLiteral("bad value for %1: %2").arg(opt, v);
      return false;
    }
  }
  // Done after the loop because the two options may come in either order. A member cannot be its
  // own friend: --members 3 with the default of 5 friends leaves 2. The minimum of 2 members keeps
  // at least one friend.
  if (Io.Load.Friends >= Io.Load.Members) Io.Load.Friends = Io.Load.Members - 1;
  // Without --warmup, --seconds 5 gives a warm-up of 5 s and --seconds 60 one of 10 s. A value
  // given on the command line is kept as it is.
  if (Io.Warmup < 0) Io.Warmup = std::min(10.0, Io.Seconds);
  return true;
}

// Every member holds two sockets here and two in its server; the servers
// inherit the limit.
bool RaiseFileLimit(int Imembers, QString &Ierror) {
  // 5000 members need 2 x 5000 + 1024 = 11024 descriptors; the 1024 leave room for everything that
  // is not a member's socket.
  const rlim_t want = rlim_t(2 * Imembers + 1024);
  rlimit r{};
  getrlimit(RLIMIT_NOFILE, &r);
  if (r.rlim_max < want) {
    // Lifting the hard limit takes privileges. When that is refused, the code below raises the
    // soft limit as far as the present hard limit allows.
    rlimit up{want, want};
    if (setrlimit(RLIMIT_NOFILE, &up) == 0) return true;  // allowed to raise the hard limit
  }
  r.rlim_cur = r.rlim_max;
  setrlimit(RLIMIT_NOFILE, &r);
  // Read back, so that the decision rests on the limit in force and not on the one asked for.
  getrlimit(RLIMIT_NOFILE, &r);
  if (r.rlim_cur >= want) return true;
  Ierror = QStringLiteral("%1 members need %2 open files, the limit is %3 (raise it with ulimit -n)")
               .arg(Imembers)
               .arg(qulonglong(want))
               .arg(qulonglong(r.rlim_cur));
  return false;
}

// The last "result cache: H hits, M misses" the server logged at or after Ifrom.
bool CacheCounts(const QString &Ilog, qsizetype Ifrom, qint64 &Ihits, qint64 &Imisses) {
  static const QRegularExpression re(QStringLiteral("result cache: (\\d+) hits, (\\d+) misses"));
  auto it = re.globalMatch(Ilog, Ifrom);
  bool found = false;
  while (it.hasNext()) {
    const auto m = it.next();
    Ihits = m.captured(1).toLongLong();
    Imisses = m.captured(2).toLongLong();
    found = true;
  }
  return found;
}

class TBench {
 public:
  explicit TBench(TOptions Io) : FO(std::move(Io)) {}
  int Run();

 private:
  bool StartNode(int Iindex, QString &Ierror);
  bool RegisterMembers(qint64 &Ifirst, std::vector<TListingPlaces> &Isamples, QString &Ierror);
  // Both nodes logged a cache line after Ifrom (per node); false when not.
  bool SignalCacheCounts(std::vector<qsizetype> &Ifrom, qint64 &Ihits, qint64 &Imisses);
  // Prints the reason and the servers' last log lines; returns the exit status 1.
  int Fail(const QString &Iwhat);
  // What the servers logged beyond their routine lines (start, counts, stop).
  void PrintServerNotes();

  TOptions FO;
  // Declared before FNodes and so destroyed after it: the folder holds the nodes' databases and
  // logs and has to outlive the objects that use them.
  QTemporaryDir FDir;
  std::vector<std::unique_ptr<TServerProcess>> FNodes;
};

// Returns the exit status so that Run can leave with a single statement. Before the first node is
// started only the reason is printed.
int TBench::Fail(const QString &Iwhat) {
  std::fprintf(stderr, "bench_server_load: %s\n", qPrintable(Iwhat));
  for (size_t i = 0; i < FNodes.size(); ++i) {
    const QStringList lines = FNodes[i]->Log().split(QLatin1Char('\n'));
    std::fprintf(stderr, "--- last lines logged by node %zu:\n%s\n", i + 1,
                 qPrintable(lines.mid(std::max<qsizetype>(0, lines.size() - 15)).join(QLatin1Char('\n'))));
  }
  return 1;
}

// Meant to be called after the nodes have stopped, so that lines logged during the shutdown count
// as well. A node with nothing but routine lines is left out; for the others the total and the
// first eight lines are shown.
void TBench::PrintServerNotes() {
  static const QRegularExpression routine(
      QStringLiteral("database |storage PostgreSQL |listening on|result cache:|signal \\d+: shutting down| stopped$"));
  for (size_t i = 0; i < FNodes.size(); ++i) {
    QStringList notes;
    for (const QString &line : FNodes[i]->Log().split(QLatin1Char('\n'), Qt::SkipEmptyParts))
      if (!routine.match(line).hasMatch()) notes << line;
    if (notes.isEmpty()) continue;
    std::printf("  node load%zu logged %lld other lines, the first ones:\n    %s\n", i + 1,
                static_cast<long long>(notes.size()), qPrintable(notes.mid(0, 8).join(QStringLiteral("\n    "))));
  }
}

bool TBench::StartNode(int Iindex, QString &Ierror) {
  // Index 0 becomes load1. The name also serves for the log file, the node's own database file and
  // --node.
  const QString name = QStringLiteral("load%1").arg(Iindex + 1);
  QStringList args = {QStringLiteral("--data-base-port"), QStringLiteral("0"),
                      QStringLiteral("--chat-port"),      QStringLiteral("0"),
                      QStringLiteral("--bind"),           QStringLiteral("127.0.0.1"),
                      QStringLiteral("--seed"),           QStringLiteral("demo")};
  // Without --pg the nodes share one file; with it each gets a file of its
  // own in the temporary folder all the same, so that a server that opens
  // one anyway (or ignores --pg) leaves nothing behind.
  args << QStringLiteral("--db")
       << FDir.filePath(FO.Pg.isEmpty() ? QStringLiteral("load.db") : name + QStringLiteral(".db"));
  if (!FO.Pg.isEmpty()) args << QStringLiteral("--pg") << FO.Pg << QStringLiteral("--node") << name;
  args << FO.ServerArgs;
  // Stored before the check below, so that Fail can still show the log of a server that did not
  // come up.
  FNodes.push_back(std::make_unique<TServerProcess>(FO.Server, args, FDir.filePath(name + QStringLiteral(".log"))));
  TServerProcess &p = *FNodes.back();
  if (!p.Ok() || p.ChatPort() == 0) {
    Ierror = QStringLiteral("VTLServer (%1) did not start with its data and chat ports").arg(FO.Server);
    return false;
  }
  // A line about a database file in the log shows that the server went to SQLite in spite of --pg.
  // The run stops here, as its figures would otherwise be reported under the wrong storage.
  if (!FO.Pg.isEmpty()) {
    static const QRegularExpression db(QStringLiteral("database (\\S+) \\((new|existing)\\)"));
    const QRegularExpressionMatch m = db.match(p.Log());
    if (m.hasMatch()) {
      Ierror = QStringLiteral(
                   "VTLServer opened the SQLite file %1 although --pg was given: this VTLServer does not "
                   "serve PostgreSQL yet")
                   .arg(m.captured(1));
      return false;
    }
  }
  std::printf("node %s: data ports %d..%d, chat port %d, pid %lld\n", qPrintable(name), int(p.Port(0)), int(p.Port(4)),
              int(p.ChatPort()), static_cast<long long>(p.Pid()));
  return true;
}

// The members' rows, written by the service account in batches of the
// registration's insert; and a sample of listings whose places and boards
// the members read and publish on.
bool TBench::RegisterMembers(qint64 &Ifirst, std::vector<TListingPlaces> &Isamples, QString &Ierror) {
  try {
    TTestClient c(FNodes[0]->Port(0));
    if (c.LoginService() != vtl::cmd::kLoginAccepted) {
      Ierror = QStringLiteral("the service account's log-in was refused");
      return false;
    }
    Ifirst = c.MaxId(QStringLiteral("ID|wl_userinfo"));
    constexpr int kBatch = 250;
    // 600 members make batches of 250, 250 and 100. An interrupt is noticed between two batches.
    for (int i = 0; i < FO.Load.Members && !GStop; i += kBatch) {
      QStringList batch;
      for (int k = i; k < std::min(FO.Load.Members, i + kBatch); ++k) batch << MemberInsertSql(Ifirst + k);
      c.Batch(batch);
    }
    auto ds = c.Open(SampleListingsSql(300));
    const int n = ds->RecordCount();
    for (int r = 0; r < n; ++r) {
      // Record numbers start at 1.
      ds->SetRecNo(r + 1);
      TListingPlaces p;
      auto num = [&](const char *Iname) { return ds->FieldByName(QLatin1String(Iname))->AsInteger(); };
      const char *dep[] = {"departure1", "departure2", "departure3"};
      const char *dest[] = {"destination1", "destination2", "destination3", "destination4"};
      const char *foru[] = {"Foruminfo1", "Foruminfo2", "Foruminfo3"};
      for (int k = 0; k < 3; ++k) p.Departure[k] = num(dep[k]);
      for (int k = 0; k < 4; ++k) p.Destination[k] = num(dest[k]);
      for (int k = 0; k < 3; ++k) p.Foruminfo[k] = num(foru[k]);
      p.DepartureName = ds->FieldByName(QStringLiteral("DepartureName"))->AsString();
      p.DestinationName = ds->FieldByName(QStringLiteral("DestinationName"))->AsString();
      p.ForuminfoName = ds->FieldByName(QStringLiteral("ForuminfoName"))->AsString();
      Isamples.push_back(p);
    }
    // One read of each kind the members send, answered as the client reads it.
    std::mt19937 rng(7);
    // Without a sample there is no listing to read or publish, and front() of an empty vector is
    // undefined.
    if (!Isamples.empty()) {
      // Caught by the handler below, so that a page without a data set is reported like any other
      // failure of the setup.
      if (!c.Open(PageReadSql(Isamples.front(), rng, Ifirst))->Active()) throw std::runtime_error("page read: no set");
      c.Exec(PublishSql(Isamples.front(), Ifirst, 0));
    }
  } catch (const std::exception &e) {
    Ierror = QStringLiteral("setting up the members failed: %1").arg(QString::fromStdString(e.what()));
    return false;
  }
  return true;
}

// Asks each node with SIGUSR1 for its counters and adds them up. A node that does not answer makes
// the result false, but the others are still asked. Ifrom must hold one position per node.
bool TBench::SignalCacheCounts(std::vector<qsizetype> &Ifrom, qint64 &Ihits, qint64 &Imisses) {
  Ihits = Imisses = 0;
  bool all = true;
  for (size_t i = 0; i < FNodes.size(); ++i) {
    FNodes[i]->Signal(SIGUSR1);
    const qsizetype end = FNodes[i]->WaitLogged(QStringLiteral("result cache:"), Ifrom[i], 10000);
    qint64 h = 0, m = 0;
    if (end < 0 || !CacheCounts(FNodes[i]->Log(), Ifrom[i], h, m)) {
      all = false;
      continue;
    }
    // Moves the start of the next search behind this answer; otherwise the second call could take
    // the first call's line for its own.
    Ifrom[i] = end;
    Ihits += h;
    Imisses += m;
  }
  return all;
}

// The order matters: the file limit comes before the servers, which inherit it, the registration
// before the log-ins, and the last look at /proc before the servers stop. Each failure on the way
// leaves through Fail.
int TBench::Run() {
  QString error;
  if (!FDir.isValid()) return Fail(QStringLiteral("no temporary folder"));
  if (!RaiseFileLimit(FO.Load.Members, error)) return Fail(error);
  TLoadReport report;
  // --pg decides first, whatever the number of nodes; only without it do two nodes count as a
  // shared file.
  report.Storage = !FO.Pg.isEmpty() ? QStringLiteral("postgresql")
                   : FO.Nodes > 1   ? QStringLiteral("sqlite-shared")
                                    : QStringLiteral("sqlite");
  report.Nodes = FO.Nodes;
  report.Settings = FO.Load;
  report.Warmup = FO.Warmup;
  report.Seconds = FO.Seconds;
  // Taken before the first server starts, so it shows how busy the machine was without this load.
  report.LoadAverageStart = LoadAverage();

  if (!StartNode(0, error)) return Fail(error);
  qint64 first = 0;
  std::vector<TListingPlaces> samples;
  QElapsedTimer clock;
  clock.start();
  if (!RegisterMembers(first, samples, error)) return Fail(error);
  std::printf("%d members registered (ids %lld..%lld) in %.1f s; %zu listings sampled\n", FO.Load.Members, first,
              first + FO.Load.Members - 1, double(clock.elapsed()) / 1000, samples.size());
  for (int n = 1; n < FO.Nodes; ++n)
    if (!StartNode(n, error)) return Fail(error);

  std::vector<TNodePorts> ports;
  for (auto &p : FNodes) ports.push_back(TNodePorts{p->DataPorts(), p->ChatPort()});
  TLoadRun run(FO.Load, ports, first, samples);
  clock.restart();
  // The first argument grows with the number of members: 5000 give 30 + 100 = 130.
  if (!run.Connect(30 + FO.Load.Members / 50.0, GStop, error)) return Fail(error);
  report.ConnectSeconds = double(clock.elapsed()) / 1000;
  std::printf("all members logged in (data and chat) in %.1f s; running %.0f s + %.0f s warm-up\n",
              report.ConnectSeconds, FO.Seconds, FO.Warmup);
  // The run is silent for a long time from here on; when the output goes to a pipe these lines
  // would otherwise stay in the buffer.
  std::fflush(stdout);

  const TClock::time_point t0 = run.Start(FO.Warmup, FO.Seconds);
  // Sleeps in steps of 20 ms in order to notice GStop soon after a signal.
  auto sleepUntil = [](TClock::time_point It) {
    while (TClock::now() < It && !GStop) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  };
  // The window is laid out from the common start t0. With a warm-up of 10 s and 60 s of measuring
  // it reaches from t0 + 10 s to t0 + 70 s.
  const auto from = t0 + std::chrono::duration_cast<TClock::duration>(std::chrono::duration<double>(FO.Warmup));
  const auto end = from + std::chrono::duration_cast<TClock::duration>(std::chrono::duration<double>(FO.Seconds));
  std::vector<qsizetype> logFrom(FNodes.size(), 0);
  qint64 hits0 = 0, misses0 = 0, hits1 = 0, misses1 = 0;
  sleepUntil(from);
  std::vector<double> cpu0;
  // Read before the nodes are asked for their cache counts, here and at the end of the window,
  // because the wait for those log lines would shift the CPU readings.
  for (auto &p : FNodes) cpu0.push_back(CpuSeconds(p->Pid()));
  const double ownCpu0 = CpuSeconds(0);
  const bool counted0 = SignalCacheCounts(logFrom, hits0, misses0);
  sleepUntil(end);
  // CPU seconds per second of the window, that is, cores in use: 30 s of CPU time in 60 s are 0.5.
  report.OwnCpuShare = (CpuSeconds(0) - ownCpu0) / FO.Seconds;
  std::vector<double> cpu1;
  for (auto &p : FNodes) cpu1.push_back(CpuSeconds(p->Pid()));
  const bool counted1 = SignalCacheCounts(logFrom, hits1, misses1);
  // An interrupted window is shorter than FO.Seconds and its rates would be wrong, so no report is
  // printed.
  if (GStop) {
    run.Stop();
    return Fail(QStringLiteral("interrupted"));
  }
  // Replies to requests of the window may still be on their way. What is in flight after the drain
  // is counted as unanswered.
  report.Drained = run.Drain(10);
  report.Unanswered = run.InFlight();
  // The memory figures come from /proc and are gone once a process has ended, so they are read
  // before the nodes are stopped.
  for (size_t i = 0; i < FNodes.size(); ++i) {
    const qint64 pid = FNodes[i]->Pid();
    report.Servers.push_back(TServerFigures{
        QStringLiteral("load%1").arg(i + 1), double(vtl::server::test::ProcStatusKiB(pid, "VmHWM")) / 1024,
        double(vtl::server::test::ProcStatusKiB(pid, "VmRSS")) / 1024, (cpu1[i] - cpu0[i]) / FO.Seconds});
  }
  report.LoadAverageEnd = LoadAverage();
  run.Stop();
  report.Tally = run.Tally();
  // The servers' counters run on from their start, so the window is the difference of two
  // readings. From 100 hits and 50 misses to 900 and 250 there are 1000 reads with 800 hits, a
  // share of 0.8. With a reading missing or no reads in between, the share stays unset.
  if (counted0 && counted1 && hits1 + misses1 > hits0 + misses0) {
    report.CacheReads = (hits1 + misses1) - (hits0 + misses0);
    report.CacheHitShare = double(hits1 - hits0) / double(report.CacheReads);
  }
  for (auto &p : FNodes) p->Stop();
  PrintTable(report);
  PrintServerNotes();
  std::printf("%s\n", qPrintable(JsonLine(report)));
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  TOptions options;
  QString error;
  // Exit status 0 stands for help or a finished run, 1 for a failed or interrupted run and 2 for
  // wrong arguments.
  if (!ParseArgs(app.arguments(), options, error)) {
    std::fprintf(stderr, "%s%s", error.isEmpty() ? "" : qPrintable(error + QLatin1Char('\n')), qPrintable(Usage()));
    return error.isEmpty() ? 0 : 2;
  }
  signal(SIGINT, OnStopSignal);
  signal(SIGTERM, OnStopSignal);
  // A write to a connection that a server has dropped then fails with an error that can be
  // handled; by default the signal would end the program.
  signal(SIGPIPE, SIG_IGN);
  return TBench(options).Run();
}
