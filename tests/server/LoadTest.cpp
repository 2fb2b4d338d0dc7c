// The data server under hostile load: statements that never end, clients
// that leave in the middle of a request.  Each case runs its own server with
// few workers, so a stuck worker shows as a client that is not served.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QDir>
#include <QTemporaryDir>
#include <chrono>
#include <future>
#include <mutex>

#include "TestClient.h"
#include "support/Wait.h"

using namespace vtl;
using namespace vtl::server;
using namespace vtl::server::test;

namespace {

using TClock = std::chrono::steady_clock;

// A condition whose recursion never ends and never yields a row.
const QString kEndless = QStringLiteral(
    "exists (with recursive c(x) as (select 1 union all select x + 1 from c) select 1 from c where x = 0)");

QString EndlessPage() {
  return QStringLiteral(
             "exec GetPage @tblName = 'VInfo',@fldName ='InfoId',@doCount = 0,@pageSize=10,"
             "@pageindex=1,@OrderType=1,@strWhere ='%1'")
      .arg(kEndless);
}

// The server's log lines, kept for the test to count.
struct TLogLines {
  std::mutex Lock;
  QStringList Lines;
  int Count(const char *Iword) {
    std::lock_guard<std::mutex> g(Lock);
    return int(Lines.filter(QLatin1String(Iword)).size());
  }
};

std::unique_ptr<TServerApp> StartServer(const QString &Idir, int Iworkers, int ItimeoutMs,
                                        std::shared_ptr<TLogLines> Ilog = nullptr, int IsendTimeoutMs = 60000) {
  TAppOptions o;
  o.DbPath = Idir + QStringLiteral("/server.db");
  o.DataBasePort = 0;
  o.Seed = ESeed::Demo;  // rows, so that a condition is evaluated at all
  o.Workers = Iworkers;
  o.CacheMillis = 0;
  o.StatementTimeoutMs = ItimeoutMs;
  o.SendTimeoutMs = IsendTimeoutMs;
  auto app = std::make_unique<TServerApp>(o, [Ilog](const QString &Iline) {
    if (!Ilog) return;
    std::lock_guard<std::mutex> g(Ilog->Lock);
    Ilog->Lines << Iline;
  });
  app->Start();
  app->Server().RunInBackground();
  return app;
}

// Milliseconds a fresh client needs to log in and run a plain read.
qint64 PlainReadMillis(uint16_t Iport) {
  const auto start = TClock::now();
  TTestClient c(Iport);
  EXPECT_EQ(c.LoginService(), 1001);
  EXPECT_EQ(c.Open(QStringLiteral("select count(*) as n from WL_info"))->RecordCount(), 1);
  return std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - start).count();
}

}  // namespace

TEST(ServerLoad, EndlessStatementsAreStoppedAndOthersServed) {
  QTemporaryDir dir;
  auto app = StartServer(dir.path(), 2, 300);
  const uint16_t port = app->Server().DataPorts()[0];
  // Every way a client can run a statement of its own.
  struct {
    const char *Name;
    std::function<void(TTestClient &)> Run;
  } cases[] = {
      {"GetPage condition", [](TTestClient &c) { c.Open(EndlessPage()); }},
      {"open (2)", [](TTestClient &c) { c.Open(QStringLiteral("select * from WL_info where ") + kEndless); }},
      {"exec (1)", [](TTestClient &c) { c.Exec(QStringLiteral("update WL_info set bargain = 1 where ") + kEndless); }},
      {"batch (110)", [](TTestClient &c) { c.Batch({QStringLiteral("delete from WL_info where ") + kEndless}); }},
  };
  for (const auto &tc : cases) {
    SCOPED_TRACE(tc.Name);
    // As many endless requests as there are workers.
    std::vector<std::future<QString>> endless;
    for (int i = 0; i < 2; ++i)
      endless.push_back(std::async(std::launch::async, [&tc, port]() -> QString {
        TTestClient c(port);
        if (c.LoginService() != 1001) return QStringLiteral("no log-in");
        try {
          tc.Run(c);
        } catch (const EServerError &e) {
          return QString::fromStdString(e.what());
        } catch (const std::exception &e) {
          return QStringLiteral("no error reply: ") + QString::fromStdString(e.what());
        }
        return QStringLiteral("finished");
      }));
    // Unstopped, the endless requests hold both workers for good and this
    // read runs into the client's 10 s receive time-out.
    EXPECT_LT(PlainReadMillis(port), 5000);
    for (auto &f : endless) {
      const QString answer = f.get();
      // Stopped by the statement limit, or sooner to keep a worker for others.
      EXPECT_TRUE(answer.contains(QLatin1String("timed out")) || answer.contains(QLatin1String("statement stopped")))
          << answer.toStdString();
    }
  }
}

// A client that asks for a reply larger than the socket buffers and never
// reads it is closed once the reply has not moved for the send limit,
// instead of holding the reply until the idle limit (ten minutes).
TEST(ServerLoad, ReplyNobodyReadsIsDroppedAfterTheSendLimit) {
  QTemporaryDir dir;
  auto log = std::make_shared<TLogLines>();
  auto app = StartServer(dir.path(), 2, 60000, log, 300);
  const uint16_t port = app->Server().DataPorts()[0];
  TTestClient sleeper(port);
  ASSERT_EQ(sleeper.LoginService(), 1001);
  // Random bytes do not pack: the reply stays about as large as the blob.
  sleeper.SendRequest(2, TTestClient::Text(QStringLiteral("select randomblob(48000000) as b")));
  EXPECT_TRUE(vtl::test::WaitFor([&log] { return log->Count("reply not read") == 1; }, 30000)) << [&log] {
    std::lock_guard<std::mutex> g(log->Lock);
    return log->Lines.join(QLatin1Char('\n')).toStdString();
  }();
  EXPECT_LT(PlainReadMillis(port), 5000);  // the others are served meanwhile
}

