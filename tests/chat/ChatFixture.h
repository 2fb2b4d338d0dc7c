#pragma once
// A chat server on a free loopback port over a fresh database with a few
// members, and helpers to read pushed records with a bound on the wait.
// TChatFixture runs on the SQLite file; TChatStorageFixture runs the same
// test on each storage (PostgreSQL as one node of the test program's own
// database, skipped without VTL_PG_CONNINFO).
#include <gtest/gtest.h>

#include <QStringList>
#include <QTemporaryDir>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "chat/ChatServer.h"
#include "db/ServerDb.h"
#include "remote/ChatClient.h"
#include "remote/ChatRecord.h"

namespace vtl::test {

// Members of the small seed.
inline constexpr int64_t kAnn = 2001, kBob = 2002, kCid = 2003;

enum class EChatStorage { Sqlite, Postgres };
std::string StorageName(const ::testing::TestParamInfo<EChatStorage> &Iinfo);
inline void PrintTo(EChatStorage Istorage, std::ostream *Ios) {
  *Ios << (Istorage == EChatStorage::Sqlite ? "Sqlite" : "Postgres");
}

class TChatFixture : public ::testing::Test {
 public:
  static bool WaitUntil(const std::function<bool()> &Icond, int Ims = 5000);

 protected:
  void SetUp() override;
  void TearDown() override;
  virtual EChatStorage Storage() const { return EChatStorage::Sqlite; }

  // Starts (again) on Iport (0: a free one) over the same database file.
  void StartServer(int Iport = 0);
  void StopServer();
  std::unique_ptr<vtl::remote::TChatClient> LoggedIn(int64_t Imember);
  // Logged in to the chat server on Iport.
  std::unique_ptr<vtl::remote::TChatClient> LoggedInAt(int Iport, int64_t Imember);
  // A session key for Imember in the store the chat servers share, as the
  // member's data log-in makes one: the chat log-in proves the member by it.
  QString KeyFor(int64_t Imember);
  QString MakeKey(int64_t Imember);
  // Lets every session key run out.
  void ExpireKeys();
  std::map<int64_t, QString> FKeys;  // made once per member
  bool LogIn(vtl::remote::TChatClient &Iclient, int64_t Imember);
  // Waits (at most 5 s) for the next record.
  static std::optional<vtl::remote::TChatRecord> Next(vtl::remote::TChatClient &Iclient);
  // Waits for the next record with head Ihead, skipping others.
  static std::optional<vtl::remote::TChatRecord> NextOf(vtl::remote::TChatClient &Iclient, int32_t Ihead);
  // True when nothing arrives within Ims.
  static bool Quiet(vtl::remote::TChatClient &Iclient, int Ims);
  int64_t Kept(int64_t Imember);
  QVariant MemberValue(int64_t Imember, const QString &Icolumn);
  // Stores messages from Ifrom to Ito as the server keeps them, in order.
  void InsertKept(int64_t Ifrom, int64_t Ito, const std::vector<QByteArray> &Icontents);
  // Deletes every kept message.
  void DeleteKept();
  // Lines the server logged that contain Itext.
  QStringList Logged(const QString &Itext);

  QTemporaryDir FDir;
  std::unique_ptr<vtl::server::TServerDb> FDb;
  QString FPgConninfo;  // on PostgreSQL
  std::unique_ptr<vtl::server::chat::TChatServer> FServer;
  vtl::server::chat::TChatLimits FLimits;
  int FPort = 0;
  std::mutex FLogLock;
  QStringList FLogLines;
};

// The same tests on the SQLite file and on PostgreSQL:
//   TEST_P(Suite, Name) ... INSTANTIATE_STORAGES(Suite);
class TChatStorageFixture : public TChatFixture, public ::testing::WithParamInterface<EChatStorage> {
 protected:
  EChatStorage Storage() const override { return GetParam(); }
};

#define INSTANTIATE_STORAGES(Suite)                                                                                   \
  INSTANTIATE_TEST_SUITE_P(Storage, Suite,                                                                            \
                           ::testing::Values(::vtl::test::EChatStorage::Sqlite, ::vtl::test::EChatStorage::Postgres), \
                           ::vtl::test::StorageName)

}  // namespace vtl::test
