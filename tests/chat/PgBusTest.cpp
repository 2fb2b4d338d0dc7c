// The notification bus against a throw-away PostgreSQL database: what it
// hands to which handler, notifications sent inside a transaction, and the
// reconnection after the database dropped its listening connection.
#include <gtest/gtest.h>

#include <QStringList>
#include <mutex>
#include <stdexcept>

#include "PgTestDb.h"
#include "support/Wait.h"

#ifdef VTL_HAVE_PG
#include <QTemporaryDir>

#include "ServerApp.h"
#include "db/pg/PgBus.h"
#include "db/pg/PgConnection.h"
#endif

namespace vtl::test {
namespace {

#ifdef VTL_HAVE_PG

using vtl::server::TPgBus;

// What the handlers of one bus were given, as "channel:payload".
class THeard {
 public:
  TPgBus::THandler On(const QString &Ichannel) {
    return [this, Ichannel](const QByteArray &Ipayload) {
      std::lock_guard<std::mutex> g(FLock);
      FLines << Ichannel + u':' + QString::fromUtf8(Ipayload);
    };
  }
  QStringList Lines() {
    std::lock_guard<std::mutex> g(FLock);
    return FLines;
  }
  bool Has(const QString &Iline) {
    return WaitFor([&] { return Lines().contains(Iline); }, 5000);
  }