TEST(ServerLoad, ClosedConnectionFreesItsWorker) {
  QTemporaryDir dir;
  auto app = StartServer(dir.path(), 1, 60000);
  const uint16_t port = app->Server().DataPorts()[0];
  {
    TTestClient quitter(port);
    ASSERT_EQ(quitter.LoginService(), 1001);
    quitter.SendRequest(2, TTestClient::Text(EndlessPage()));
    vtl::test::Pause(200);  // the request reaches the only worker
  }                         // gone without waiting for the answer
  // Only the cancelled request frees the worker; the time limit is a minute.
  EXPECT_LT(PlainReadMillis(port), 5000);
}

namespace {

// Lowers the process's descriptor limit just above what is open and fills
// it, leaving Ifree descriptors; undone when the scope ends.
class TDescriptorsExhausted {
 public:
  explicit TDescriptorsExhausted(int Ifree) {
    getrlimit(RLIMIT_NOFILE, &FSaved);
    int highest = 0;
    for (const QString &n : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::System))
      highest = std::max(highest, n.toInt());
    rlimit lowered = FSaved;
    lowered.rlim_cur = rlim_t(highest + 32);
    setrlimit(RLIMIT_NOFILE, &lowered);
    for (int fd; (fd = ::open("/dev/null", O_RDONLY)) >= 0;) FFiles.push_back(fd);
    for (int i = 0; i < Ifree && !FFiles.empty(); ++i) {
      ::close(FFiles.back());
      FFiles.pop_back();
    }
  }
  ~TDescriptorsExhausted() { Release(); }
  void Release() {
    for (int fd : FFiles) ::close(fd);
    FFiles.clear();
    setrlimit(RLIMIT_NOFILE, &FSaved);
  }

 private:
  rlimit FSaved{};
  std::vector<int> FFiles;
};

}  // namespace

TEST(ServerLoad, AcceptBacksOffWhenDescriptorsRunOut) {
  QTemporaryDir dir;
  auto log = std::make_shared<TLogLines>();
  auto app = StartServer(dir.path(), 1, 5000, log);
  const uint16_t port = app->Server().DataPorts()[0];
  const int before = log->Count("accept");
  TDescriptorsExhausted full(1);
  TTestClient waiting(port);  // takes the last descriptor; the server has none to accept it
  vtl::test::Pause(1000);
  // A retry at once logs a line per failure, thousands in this second.
  EXPECT_EQ(log->Count("accept") - before, 1);
  full.Release();
  EXPECT_EQ(waiting.LoginService(), 1001);  // accepted again after at most the longest back-off
  EXPECT_TRUE(vtl::test::WaitFor([&] { return log->Count("accept") - before == 2; }, 5000));
  PlainReadMillis(port);  // and serves as before
}

// A read that arrives while the workers are idle is tried on the network
// thread for a moment only: one that takes longer is answered in full from a
// worker, with the statement limit the client is owed, not cut short; a
// limit below that moment still stops it, with its own message.
TEST(ServerLoad, LongReadsMoveToAWorkerWithTheirWholeLimit) {
  // Every pair of places: some millions of rows, tens of milliseconds.
  const QString slowCount = QStringLiteral("select count(*) as n from WL_Addr a, WL_Addr b");
  const QString slowPage = QStringLiteral(
      "exec GetPage @tblName = 'VInfo',@fldName ='InfoId',@doCount = 1,@pageSize=10,@pageindex=1,@OrderType=1,"
      "@strWhere ='(select count(*) from WL_Addr a, WL_Addr b) > 0'");
  struct {
    const char *Name;
    int LimitMs;
    QString Sql;
    const char *Error;  // nullptr: answered
    const char *Column;
    qint64 Value;
  } cases[] = {
      {"plain read", 60000, slowCount, nullptr, "n", 2200 * 2200},
      {"page count", 60000, slowPage, nullptr, "Total", -1},
      {"plain read, limit below the moment", 1, slowCount, "statement timed out after 1 ms", nullptr, 0},
  };
  for (const auto &tc : cases) {
    SCOPED_TRACE(tc.Name);
    QTemporaryDir dir;
    auto app = StartServer(dir.path(), 2, tc.LimitMs);
    TTestClient c(app->Server().DataPorts()[0]);
    ASSERT_EQ(c.LoginService(), 1001);
    if (tc.Error) {
      try {
        c.Open(tc.Sql);
        ADD_FAILURE() << "answered";
      } catch (const EServerError &e) {
        EXPECT_STREQ(e.what(), tc.Error);
      }
      continue;
    }
    const auto rs = c.Open(tc.Sql);
    ASSERT_EQ(rs->RecordCount(), 1);
    const qint64 got = rs->FieldByName(QLatin1String(tc.Column))->AsLargeInt();
    if (tc.Value >= 0)
      EXPECT_EQ(got, tc.Value);
    else  // every current listing passes the condition
      EXPECT_EQ(
          got,
          c.Open(QStringLiteral("select count(*) as n from VInfo"))->FieldByName(QStringLiteral("n"))->AsLargeInt());
  }
}
