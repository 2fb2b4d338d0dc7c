// Messages kept for offline members: kept while another connection holds the
// database's write lock, or their sender told when they cannot be.
#include "ChatFixture.h"

#include "support/Wait.h"

#include "chat/ChatRecords.h"

#include <sqlite3.h>

namespace vtl::test {
namespace {

using namespace std::chrono_literals;

QString Id(int64_t Imember) { return QString::number(Imember); }

// A second connection to the database file holding its write lock, as a
// long write transaction of the data server does.
class TWriteLock {
 public:
  explicit TWriteLock(const QString &Ipath) {
    EXPECT_EQ(sqlite3_open(Ipath.toUtf8().constData(), &FDb), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(FDb, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  }
  ~TWriteLock() { Release(); }
  void Release() {
    if (!FDb) return;
    sqlite3_exec(FDb, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(FDb);
    FDb = nullptr;
  }

 private:
  sqlite3 *FDb = nullptr;
};

using KeptMessages = TChatFixture;

TEST_F(KeptMessages, KeptOnceAWriterReleasesTheLock) {
  StopServer();
  FLimits.KeepBusyWait = 50ms;  // many tries fail while the lock is held
  FLimits.KeepRetryBudget = 60s;
  StartServer();
  auto ann = LoggedIn(kAnn);
  {
    TWriteLock lock(FDb->Path());
    ann->SaySome(Id(kCid), QStringLiteral("while the lock was held"));
    Pause(1500);
    EXPECT_EQ(Kept(kCid), 0);
  }
  ASSERT_TRUE(WaitUntil([&] { return Kept(kCid) == 1; }));
  EXPECT_TRUE(Logged(QStringLiteral("lost")).isEmpty());
  auto cid = LoggedIn(kCid);
  cid->GetMsg();
  auto rec = NextOf(*cid, 2);
  ASSERT_TRUE(rec);
  EXPECT_EQ(rec->Message.SenderId, Id(kAnn));
  EXPECT_EQ(rec->Message.Content, QStringLiteral("while the lock was held"));
  // Nothing came back to the sender.
  EXPECT_TRUE(Quiet(*ann, 200));
}

TEST_F(KeptMessages, SenderIsToldWhenTheTriesRunOut) {
  StopServer();
  FLimits.KeepBusyWait = 20ms;
  FLimits.KeepRetryBudget = 300ms;
  StartServer();
  auto ann = LoggedIn(kAnn);
  TWriteLock lock(FDb->Path());
  ann->SaySome(Id(kCid), QStringLiteral("cannot be kept"));
  auto rec = NextOf(*ann, 2);
  lock.Release();
  ASSERT_TRUE(rec);
  EXPECT_EQ(rec->Message.SenderId, QStringLiteral("999999"));
  EXPECT_EQ(rec->Message.Field2, Id(kAnn));
  EXPECT_EQ(rec->Message.Content, QStringLiteral("notkept %1 busy").arg(kCid));
  EXPECT_FALSE(vtl::remote::IsForcedLogout(rec->Message));
  const QStringList lost = Logged(QStringLiteral("lost"));
  ASSERT_EQ(lost.size(), 1);
  EXPECT_TRUE(lost[0].contains(Id(kAnn)) && lost[0].contains(Id(kCid))) << lost[0].toStdString();
  EXPECT_EQ(Kept(kCid), 0);
  EXPECT_TRUE(ann->SessionUp());
}

}  // namespace
}  // namespace vtl::test
