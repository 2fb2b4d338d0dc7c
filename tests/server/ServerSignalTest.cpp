// VTLServer as a process answers its signals: SIGUSR1 logs the result
// cache's counts and the server goes on serving; SIGTERM still stops it (the
// wait for SIGUSR1 must not keep its loop alive).
#include <gtest/gtest.h>
#include <signal.h>

#include <QTemporaryDir>

#include "ServerProcess.h"
#include "TestClient.h"

using namespace vtl::server::test;

namespace {

QString Page(int Ipage) {
  return QStringLiteral(
             "exec GetPage @tblName = 'VInfo',@fldName ='infoId',@doCount = 0,@pageSize=20,@pageindex=%1,"
             "@OrderType=1,@strWhere ='Foruminfo1 = 26 and ReceiverUserId = 0'")
      .arg(Ipage);
}

}  // namespace

TEST(ServerSignals, Usr1LogsCacheCountsAndTermStops) {
  QTemporaryDir dir;
  // A cache lifetime far longer than the test, so a repeated read is a hit.
  TServerProcess server(QStringLiteral(VTL_SERVER_EXE),
                        {QStringLiteral("--db"), dir.filePath(QStringLiteral("server.db")),
                         QStringLiteral("--data-base-port"), QStringLiteral("0"), QStringLiteral("--chat-port"),
                         QStringLiteral("0"), QStringLiteral("--cache-ms"), QStringLiteral("60000")},
                        dir.filePath(QStringLiteral("server.log")));
  ASSERT_TRUE(server.Ok()) << server.Log().toStdString();
  EXPECT_NE(server.ChatPort(), 0);
  TTestClient c(server.Port());
  ASSERT_EQ(c.LoginService(), 1001);
  // Pages 1 and 2 once (misses), page 2 again (a hit); a write is not counted.
  c.Open(Page(1));
  c.Open(Page(2));
  c.Open(Page(2));
  c.Exec(QStringLiteral("update WL_info set bargain = 0 where InfoId = 1"));
  server.Signal(SIGUSR1);
  ASSERT_GT(server.WaitLogged(QStringLiteral("result cache: 1 hits, 2 misses"), 0, 10000), 0)
      << server.Log().toStdString();
  // Still serving after the signal, and counting on.
  c.Open(Page(1));
  server.Signal(SIGUSR1);
  EXPECT_GT(server.WaitLogged(QStringLiteral("result cache: 1 hits, 3 misses"), 0, 10000), 0)
      << server.Log().toStdString();
  EXPECT_TRUE(server.Stop()) << "VTLServer did not stop on SIGTERM";
  EXPECT_TRUE(server.Log().contains(QStringLiteral("stopped")));
}
