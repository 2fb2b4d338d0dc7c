// Log-in checks, the authorizer, and hostile input: each bad connection is
// dropped while the server keeps serving everyone else, on each storage.
#include <gtest/gtest.h>
#include <zlib.h>

#include <QtEndian>

#include "TestClient.h"
#include "platform/core/AppSettings.h"
#include "platform/core/Utils.h"
#include "protocol/PackStream.h"

using namespace vtl;
using namespace vtl::server;
using namespace vtl::server::test;

namespace {

// The fixture's own Port hides this one inside the TEST_P bodies, so only the ServerLogin tests
// use it, and they run on the SQLite server.
uint16_t Port() { return TSharedServer::Get().Port(0); }

// A new connection still logs in and reads.
void ExpectServing(EStorage Istorage = EStorage::Sqlite) {
  // No other test here connects to index 4. The server must listen on at least five data ports, or
  // at() throws. A failed ASSERT below leaves only this helper, and the calling test goes on.
  TTestClient c(TSharedServer::Get(Istorage).Port(4));
  ASSERT_EQ(c.LoginService(), 1001);
  EXPECT_GT(c.Open(QStringLiteral("select * from WL_VIP"))->RecordCount(), 0);
}

// The cases that reach the storage, run on each.
class ServerAuthorizer : public ::testing::TestWithParam<EStorage> {
 protected:
  // A skip in SetUp keeps the test body from running, so Port() never tries to start a PostgreSQL
  // server where none can be reached.
  void SetUp() override { VTL_SKIP_UNLESS_STORAGE(GetParam()); }
  uint16_t Port(int Ii = 0) { return TSharedServer::Get(GetParam()).Port(Ii); }
};
// An empty subclass gives these tests a suite name of their own, which needs its own INSTANTIATE
// line below.
class ServerHostile : public ServerAuthorizer {};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Storages, ServerAuthorizer, ::testing::Values(EStorage::Sqlite, EStorage::Postgres),
                         TStorageName());
INSTANTIATE_TEST_SUITE_P(Storages, ServerHostile, ::testing::Values(EStorage::Sqlite, EStorage::Postgres),
                         TStorageName());

TEST(ServerLogin, AcceptsOnlyTheServiceAccount) {
  const TAppSettings &s = GSettings();
  struct {
    // The pairs are one wrong half at a time, then both halves empty: a right account with one
    // character too many in the password, then a right password under an unknown account.
    QString Account, Password;
  } refused[] = {{s.ServiceAccount, s.ServicePassword + QStringLiteral("x")},
                 {QStringLiteral("someone"), s.ServicePassword},
                 {QString(), QString()}};
  for (const auto &r : refused) {
    TTestClient c(Port());
    EXPECT_EQ(c.Login(r.Account, r.Password), 0);
    EXPECT_TRUE(c.WaitClosed());
  }
  TTestClient plain(Port());  // the password sent unscrambled
  plain.SendRaw(TTestClient::Text(s.ServiceAccount + QLatin1Char('|') + s.ServicePassword));
  // A refusal must be an answered 0. If the connection closed or timed out without an answer, -99
  // takes its place and the check fails.
  EXPECT_EQ(plain.ReadInt().value_or(-99), 0);
  TTestClient ok(Port());
  EXPECT_EQ(ok.LoginService(), 1001);
}

TEST(ServerLogin, RequestsBeforeLogInAreNotServed) {
  TTestClient c(Port());
  c.SendRequest(1, TTestClient::Text(QStringLiteral("delete from WL_info")));  // read as a log-in line
  EXPECT_TRUE(c.WaitClosed());
  ExpectServing();
  EXPECT_GT(TTestClient(Port()).LoginService(), 0);
}

TEST_P(ServerAuthorizer, RefusesWhatClientsMayNotDo) {
  TTestClient c(Port());
  ASSERT_EQ(c.LoginService(), 1001);
  const char *refused[] = {
      "ATTACH DATABASE '/tmp/vtl_attack.db' AS x",
      "PRAGMA table_info(WL_info)",
      "select load_extension('/tmp/x.so')",
      "CREATE TABLE t(a)",
      "DROP TABLE WL_info",
      "ALTER TABLE WL_info ADD COLUMN x",
      "CREATE TEMP VIEW v AS SELECT 1",
      "CREATE TRIGGER t AFTER INSERT ON WL_info BEGIN SELECT 1; END",
      "select * from sqlite_master",
      "select * from WL_SysStamp",
      "insert into WL_NewInfoMark values (1, 1)",
      "update WL_ChatMessage set Delivered = 1",
      "BEGIN",
      "VACUUM",
      "select * from nowhere",
  };
  for (const char *sql : refused) {
    // EServerError comes only from a -1 reply, while a dropped connection throws a plain
    // runtime_error. The check therefore demands a refusal that leaves the connection open, on the
    // command for statements and on the one for result sets.
    EXPECT_THROW(c.Exec(QString::fromLatin1(sql)), EServerError) << sql;
    EXPECT_THROW(c.Open(QString::fromLatin1(sql)), EServerError) << sql;
  }
  EXPECT_GT(c.Open(QStringLiteral("select * from WL_VIP"))->RecordCount(), 0);  // same connection still works
}

