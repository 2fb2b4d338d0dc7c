// The query facade against an in-process VTLServer.
#include <gtest/gtest.h>

#include "RemoteFixture.h"
#include "platform/data/ClientDataSet.h"
#include "remote/HostAddress.h"
#include "remote/QueryFacade.h"
#include "remote/RemoteError.h"

using namespace vtl;
using namespace vtl::remote;
using namespace vtl::remote::test;

namespace {

// Checks the layer that callers use for queries: it formats statements, collects batches and
// resolves host names, then hands the work to the data client it owns. Each test logs in as the
// service account and then as a member, and finds three rows, two of which share a name so that
// counts and filters differ. Queries without a target land in one shared dataset, while the others
// fill and return the dataset they were given. Results are read back through `Column`, which uses
// that shared dataset as well.
class QueryFacadeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureApp();
    server = std::make_unique<TTestServer>();
    helper = std::make_unique<TQueryFacade>(server->Port());
    // The port -1 keeps the one given to the constructor, so a facade can be created first and
    // connected later.
    ASSERT_TRUE(helper->ReConnSvr("127.0.0.1", -1, ServiceAccount(), ServicePassword()));
    ASSERT_NE(vtl::test::LogInMember(*helper), 0);
    helper->MyExec("insert into WL_VIP(VIPID,VIP) values (1,'普通')");
    helper->MyExec("insert into WL_VIP(VIPID,VIP) values (2,'金牌')");
    helper->MyExec("insert into WL_VIP(VIPID,VIP) values (3,'金牌')");
  }

  QStringList Column(const QString &Isql) {
    QStringList out;
    // This is the facade's shared dataset, which the next such query overwrites. The values are
    // therefore copied into a list before returning.
    TClientDataSet *ds = helper->OpenDataset(Isql);
    for (ds->First(); !ds->Eof(); ds->Next()) out << ds->Fields(0)->AsString();
    return out;
  }

  std::unique_ptr<TTestServer> server;
  std::unique_ptr<TQueryFacade> helper;
};

}  // namespace

TEST_F(QueryFacadeTest, CreatePresetsTheLocalAddressAndPort) {
  // Only stores the address; no server needs to listen on this port.
  TQueryFacade h(9003);
  EXPECT_EQ(h.FDataClient->FHost, "127.0.0.1");
  EXPECT_EQ(h.FDataClient->FPort, 9003);
  EXPECT_FALSE(h.FDataClient->IsConnected());
  ASSERT_TRUE(h.FPublic);
}

TEST_F(QueryFacadeTest, OpenDatasetReturnsTheDatasetItWasGivenFilled) {
  TClientDataSet ds;
  EXPECT_EQ(helper->OpenDataset(&ds, "select * from WL_VIP"), &ds);
  EXPECT_EQ(ds.RecordCount(), 3);
  EXPECT_EQ(helper->OpenDataset("select * from WL_VIP where VIPID=1"), helper->FPublic.get());
  EXPECT_EQ(helper->FPublic->RecordCount(), 1);
  // `%s` inserts the bare text, so the quotes belong to the format. Keys 2 and 3 carry the name,
  // and only 3 is above 2.
  EXPECT_EQ(helper->OpenDataset(&ds, "select * from WL_VIP where VIP='%s' and VIPID>%d", {"金牌", 2}), &ds);
  EXPECT_EQ(ds.RecordCount(), 1);
  EXPECT_EQ(helper->OpenTable("WL_VIP", &ds), &ds);
  EXPECT_EQ(ds.RecordCount(), 3);
  // The recorded text is exactly what was sent, with its capital letter and trailing space.
  EXPECT_EQ(helper->FDataClient->RecordedSql(&ds), "Select * from WL_VIP ");
  EXPECT_EQ(helper->OpenDatasetInfo(&ds, "select VIP from WL_VIP"), &ds);
  EXPECT_EQ(helper->OpenDatasetInfoNew(&ds, "select VIPID from WL_VIP"), &ds);
  // The previous call left a VIP field, so the new name shows that the dataset was refilled and
  // not merely returned.
  EXPECT_EQ(ds.Fields(0)->FieldName(), "VIPID");
  EXPECT_EQ(helper->OpenDatasetInfoFind(&ds, "select VIP from WL_VIP where VIPID=2"), &ds);
  EXPECT_EQ(ds.Fields(0)->AsString(), "金牌");
}

// The value goes into the statement as it stands: text must bring its own quotes, numbers need
// none.
TEST_F(QueryFacadeTest, GetCountPutsTheValueInAsGiven) {
  EXPECT_EQ(helper->GetCount("WL_VIP", "VIP", "'金牌'"), 2);
  EXPECT_EQ(helper->GetCount("WL_VIP", "VIPID", "3"), 1);
  EXPECT_EQ(helper->GetCount("WL_VIP", "VIP", "'银牌'"), 0);
  // Without quotes the text is a name to the server.
  EXPECT_THROW(helper->GetCount("WL_VIP", "VIP", "金牌"), ERemoteError);
}

