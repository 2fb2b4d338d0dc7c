// Messages kept for offline members: kept while another connection holds the
// database's write lock, or their sender told when they cannot be; on each
// storage.
#include <sqlite3.h>

#include <QtEndian>
#include <algorithm>
#include <asio.hpp>
#include <set>
#include <thread>

#include "ChatFixture.h"
#include "chat/ChatRecords.h"
#include "db/AccessModeScope.h"
#include "platform/core/AppSettings.h"
#include "platform/core/Utils.h"
#include "protocol/AnsiCodec.h"
#include "protocol/Commands.h"
#include "support/Wait.h"

#ifdef VTL_HAVE_PG
#include "db/pg/PgConnection.h"
#endif

namespace vtl::test {
namespace {

using namespace std::chrono_literals;

QString Id(int64_t Imember) { return QString::number(Imember); }

// A write lock held by another connection, as a long write transaction of
// the data server holds it: on the SQLite file the database's write lock,
// on PostgreSQL the tables the chat server writes (reads go on).
class TWriteLock {
 public:
  virtual ~TWriteLock() = default;
  virtual void Release() = 0;
};

class TSqliteWriteLock : public TWriteLock {
 public:
  explicit TSqliteWriteLock(const QString &Ipath) {
    EXPECT_EQ(sqlite3_open(Ipath.toUtf8().constData(), &FDb), SQLITE_OK);
    // The server may be writing a presence right then: wait for it.
    sqlite3_busy_timeout(FDb, 10000);
    EXPECT_EQ(sqlite3_exec(FDb, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  }
  ~TSqliteWriteLock() override { Release(); }
  void Release() override {
    if (!FDb) return;
    sqlite3_exec(FDb, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(FDb);
    FDb = nullptr;
  }

 private:
  sqlite3 *FDb = nullptr;
};

#ifdef VTL_HAVE_PG
class TPgWriteLock : public TWriteLock {
 public:
  explicit TPgWriteLock(const QString &Iconninfo) {
    FConn = std::make_unique<vtl::server::TPgConnection>();
    FConn->Open(Iconninfo);
    FConn->ExecScript(QStringLiteral("BEGIN; LOCK TABLE WL_ChatMessage, WL_UserInfo IN EXCLUSIVE MODE"));
  }
  ~TPgWriteLock() override { Release(); }
  void Release() override {
    if (!FConn) return;
    FConn->ExecScript(QStringLiteral("COMMIT"));
    FConn.reset();
  }

 private:
  std::unique_ptr<vtl::server::TPgConnection> FConn;
};
#endif

class KeptMessages : public TChatStorageFixture {
 protected:
  std::unique_ptr<TWriteLock> WriteLock() {
#ifdef VTL_HAVE_PG
    if (!FPgConninfo.isEmpty()) return std::make_unique<TPgWriteLock>(FPgConninfo);
#endif
    return std::make_unique<TSqliteWriteLock>(FDb->Path());
  }
};

TEST_P(KeptMessages, KeptOnceAWriterReleasesTheLock) {
  StopServer();
  FLimits.KeepBusyWait = 50ms;  // many tries fail while the lock is held
  FLimits.KeepRetryBudget = 60s;
  StartServer();
  auto ann = LoggedIn(kAnn);
  {
    auto lock = WriteLock();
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

// Presence writes wait for the lock on the keeper's thread: log-ins, relay
// and presence pushes go on meanwhile, and the records are written after.
TEST_P(KeptMessages, ChatFlowsWhileTheDatabaseIsWriteLocked) {
  StopServer();
  FLimits.KeepBusyWait = 50ms;
  FLimits.KeepRetryBudget = 60s;
  StartServer();
  KeyFor(kAnn);  // the members' data log-ins came before the lock
  KeyFor(kBob);
  auto lock = WriteLock();
  // Each log-in and session end writes the member record; on the I/O thread
  // each would wait out the database's busy time-out (10 s).
  auto ann = LoggedIn(kAnn);
  ann->Getonlineuser(QStringLiteral(",%1").arg(kBob), 0);
  ASSERT_TRUE(NextOf(*ann, 100));
  auto bob = LoggedIn(kBob);
  ASSERT_TRUE(NextOf(*ann, 4));
  ann->SaySome(Id(kBob), QStringLiteral("while the lock is held"));
  auto there = NextOf(*bob, 2);
  ASSERT_TRUE(there);
  EXPECT_EQ(there->Message.Content, QStringLiteral("while the lock is held"));
  bob->SaySome(Id(kAnn), QStringLiteral("and back"));
  auto back = NextOf(*ann, 2);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->Message.Content, QStringLiteral("and back"));
  bob->DisConn();
  auto off = NextOf(*ann, 4);
  ASSERT_TRUE(off);
  EXPECT_EQ(off->State, 2);
  EXPECT_EQ(MemberValue(kAnn, QStringLiteral("IsOnline")).toInt(), 0);  // not written yet
  lock->Release();
  EXPECT_TRUE(WaitUntil([&] {
    return MemberValue(kAnn, QStringLiteral("IsOnline")).toInt() == 1 &&
           !MemberValue(kBob, QStringLiteral("LastLogoutTime")).toString().isEmpty();
  }));
  EXPECT_EQ(MemberValue(kBob, QStringLiteral("IsOnline")).toInt(), 0);
  EXPECT_TRUE(Logged(QStringLiteral("not written")).isEmpty());
}

TEST_P(KeptMessages, SenderIsToldWhenTheTriesRunOut) {
  StopServer();
  FLimits.KeepBusyWait = 20ms;
  FLimits.KeepRetryBudget = 300ms;
  StartServer();
  auto ann = LoggedIn(kAnn);
  auto lock = WriteLock();
  ann->SaySome(Id(kCid), QStringLiteral("cannot be kept"));
  auto rec = NextOf(*ann, 2);
  lock->Release();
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

namespace vtl::test {
namespace {

QByteArray Int(int32_t v) {
  QByteArray b(4, '\0');
  qToBigEndian<qint32>(v, b.data());
  return b;
}

// A member on a plain socket with a small receive window that reads only
// when told to, so that the server's writes back up.
class TRawMember {
 public:
  TRawMember(int Iport, int64_t Imember, const QString &Ikey) : FSocket(FIo) {
    FSocket.open(asio::ip::tcp::v4());
    FSocket.set_option(asio::socket_base::receive_buffer_size(4096));
    FSocket.connect({asio::ip::make_address("127.0.0.1"), uint16_t(Iport)});
    const QByteArray line = QByteArray::number(Imember) + "|" + ToAnsi(ScrambleHex(Ikey, GSettings().ChatScrambleKey));
    Write(Int(int32_t(line.size())) + line);
    FSocket.non_blocking(true);
  }
  void Write(const QByteArray &Ibytes) {
    asio::write(FSocket, asio::buffer(Ibytes.constData(), size_t(Ibytes.size())));
  }
  void AskForKept() { Write(Int(4) + Int(4) + Int(vtl::cmd::chat::GetMsg)); }

  // Reads until Idone holds, the peer closes or Ims pass; true unless the
  // time ran out.
  bool ReadUntil(const std::function<bool()> &Idone, int Ims) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(Ims);
    char buf[4096];
    while (!Idone()) {
      if (std::chrono::steady_clock::now() > end) return false;
      asio::error_code ec;
      const size_t n = FSocket.read_some(asio::buffer(buf), ec);
      if (ec == asio::error::would_block) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        continue;
      }
      if (ec) {
        Closed = true;
        return true;
      }
      FBytes.append(buf, qsizetype(n));
      Parse();
    }
    return true;
  }

  bool Closed = false;
  bool Answered = false;            // the log-in answer came
  std::vector<int> MessageNumbers;  // leading number of each message's content

 private:
  void Parse() {
    if (!Answered && FBytes.size() >= 4) {
      FBytes.remove(0, 4);
      Answered = true;
    }
    for (;;) {
      vtl::remote::TChatRecord rec;
      const qsizetype took = vtl::remote::ParseChatRecord(FBytes.constData(), FBytes.size(), rec);
      if (took == 0) return;
      FBytes.remove(0, took);
      if (rec.Kind == vtl::remote::EChatRecordKind::Message)
        MessageNumbers.push_back(rec.Message.Content.section(QLatin1Char(' '), 0, 0).toInt());
    }
  }

  asio::io_context FIo;
  asio::ip::tcp::socket FSocket;
  QByteArray FBytes;
};

TEST_P(KeptMessages, BacklogSurvivesACrashInTheMiddleOfDelivery) {
  constexpr int kCount = 3000;
  {
    std::vector<QByteArray> contents;
    for (int i = 0; i < kCount; ++i) contents.push_back(QByteArray::number(i) + ' ' + QByteArray(1000, 'p'));
    InsertKept(kAnn, kCid, contents);
  }
  std::set<int> seen;
  {
    TRawMember cid(FPort, kCid, KeyFor(kCid));
    cid.AskForKept();
    ASSERT_TRUE(cid.ReadUntil([&] { return cid.MessageNumbers.size() >= 200; }, 10000));
    FServer->Abandon();
    FServer.reset();
    // What the server had handed to its socket still arrives.
    ASSERT_TRUE(cid.ReadUntil([&] { return cid.Closed; }, 10000));
    seen.insert(cid.MessageNumbers.begin(), cid.MessageNumbers.end());
    ASSERT_LT(seen.size(), size_t(kCount)) << "the crash came after the whole backlog went out";
  }
  StartServer();
  TRawMember again(FPort, kCid, KeyFor(kCid));
  again.AskForKept();
  auto all = [&] {
    std::set<int> both = seen;
    both.insert(again.MessageNumbers.begin(), again.MessageNumbers.end());
    return both.size() == size_t(kCount);
  };
  again.ReadUntil(all, 20000);
  seen.insert(again.MessageNumbers.begin(), again.MessageNumbers.end());
  std::vector<int> missing;
  for (int i = 0; i < kCount; ++i)
    if (!seen.count(i)) missing.push_back(i);
  EXPECT_TRUE(missing.empty()) << missing.size() << " missing, the first " << (missing.empty() ? -1 : missing[0]);
  // The second delivery comes in order.
  EXPECT_TRUE(std::is_sorted(again.MessageNumbers.begin(), again.MessageNumbers.end()));
  EXPECT_TRUE(WaitUntil([&] { return Kept(kCid) == 0; }));
}

}  // namespace
}  // namespace vtl::test

namespace vtl::test {
namespace {

TEST_P(KeptMessages, QuotaRefusesNewMessagesAndKeepsTheOld) {
  struct TCase {
    const char *Name;
    int64_t MaxMessages;
    int64_t MaxBytes;
    int Accepted;  // of five 40-byte messages
  };
  const TCase cases[] = {
      {"by count", 2, 1 << 20, 2},
      {"by bytes", 100, 130, 3},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    StopServer();
    FLimits.KeptQuotaMessages = c.MaxMessages;
    FLimits.KeptQuotaBytes = c.MaxBytes;
    StartServer();
    auto ann = LoggedIn(kAnn);
    for (int i = 0; i < 5; ++i) ann->SaySome(Id(kCid), QStringLiteral("%1 ").arg(i) + QString(38, QLatin1Char('q')));
    for (int i = c.Accepted; i < 5; ++i) {
      auto answer = NextOf(*ann, 2);
      ASSERT_TRUE(answer) << i;
      EXPECT_EQ(answer->Message.SenderId, QStringLiteral("999999"));
      EXPECT_EQ(answer->Message.Content, QStringLiteral("notkept %1 full").arg(kCid));
    }
    EXPECT_TRUE(Quiet(*ann, 150));
    EXPECT_EQ(Kept(kCid), c.Accepted);
    EXPECT_EQ(Logged(QStringLiteral("refused")).size(), 5 - c.Accepted);
    // The messages kept first are the ones that arrive.
    auto cid = LoggedIn(kCid);
    cid->GetMsg();
    for (int i = 0; i < c.Accepted; ++i) {
      auto rec = NextOf(*cid, 2);
      ASSERT_TRUE(rec) << i;
      EXPECT_TRUE(rec->Message.Content.startsWith(QStringLiteral("%1 ").arg(i))) << i;
    }
    EXPECT_TRUE(Quiet(*cid, 150));
    ASSERT_TRUE(WaitUntil([&] { return Kept(kCid) == 0; }));
    // Room again once they were read.
    cid->DisConn();
    ASSERT_TRUE(WaitUntil([&] { return FServer->OnlineCount() == 1; }));
    ann->SaySome(Id(kCid), QStringLiteral("after reading"));
    EXPECT_TRUE(WaitUntil([&] { return Kept(kCid) == 1; }));
    DeleteKept();
    std::lock_guard<std::mutex> g(FLogLock);
    FLogLines.clear();
  }
}

INSTANTIATE_STORAGES(KeptMessages);

}  // namespace
}  // namespace vtl::test
