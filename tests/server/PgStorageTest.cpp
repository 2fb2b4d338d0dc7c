// What the PostgreSQL storage adds to serving the protocol: nodes sharing
// one database (one creates the schema, keys never repeat, a repeat is
// published once), writes announcing themselves to the other nodes, and a
// client statement's time limit reported as on SQLite.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QTemporaryDir>
#include <atomic>
#include <future>
#include <set>
#include <thread>

#include "TestClient.h"
#include "db/RepeatPublish.h"
#include "support/MemberLogIn.h"

#ifdef VTL_HAVE_PG
#include <libpq-fe.h>
#include <poll.h>

#include "db/pg/PgDataSchema.h"
#include "db/pg/PgDb.h"
#endif

using namespace vtl;
using namespace vtl::server;
using namespace vtl::server::test;

namespace {

class StatementLimit : public ::testing::TestWithParam<EStorage> {
 protected:
  void SetUp() override { VTL_SKIP_UNLESS_STORAGE(GetParam()); }
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Storages, StatementLimit, ::testing::Values(EStorage::Sqlite, EStorage::Postgres),
                         TStorageName());

// A client statement over its time limit ends with the same message on
// either storage, whether the client wrote the statement or a condition.
TEST_P(StatementLimit, EndlessStatementsStopWithTheSameMessage) {
  QTemporaryDir dir;
  TAppOptions o = TSharedServer::NewOptions(dir.path(), ESeed::Demo, GetParam());
  o.StatementTimeoutMs = 200;
  o.CacheMillis = 0;
  TServerApp app(o, [](const QString &) {});
  app.Start();
  app.Server().RunInBackground();
  TTestClient c(app.Server().DataPorts()[0]);
  ASSERT_EQ(c.LoginService(), 1001);
  const QString endless =
      QStringLiteral("select count(*) as n from WL_info a, WL_info b, WL_info c where a.Info || b.Info <> c.Info");
  const QString endlessCondition = QStringLiteral(
      "exec GetPage @tblName = 'VInfo',@fldName ='InfoId',@doCount = 1,@pageSize=100,@pageindex=1,@OrderType=1,"
      "@strWhere ='(select count(*) from WL_info a, WL_info b where a.Info || b.Info <> VInfo.Info) > 0'");
  for (const QString &sql : {endless, endlessCondition}) {
    try {
      c.Open(sql);
      ADD_FAILURE() << "no time limit: " << sql.toStdString();
    } catch (const EServerError &e) {
      EXPECT_STREQ(e.what(), "statement timed out after 200 ms");
    }
  }
  EXPECT_EQ(c.Open(QStringLiteral("select count(*) as n from WL_VIP"))->RecordCount(), 1);  // still serving
}

#ifdef VTL_HAVE_PG

namespace {

class PgNodes : public ::testing::Test {
 protected:
  void SetUp() override {
    VTL_SKIP_UNLESS_STORAGE(EStorage::Postgres);
    FConninfo = FreshPgDatabase();
  }
  QString FConninfo;
};

// Notifications on kPgDataChannel that reach Iconn within Iseconds.
int WaitNotifications(TPgConnection &Iconn, int Iseconds) {
  int n = 0;
  const QDateTime until = QDateTime::currentDateTime().addSecs(Iseconds);
  while (n == 0 && QDateTime::currentDateTime() < until) {
    pollfd p{PQsocket(Iconn.Handle()), POLLIN, 0};
    ::poll(&p, 1, 100);
    PQconsumeInput(Iconn.Handle());
    while (PGnotify *note = PQnotifies(Iconn.Handle())) {
      if (QByteArray(note->relname) == kPgDataChannel) ++n;
      PQfreemem(note);
    }
  }
  return n;
}

}  // namespace

// Two nodes starting at once on a new database: one makes the schema and
// the seed, both serve it.
TEST_F(PgNodes, TwoNodesStartingAtOnceMakeOneSchema) {
  auto start = [&] { return std::make_unique<TPgDb>(FConninfo, ESeed::Demo); };
  auto a = std::async(std::launch::async, start), b = std::async(std::launch::async, start);
  auto x = a.get(), y = b.get();
  EXPECT_NE(x->Created(), y->Created());
  EXPECT_EQ(x->Counts().Members, 13);
  EXPECT_EQ(y->Counts().Listings, 3000);
  // Keys handed out by either node never repeat.
  std::set<qint64> keys;
  for (int i = 0; i < 5; ++i)
    for (TPgDb *db : {x.get(), y.get()}) {
      auto lease = db->Acquire();
      keys.insert(db->NextKey(*lease, QStringLiteral("WL_info"), QStringLiteral("InfoId")));
    }
  EXPECT_EQ(keys.size(), 10u);
  EXPECT_GT(*keys.begin(), 3000);
}

// A client's write is announced to a listener on the database at commit; a
// write inside a batch once the batch commits.
TEST_F(PgNodes, WritesAnnounceThemselves) {
  QTemporaryDir dir;
  TAppOptions o = TSharedServer::NewOptions(dir.path(), ESeed::Empty, EStorage::Postgres);
  o.PgConninfo = FConninfo;
  TServerApp app(o, [](const QString &) {});
  app.Start();
  vtl::test::AddAdministrator(app);
  app.Server().RunInBackground();
  TPgConnection listener;
  listener.Open(FConninfo);
  listener.ExecScript(QStringLiteral("LISTEN %1").arg(QLatin1String(kPgDataChannel)));
  TTestClient c(app.Server().DataPorts()[0]);
  ASSERT_EQ(c.LoginService(), 1001);
  c.Exec(QStringLiteral("insert into WL_VIP (VIP, privilege) values ('x', '陆运')"));
  EXPECT_GE(WaitNotifications(listener, 10), 1);
  c.Batch({QStringLiteral("update WL_VIP set VIP = 'y'"), QStringLiteral("exec DelInfo @InfoId = 1")});
  EXPECT_GE(WaitNotifications(listener, 10), 1);
  c.Blob(QStringLiteral("update WL_VIP set VIP = :Pbob"), QByteArray("z"));
  EXPECT_GE(WaitNotifications(listener, 10), 1);
}

// Two nodes run the repeat schedule of one database at the same moments:
// each repeat is published once, and the schedule ends after the last.
TEST_F(PgNodes, RepeatsArePublishedOnceByTwoNodes) {
  TPgDb a(FConninfo, ESeed::Empty), b(FConninfo, ESeed::Empty);
  const QDateTime t0 = QDateTime::currentDateTime();
  auto clock = std::make_shared<std::atomic<qint64>>(0);
  TRepeatOptions ro;
  ro.Now = [t0, clock] { return t0.addSecs(clock->load()); };
  TRepeatPublish ra(a, ro, {}), rb(b, ro, {});
  {
    auto lease = a.Acquire();
    lease->Query(
        QStringLiteral("INSERT INTO WL_info(Info, publisherUserId, publishTime, invalidTime, AutoPublishNum,"
                       " AutoSendTime) VALUES ('重复', 1, $1::timestamp, $1::timestamp + interval '1 day', 2, 1)"),
        {t0.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))});
  }
  auto copies = [&] {
    auto lease = a.Acquire();
    return lease->Scalar(QStringLiteral("SELECT count(*) FROM WL_info WHERE Info = '重复'")).toInt();
  };
  auto both = [&] {
    auto x = std::async(std::launch::async, [&] { return ra.RunDue(); });
    auto y = std::async(std::launch::async, [&] { return rb.RunDue(); });
    return x.get() + y.get();
  };
  EXPECT_EQ(both(), 0);  // timed from now
  clock->store(61);
  EXPECT_EQ(both(), 1);
  EXPECT_EQ(copies(), 2);
  EXPECT_EQ(both(), 0);
  clock->store(125);
  EXPECT_EQ(both(), 1);
  clock->store(3600);
  EXPECT_EQ(both(), 0);  // the schedule has ended
  EXPECT_EQ(copies(), 3);
  auto lease = a.Acquire();
  EXPECT_EQ(lease->Scalar(QStringLiteral("SELECT count(*) FROM WL_RepeatPublish")), QStringLiteral("0"));
  // A copy keeps the original's validity span from its own publish time.
  EXPECT_EQ(lease->Scalar(QStringLiteral("SELECT count(DISTINCT invalidTime - publishTime) FROM WL_info "
                                         "WHERE Info = '重复'")),
            QStringLiteral("1"));
}