// Each statement passes through the formatter, so a literal percent sign must be doubled even when
// there are no arguments. The formatter doesn't escape quotes either: "it''s" is already written
// for SQL and is stored as "it's".
TEST_F(QueryFacadeTest, ExecAnSqlFormatsEvenWithoutArguments) {
  helper->ExecAnSql("update WL_VIP set privilege='100%%' where VIPID=1");
  helper->ExecAnSql("update WL_VIP set privilege='%s' where VIPID=%d", {"it''s", 2});
  helper->ExecAnSql(QVariant(), "update WL_VIP set privilege='%d%%' where VIPID=3", {50});
  EXPECT_EQ(Column("select privilege from WL_VIP order by VIPID"), QStringList({"100%", "it's", "50%"}));
  // A lone percent sign is a format error, and nothing is sent.
  EXPECT_THROW(helper->ExecAnSql("update WL_VIP set privilege='5%' where VIPID=1"), std::invalid_argument);
  EXPECT_EQ(Column("select privilege from WL_VIP where VIPID=1"), QStringList({"100%"}));
}

TEST_F(QueryFacadeTest, BathExecAfterARefusalSendsTheOldStatementsWithTheNewOnes) {
  EXPECT_EQ(helper->BathExec(), 0) << "an empty list sends nothing";
  // An empty statement is accepted but not queued.
  EXPECT_TRUE(helper->AddBathExecSql(""));
  EXPECT_TRUE(helper->BatchList().isEmpty());
  // Key 3 exists since SetUp, so the insert breaks the key and the whole batch is refused.
  helper->AddBathExecSql("insert into WL_VIP(VIPID,VIP) values (%d,'%s')", {3, "dup"});
  EXPECT_THROW(helper->BathExec(), ERemoteError);
  EXPECT_EQ(helper->BatchList().size(), 1) << "a refused batch stays";
  // Removes the obstacle, so the statement left in the list can succeed on the next run.
  helper->MyExec("delete from WL_VIP where VIPID=3");
  helper->AddBathExecSql("insert into WL_VIP(VIPID,VIP) values (4,'new')");
  // One row from the kept insert and one from the new one. A caller that doesn't want the old
  // statement sent again must account for this.
  EXPECT_EQ(helper->BathExec(), 2);
  EXPECT_TRUE(helper->BatchList().isEmpty());
  EXPECT_EQ(Column("select VIP from WL_VIP order by VIPID"), QStringList({"普通", "金牌", "dup", "new"}));
  EXPECT_EQ(helper->BathExecSqls({"delete from WL_VIP where VIPID>2"}), 2);
}

// Unlike a refusal, a missing session empties the list and returns 0, so these statements are not
// sent later.
TEST_F(QueryFacadeTest, BathExecWithTheSessionDownDropsTheList) {
  TQueryFacade down(server->Port());
  down.AddBathExecSql("delete from WL_VIP");
  EXPECT_EQ(down.BathExec(), 0);
  EXPECT_TRUE(down.BatchList().isEmpty());
  EXPECT_EQ(Column("select VIPID from WL_VIP").size(), 3);
}

TEST_F(QueryFacadeTest, SessionDownQueriesLeaveTheirTarget) {
  TQueryFacade down(server->Port());
  TClientDataSet ds;
  helper->OpenDataset(&ds, "select * from WL_VIP");
  // The return value is the target even though nothing was fetched, so it says nothing about
  // success. The three old rows are still there.
  EXPECT_EQ(down.OpenDataset(&ds, "select * from WL_VIP where VIPID=1"), &ds);
  EXPECT_EQ(ds.RecordCount(), 3);
  down.MyExec("delete from WL_VIP");
  EXPECT_EQ(Column("select VIPID from WL_VIP").size(), 3);
}

TEST_F(QueryFacadeTest, HostNamesAreResolvedFirst) {
  TQueryFacade h(server->Port());
  // The data client alone takes only numeric addresses, so the name has to be resolved before it
  // gets there.
  EXPECT_TRUE(h.ReConnSvr("localhost", server->Port(1), ServiceAccount(), ServicePassword()));
  EXPECT_EQ(h.FDataClient->FHost, "127.0.0.1");
  TQueryFacade bad(server->Port());
  // The `.invalid` domain is reserved and doesn't resolve, so this fails before a connection is
  // tried.
  EXPECT_FALSE(bad.ReConnSvr("no-such-host.invalid", -1, ServiceAccount(), ServicePassword()));
  EXPECT_FALSE(bad.FDataClient->IsConnected());
}

TEST_F(QueryFacadeTest, ConnetToSvrLogsInWithAnEmptyAccount) {
  TQueryFacade h(server->Port());
  // The address and port are right; it is the empty account that gets refused, and the client then
  // counts as disconnected.
  EXPECT_FALSE(h.ConnetToSvr("127.0.0.1", server->Port())) << "the server wants the service account";
  EXPECT_TRUE(h.FDataClient->FIsDisConn.load());
  // 300 is above the 255 that a part of an IPv4 address can hold.
  EXPECT_FALSE(h.ConnetToSvr("300.1.1.1", server->Port()));
}

// The name is replaced in place, and only on success, so a caller can still show the original
// after a failure.
TEST(ResolveHostAddress, GivesTheFirstIPv4AddressOrLeavesTheName) {
  QString name = "localhost";
  EXPECT_TRUE(ResolveHostAddress(name));
  EXPECT_EQ(name, "127.0.0.1");
  QString bad = "no-such-host.invalid";
  EXPECT_FALSE(ResolveHostAddress(bad));
  EXPECT_EQ(bad, "no-such-host.invalid");
  QString empty;
  EXPECT_FALSE(ResolveHostAddress(empty));
}