 private:
  std::mutex FLock;
  QStringList FLines;
};

class PgBus : public ::testing::Test {
 protected:
  void SetUp() override {
    FDb = TPgTestDb::Get();
    if (!FDb) GTEST_SKIP() << kPgSkipLine;
  }
  TPgTestDb *FDb = nullptr;
};

// A server on the test database, its SQLite file in Idir, its ports free.
vtl::server::TAppOptions AppOn(TPgTestDb &Idb, const QTemporaryDir &Idir) {
  vtl::server::TAppOptions o;
  o.DbPath = Idir.filePath(QStringLiteral("app.db"));
  o.PgConninfo = Idb.Conninfo();
  o.DataBasePort = 0;
  return o;
}

TEST_F(PgBus, HandsEachNotificationToItsChannelsHandlerInOrder) {
  THeard heard;
  TPgBus bus(FDb->Conninfo());
  bus.Listen(QStringLiteral("vtl_one"), heard.On(QStringLiteral("one")));
  bus.Listen(QStringLiteral("vtl_two"), heard.On(QStringLiteral("two")));
  bus.Start();
  EXPECT_GT(bus.BackendPid(), 0);
  struct TCase {
    const char *Channel;
    const char *Payload;
  };
  const TCase sent[] = {
      {"vtl_one", "first"}, {"vtl_other", "not listened to"}, {"vtl_two", "second"}, {"vtl_one", ""},
      {"vtl_one", "last"},
  };
  TPgBus sender(FDb->Conninfo());
  for (const auto &c : sent) sender.Notify(QString::fromLatin1(c.Channel), QByteArray(c.Payload));
  ASSERT_TRUE(heard.Has(QStringLiteral("one:last")));
  EXPECT_EQ(heard.Lines(), (QStringList{"one:first", "two:second", "one:", "one:last"}));
}

TEST_F(PgBus, NotificationInATransactionGoesOutAtCommitOnly) {
  THeard heard;
  TPgBus bus(FDb->Conninfo());
  bus.Listen(QStringLiteral("vtl_tx"), heard.On(QStringLiteral("tx")));
  bus.Start();
  vtl::server::TPgConnection conn;
  conn.Open(FDb->Conninfo());
  conn.ExecScript(QStringLiteral("BEGIN"));
  TPgBus::Notify(conn, QStringLiteral("vtl_tx"), "rolled back");
  conn.ExecScript(QStringLiteral("ROLLBACK"));
  conn.ExecScript(QStringLiteral("BEGIN"));
  TPgBus::Notify(conn, QStringLiteral("vtl_tx"), "committed");
  Pause(200);
  EXPECT_TRUE(heard.Lines().isEmpty());
  conn.ExecScript(QStringLiteral("COMMIT"));
  ASSERT_TRUE(heard.Has(QStringLiteral("tx:committed")));
  EXPECT_EQ(heard.Lines(), QStringList{QStringLiteral("tx:committed")});
}

TEST_F(PgBus, ConnectsAgainAndTellsItsOwnerWhenTheConnectionIsDropped) {
  THeard heard;
  std::atomic<int> resyncs{0};
  TPgBus bus(FDb->Conninfo());
  bus.Listen(QStringLiteral("vtl_back"), heard.On(QStringLiteral("back")));
  bus.OnReconnected([&] { ++resyncs; });
  bus.Start();
  const int before = bus.BackendPid();
  for (int round = 1; round <= 2; ++round) {
    const int pid = bus.BackendPid();
    FDb->Conn().Query(QStringLiteral("SELECT pg_terminate_backend($1)"), {QString::number(pid)});
    ASSERT_TRUE(WaitFor([&] { return resyncs.load() == round; }, 10000)) << round;
    EXPECT_EQ(bus.Reconnections(), round);
    EXPECT_NE(bus.BackendPid(), pid);
    EXPECT_GT(bus.BackendPid(), 0);
    // Listening again: a notification sent now arrives.
    bus.Notify(QStringLiteral("vtl_back"), QByteArray::number(round));
    EXPECT_TRUE(heard.Has(QStringLiteral("back:%1").arg(round))) << round;
  }
  EXPECT_NE(bus.BackendPid(), before);
}

TEST_F(PgBus, RefusesChannelNamesThatAreNotPlain) {
  TPgBus bus(FDb->Conninfo());
  for (const char *bad : {"", "Upper", "with space", "semi;colon", "quote\"d"})
    EXPECT_THROW(bus.Listen(QString::fromLatin1(bad), [](const QByteArray &) {}), std::invalid_argument) << bad;
}

TEST_F(PgBus, NotifyThroughItsOwnConnectionSurvivesThatConnectionsLoss) {
  THeard heard;
  TPgBus bus(FDb->Conninfo());
  bus.Listen(QStringLiteral("vtl_send"), heard.On(QStringLiteral("send")));
  bus.Start();
  TPgBus sender(FDb->Conninfo());
  sender.Notify(QStringLiteral("vtl_send"), "before");
  ASSERT_TRUE(heard.Has(QStringLiteral("send:before")));
  // Every connection but the test's own and the listener's: the sender's.
  FDb->Conn().Query(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = "
                                   "current_database() AND pid NOT IN (pg_backend_pid(), $1)"),
                    {QString::number(bus.BackendPid())});
  sender.Notify(QStringLiteral("vtl_send"), "after");
  EXPECT_TRUE(heard.Has(QStringLiteral("send:after")));
  EXPECT_EQ(bus.Reconnections(), 0);
}

// A server on PostgreSQL drops its cached reads when any node writes: the
// schema's triggers notify 'vtl_data'.  The write here goes past the data
// service, as another node's would.
TEST_F(PgBus, AppOnPostgresDropsItsCacheWhenToldOfAWrite) {
  QTemporaryDir dir;
  vtl::server::TAppOptions o = AppOn(*FDb, dir);
  o.Seed = vtl::server::ESeed::Empty;
  o.CacheMillis = 60000;
  vtl::server::TServerApp app(o, [](const QString &) {});
  app.Start();
  const QString read = QStringLiteral("SELECT count(*) FROM WL_AD");
  const QByteArray before = app.Service().OpenPacked(read);
  // A write whose announcement is held back (triggers off for this session)
  // leaves the cached answer; the announcement then drops it.
  FDb->Conn().ExecScript(
      QStringLiteral("SET session_replication_role = replica;"
                     "INSERT INTO WL_AD(AdNote) VALUES ('from another node');"
                     "SET session_replication_role = origin"));
  EXPECT_EQ(app.Service().OpenPacked(read), before);  // still the cached answer
  TPgBus::Notify(FDb->Conn(), QStringLiteral("vtl_data"), QByteArray());
  EXPECT_TRUE(WaitFor([&] { return app.Service().OpenPacked(read) != before; }, 5000));
}

// A node remembers which members' bases of GetNewInfo are current, and
// rereads of their first page leave the database alone while nothing is
// written; a listing published through another node, once announced, makes
// the next first-page read move the base, so that it is not reported new
// after the member has seen it (with the result cache on and off).
TEST_F(PgBus, FirstPageReadAfterAnotherNodesListingMovesTheBase) {
  QTemporaryDir dir;
  vtl::server::TAppOptions o = AppOn(*FDb, dir);
  o.Seed = vtl::server::ESeed::Demo;
  vtl::server::TServerApp app(o, [](const QString &) {});
  app.Start();
  const QString page = QStringLiteral(
      "exec GetPage @tblName = 'VInfo',@fldName ='InfoId',@doCount = 0,@pageSize=10,@pageindex=1,@OrderType=1,"
      "@strWhere ='',@UserId=3");
  const QString news = QStringLiteral("exec GetNewInfo @UserId = 3,@WhereStr =''");
  auto base = [&] {
    return FDb->Conn().Scalar(QStringLiteral("SELECT LastInfoId FROM WL_NewInfoMark WHERE UserId = 3")).toLongLong();
  };
  for (const int cacheMs : {60000, 0}) {
    SCOPED_TRACE(cacheMs);
    app.Service().SetCacheLifetime(std::chrono::milliseconds(cacheMs));
    app.Service().OpenPacked(page);
    app.Service().OpenPacked(page);
    EXPECT_EQ(app.Service().Open(news)->Rows.size(), 0u);
    // Published elsewhere, its announcement held back, then sent.
    FDb->Conn().ExecScript(
        QStringLiteral("SET session_replication_role = replica;"
                       "INSERT INTO WL_info(InfoId, Info, publisherUserId, publishTime, invalidTime) SELECT "
                       "coalesce(max(InfoId), 0) + 1, "
                       "'另一节点', 1, localtimestamp(0), localtimestamp(0) + interval '1 day' FROM WL_info;"
                       "SET session_replication_role = origin"));
    const qint64 newest = FDb->Conn().Scalar(QStringLiteral("SELECT max(InfoId) FROM WL_info")).toLongLong();
    TPgBus::Notify(FDb->Conn(), QStringLiteral("vtl_data"), QByteArray());
    EXPECT_TRUE(WaitFor(
        [&] {
          app.Service().OpenPacked(page);
          return base() == newest;
        },
        5000));
    EXPECT_EQ(app.Service().Open(news)->Rows.size(), 0u);
  }
}

#else

TEST(PgBus, NeedsLibpq) { GTEST_SKIP() << "built without libpq: no PostgreSQL bus"; }

#endif

}  // namespace
}  // namespace vtl::test
