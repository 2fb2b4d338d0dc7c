// The client's own data-server client (TDataClient) against the server: log-in,
// page reads, statements, batches, key values and the write-back of edited
// result sets.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "TestClient.h"
#include "platform/core/AppSettings.h"
#include "platform/core/Utils.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"
#include "remote/DataClient.h"
#include "support/MemberLogIn.h"

using namespace vtl;
using namespace vtl::server;
using namespace vtl::server::test;

namespace {

class ServerRealClient : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // QCoreApplication keeps references to argc and argv, so they are static and outlive this
    // function. An instance made earlier in the process is reused, because Qt allows one at a
    // time.
    static int argc = 1;
    static char name[] = "test_server";
    static char *argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
  }

  void SetUp() override {
    // Each test gets its own server on its own directory, so the rows one test changes cannot
    // alter the counts that another expects.
    FApp = TSharedServer::StartNew(FDir.path(), ESeed::Demo);
    FClient = std::make_unique<remote::TDataClient>();
    ASSERT_TRUE(FClient->ConnToSvr(QStringLiteral("127.0.0.1"), FApp->Server().DataPorts()[2],
                                   GSettings().ServiceAccount, GSettings().ServicePassword));
    // What follows runs as the log-in window leaves it: for the administrator.
    ASSERT_NE(vtl::test::LogInMember(*FClient), 0);
  }
  void TearDown() override {
    FClient->DisConn();
    FClient.reset();
  }

  // Members are destroyed in reverse order, so the server goes before the directory holding its
  // files. TearDown has by then disconnected and released the client while the server was still
  // there.
  QTemporaryDir FDir;
  std::unique_ptr<TServerApp> FApp;
  std::unique_ptr<remote::TDataClient> FClient;
};

}  // namespace

TEST_F(ServerRealClient, RefusedPasswordFailsTheLogIn) {
  // A second client is used so that the refused log-in leaves the connection made in SetUp alone.
  // The account is the right one; only the password differs.
  remote::TDataClient other;
  EXPECT_FALSE(other.ConnToSvr(QStringLiteral("127.0.0.1"), FApp->Server().DataPorts()[0], GSettings().ServiceAccount,
                               QStringLiteral("wrong")));
}

TEST_F(ServerRealClient, ReadsPagesAndRunsStatements) {
  TClientDataSet page;
  ASSERT_TRUE(FClient->OpenAndataSetInfo(
      QStringLiteral("exec GetPage @tblName = 'VInfo',@fldName ='infoId',@doCount = 0,@pageSize=100,@pageindex=1,"
                     "@OrderType=1,@strWhere ='Foruminfo1 = 26 and ReceiverUserId = 0',@UserId=2"),
      &page));
  EXPECT_EQ(page.RecordCount(), 100);
  EXPECT_FALSE(page.FieldByName(QStringLiteral("Info"))->AsString().isEmpty());
  TClientDataSet login;
  ASSERT_TRUE(FClient->ExecProc(QStringLiteral("exec GetUserInfo @UserName = 'hbsd'"), true, &login));
  EXPECT_EQ(login.FieldByName(QStringLiteral("UserID"))->AsInteger(), 2);
  // The result is the number of rows changed: two ids in the list, so 2.
  EXPECT_EQ(FClient->ExeSQl(QStringLiteral("update WL_info set bargain = 1 where InfoId in (1, 2)")), 2);
  // The delete accounts for the 1; the procedure call before it adds nothing to the count.
  EXPECT_EQ(FClient->BathExecSqls(
                {QStringLiteral("exec UpdateUserInfo"), QStringLiteral("delete from WL_bargain where bargainID = 1")}),
            1);
  // The field comes first and the table second. The seeded types go up to id 4, so the key for a
  // new row has to be larger.
  EXPECT_GT(FClient->GetSvrmaxID(QStringLiteral("VIPID"), QStringLiteral("wl_vip")), 4);
  EXPECT_ANY_THROW(FClient->ExeSQl(QStringLiteral("select * from nowhere")));
}

TEST_F(ServerRealClient, EditedResultSetsWriteBack) {
  TClientDataSet vip;
  // A plain select with one table after from is a form from which the write-back can take its
  // table name.
  ASSERT_TRUE(FClient->OpenAndataSet(QStringLiteral("select * from WL_VIP"), &vip));
  ASSERT_TRUE(vip.Locate(QStringLiteral("VIPID"), 4));
  vip.Edit();
  vip.FieldByName(QStringLiteral("VIP"))->SetAsString(QStringLiteral("体验'会员"));
  // Post sends the edit to the server. The quote in the new text has to be doubled on the way, and
  // the Locate on the second set below shows that it arrived as typed.
  vip.Post();
  vip.Append();
  // The key is made read-only and gets no value here, and the row must still reach the server as
  // the fifth one.
  vip.Fields(0)->SetReadOnly(true);
  vip.FieldByName(QStringLiteral("VIP"))->SetAsString(QStringLiteral("钻石"));
  vip.FieldByName(QStringLiteral("privilege"))->SetAsString(QStringLiteral("海运;陆运;空运"));
  vip.Post();
  TClientDataSet check;
  ASSERT_TRUE(FClient->OpenAndataSet(QStringLiteral("select * from WL_VIP order by VIPID"), &check));
  ASSERT_EQ(check.RecordCount(), 5);
  check.Last();
  EXPECT_EQ(check.FieldByName(QStringLiteral("VIP"))->AsString(), QStringLiteral("钻石"));
  EXPECT_TRUE(check.Locate(QStringLiteral("VIP"), QStringLiteral("体验'会员")));
  // Locate moved the cursor to the edited row. Going back to the last row selects the added one,
  // which the order by VIPID puts at the end, so the delete takes that row and the count returns
  // to 4.
  check.Last();
  check.Delete();
  TClientDataSet after;
  ASSERT_TRUE(FClient->OpenAndataSet(QStringLiteral("select * from WL_VIP"), &after));
  EXPECT_EQ(after.RecordCount(), 4);
}