// A client that leaves during its statement frees the only worker at once:
// the next client is answered although the time limit is a minute (a reply
// that waited for it would find the test client's receive time-out of 10 s
// passed).
TEST_F(PgNodes, ClosedConnectionCancelsItsStatement) {
  QTemporaryDir dir;
  TAppOptions o = TSharedServer::NewOptions(dir.path(), ESeed::Demo, EStorage::Postgres);
  o.PgConninfo = FConninfo;
  o.Workers = 1;
  o.CacheMillis = 0;
  o.StatementTimeoutMs = 60000;
  TServerApp app(o, [](const QString &) {});
  app.Start();
  app.Server().RunInBackground();
  const uint16_t port = app.Server().DataPorts()[0];
  {
    TTestClient quitter(port);
    ASSERT_EQ(quitter.LoginService(), 1001);
    quitter.SendRequest(2, TTestClient::Text(QStringLiteral("select count(*) as n from WL_info a, WL_info b, WL_info c "
                                                            "where a.Info || b.Info <> c.Info")));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the statement reaches the only worker
  }
  TTestClient next(port);
  ASSERT_EQ(next.LoginService(), 1001);
  EXPECT_EQ(next.Open(QStringLiteral("select count(*) as n from WL_VIP"))->RecordCount(), 1);
}

// The log names the storage and never the password of its connection string.
TEST_F(PgNodes, LogNamesThePostgreSQLStorageWithoutThePassword) {
  QTemporaryDir dir;
  TAppOptions o = TSharedServer::NewOptions(dir.path(), ESeed::Empty, EStorage::Postgres);
  o.PgConninfo = FConninfo + QStringLiteral(" password=s3cret-word");
  QStringList lines;
  TServerApp app(o, [&lines](const QString &Iline) { lines << Iline; });
  app.Start();
  EXPECT_TRUE(app.OnPg());
  const QString log = lines.join(QLatin1Char('\n'));
  EXPECT_TRUE(log.contains(QLatin1String("PostgreSQL"))) << log.toStdString();
  EXPECT_FALSE(log.contains(QLatin1String("s3cret"))) << log.toStdString();
}

#endif
