#pragma once
// A chat server on a free loopback port over a fresh database with a few
// members, and helpers to read pushed records with a bound on the wait.
#include <gtest/gtest.h>

#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <mutex>
#include <optional>

#include "chat/ChatServer.h"
#include "db/ServerDb.h"
#include "remote/ChatRecord.h"
#include "remote/FileClient.h"

namespace vtl::test {

// Members of the small seed.
inline constexpr int64_t kAnn = 2001, kBob = 2002, kCid = 2003;

class TChatFixture : public ::testing::Test {
 public:
  static bool WaitUntil(const std::function<bool()> &Icond, int Ims = 5000);

 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts (again) on Iport (0: a free one) over the same database file.
  void StartServer(int Iport = 0);
  void StopServer();
  std::unique_ptr<vtl::remote::TfileClient> LoggedIn(int64_t Imember);
  bool LogIn(vtl::remote::TfileClient &Iclient, int64_t Imember);
  // Waits (at most 5 s) for the next record.
  static std::optional<vtl::remote::TChatRecord> Next(vtl::remote::TfileClient &Iclient);
  // Waits for the next record with head Ihead, skipping others.
  static std::optional<vtl::remote::TChatRecord> NextOf(vtl::remote::TfileClient &Iclient, int32_t Ihead);
  // True when nothing arrives within Ims.
  static bool Quiet(vtl::remote::TfileClient &Iclient, int Ims);
  int64_t Kept(int64_t Imember);
  QVariant MemberValue(int64_t Imember, const QString &Icolumn);
  // Lines the server logged that contain Itext.
  QStringList Logged(const QString &Itext);

  QTemporaryDir FDir;
  std::unique_ptr<vtl::server::TServerDb> FDb;
  std::unique_ptr<vtl::server::chat::TChatServer> FServer;
  vtl::server::chat::TChatLimits FLimits;
  int FPort = 0;
  std::mutex FLogLock;
  QStringList FLogLines;
};

}  // namespace vtl::test