TEST_P(ServerHostile, BadFramesCloseOnlyThatConnection) {
  // This is 16777217, one byte over the limit, so the frame is refused for its announced length
  // alone.
  const QByteArray big = TTestClient::Int(16 * 1024 * 1024 + 1);
  // A frame is its length twice, then a 4-byte command and the payload, and the length counts
  // command and payload. The keep-alive case announces 8, which is 4 for the command and 4 that
  // should not be there.
  const QByteArray cases[] = {
      TTestClient::Int(12) + TTestClient::Int(13) + TTestClient::Int(1),    // heads differ
      big + big,                                                            // over 16 MiB
      TTestClient::Int(2) + TTestClient::Int(2) + QByteArray("xx"),         // shorter than a command
      TTestClient::Int(4) + TTestClient::Int(4) + TTestClient::Int(12345),  // unknown command
      TTestClient::Int(12) + TTestClient::Int(12) + TTestClient::Int(1) + TTestClient::Int(99) +
          TTestClient::Int(0),  // text length past the end
      TTestClient::Int(8) + TTestClient::Int(8) + TTestClient::Int(4) + TTestClient::Int(0),  // keep-alive + bytes
  };
  for (const QByteArray &frame : cases) {
    TTestClient c(Port());
    ASSERT_EQ(c.LoginService(), 1001);
    c.SendRaw(frame);
    EXPECT_TRUE(c.WaitClosed()) << frame.toHex().toStdString();
  }
  ExpectServing(GetParam());
}

TEST_P(ServerHostile, BatchBombsAreRefused) {
  // A head announcing 1 GiB, and a real stream that inflates past 16 MiB.
  QByteArray liar = QByteArray(8, '\0');
  // The first 8 bytes of a packed block hold the unpacked size, little-endian. Here they claim
  // 1073741824 bytes while only 8 bytes follow.
  qToLittleEndian<quint64>(quint64(1) << 30, liar.data());
  liar += QByteArray::fromHex("789c030000000001");
  // A run of one letter packs very small, so the frame passes the length limit and only the
  // unpacked 17 MiB are too much.
  QByteArray bomb(17 * 1024 * 1024, 'a');
  PackStream(bomb);
  QByteArray noise("not a zlib stream at all");
  for (const QByteArray &block : {liar, bomb, noise}) {
    TTestClient c(Port());
    ASSERT_EQ(c.LoginService(), 1001);
    // The block is framed by hand because Batch() would pack it once more.
    c.SendRequest(110, TTestClient::Int(int32_t(block.size())) + block);
    EXPECT_TRUE(c.WaitClosed());
  }
  ExpectServing(GetParam());
}

TEST_P(ServerHostile, ZeroBytesInStatementsAreRefused) {
  // SQLite reads a text only up to a zero byte; a statement walk that does
  // not notice never ends (and a batch would keep the write lock).
  const QString nul(QChar(0));
  TTestClient c(Port());
  ASSERT_EQ(c.LoginService(), 1001);
  // The first text has nothing before its zero byte, the second has a complete statement before it
  // and another after it. All requests share one connection, so each refusal must leave it usable.
  for (const QString &sql : {nul, QStringLiteral("select 1;") + nul + QStringLiteral("select 2")}) {
    EXPECT_THROW(c.Exec(sql), EServerError);
    EXPECT_THROW(c.Exec(sql, 1010), EServerError);
    EXPECT_THROW(c.Batch({sql}), EServerError);
  }
  ExpectServing(GetParam());
}

TEST_P(ServerHostile, DroppedAndStalledClientsDoNotBlockOthers) {
  {
    TTestClient quitter(Port());
    ASSERT_EQ(quitter.LoginService(), 1001);
    // 1000 bytes are announced but only 14 sent, the command and ten more, so the server is still
    // waiting when the destructor closes the socket.
    quitter.SendRaw(TTestClient::Int(1000) + TTestClient::Int(1000) + TTestClient::Int(1) + QByteArray(10, 'x'));
  }  // gone mid-request
  // This client and the silent one stay connected until the test ends, so the checks below run
  // while both are pending.
  TTestClient staller(Port());
  ASSERT_EQ(staller.LoginService(), 1001);
  staller.SendRaw(TTestClient::Int(1000) + TTestClient::Int(1000));  // a head and nothing more
  TTestClient silent(Port());                                        // not even a log-in
  ExpectServing(GetParam());
  TTestClient other(Port(3));
  ASSERT_EQ(other.LoginService(), 1001);
  // No reply is read for a keep-alive. The Exec below takes the next integer to arrive as its own
  // status.
  other.KeepAlive();
  EXPECT_EQ(other.Exec(QStringLiteral("exec UpdateUserInfo")), 0);
}

TEST_P(ServerHostile, IdleConnectionsAreClosed) {
  QTemporaryDir dir;
  // The idle limit is 1 second, and WaitClosed below allows about 4. The directory is declared
  // first so that it outlives the server using it.
  auto app = TSharedServer::StartNew(dir.path(), ESeed::Empty, 1, GetParam());
  TTestClient idle(app->Server().DataPorts()[0]);
  ASSERT_EQ(idle.LoginService(), 1001);
  EXPECT_TRUE(idle.WaitClosed(4));
  TTestClient fresh(app->Server().DataPorts()[1]);
  EXPECT_EQ(fresh.LoginService(), 1001);
}
