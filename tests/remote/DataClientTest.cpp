// The data client against an in-process VTLServer on free loopback ports.
#include <gtest/gtest.h>

#include <future>

#include "RemoteFixture.h"
#include "platform/core/Dialogs.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataError.h"
#include "remote/RemoteError.h"

using namespace vtl;
using namespace vtl::remote;
using namespace vtl::remote::test;

namespace {

// Drives a real data client over loopback TCP and checks each effect from a second connection, so
// a test sees what the server stored, not what the client believes. Requests go through `client`;
// `VipRows` reads WL_VIP back through `other`. Opening a dataset also hooks its post and delete
// handlers, so later edits of the rows turn into SQL on the same connection. Tests start from two
// rows with the keys 1 and 2, which is why the next free key is 3 throughout. Dialogs are
// scripted, so a message can be counted and read instead of waiting for a user.
class DataClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureApp();
    server = std::make_unique<TTestServer>();
    client = LoggedInClient(server->Port());
    ASSERT_TRUE(client);
    // Another port of the same server, hence the same database but a separate connection. A
    // mistake in the framing of `client` can't distort what `other` reads.
    other = LoggedInClient(server->Port(1));
    ASSERT_TRUE(other);
    // ExeSQl returns the number of affected rows, so 1 proves the insert itself and not just a
    // reply.
    ASSERT_EQ(client->ExeSQl("insert into WL_VIP(VIPID,VIP,privilege) values (1,'普通','p1')"), 1);
    ASSERT_EQ(client->ExeSQl("insert into WL_VIP(VIPID,VIP,privilege) values (2,'金牌','p2')"), 1);
  }

  // What a second connection sees in WL_VIP, as "id:VIP:privilege" lines.
  QStringList VipRows() {
    TClientDataSet ds;
    other->OpenAndataSet("select * from WL_VIP order by VIPID", &ds);
    QStringList rows;
    // A null column reads as an empty string, so a row without a privilege becomes "3:银牌:" with
    // nothing after the last colon.
    for (ds.First(); !ds.Eof(); ds.Next())
      rows << QStringLiteral("%1:%2:%3")
                  .arg(ds.Fields(0)->AsString(), ds.Fields(1)->AsString(), ds.Fields(2)->AsString());
    return rows;
  }

  // Members are destroyed in reverse order: the clients go first and close their connections while
  // the server still runs. Keep the server declared above them.
  std::unique_ptr<TTestServer> server;
  std::unique_ptr<TDataClient> client;
  std::unique_ptr<TDataClient> other;
  TScriptedDialogs dialogs;
  // Takes `dialogs` by name, so it must be declared after it; it is then also destroyed first.
  TDialogsScope dialogsScope{dialogs};
};

}  // namespace

TEST_F(DataClientTest, LogInStartsTheSession) {
  EXPECT_TRUE(client->IsLoggedIn());
  EXPECT_TRUE(client->IsConnected());
  EXPECT_FALSE(client->FIsDisConn.load());
  EXPECT_EQ(client->FHost, "127.0.0.1");
  EXPECT_EQ(client->FPort, server->Port());
  EXPECT_EQ(client->Facc, ServiceAccount());
  EXPECT_EQ(client->Fpsd, ServicePassword()) << "kept as typed, scrambled only on the wire";
}

// A refused log-in has to be told apart from a lost connection: the client may reconnect by itself
// after a drop, but must not keep offering a wrong password.
TEST_F(DataClientTest, RefusedLogInClosesAndIsNotRetried) {
  TDataClient c;
  // Much shorter than the wait of 300 below, so a retry would have many chances to show itself.
  c.SetCheckInterval(20);
  EXPECT_FALSE(c.ConnToSvr("127.0.0.1", server->Port(), ServiceAccount(), "wrong password"));
  EXPECT_FALSE(c.IsLoggedIn());
  EXPECT_TRUE(c.FIsDisConn.load());
  EXPECT_FALSE(c.TransportUp());
  bool retried = false;
  // The predicate returns false on purpose: the wait then runs its full time with the event loop
  // alive, and the flag keeps even a brief attempt that is over by the next look.
  WaitFor(
      [&] {
        retried = retried || c.Reconnecting() || c.IsConnected();
        return false;
      },
      300);
  EXPECT_FALSE(retried);
  // Without a session ExeSQl returns 0 and raises nothing, so 0 alone doesn't tell "no row
  // matched" from "not sent". The two surviving rows settle it.
  EXPECT_EQ(c.ExeSQl("delete from WL_VIP"), 0);
  EXPECT_EQ(VipRows().size(), 2);
}

// ReConn takes only a numeric address and does no name lookup. A port of -1 means "keep the stored
// one", so SetConnParam has to run first for the second call to find its server.
TEST_F(DataClientTest, ReConnNeedsDottedAddressAndKeepsThePortForMinusOne) {
  TDataClient c;
  EXPECT_FALSE(c.ReConn("localhost", server->Port(), ServiceAccount(), ServicePassword()));
  EXPECT_FALSE(c.IsConnected());
  c.SetConnParam("127.0.0.1", server->Port(2));
  EXPECT_TRUE(c.ReConn("127.0.0.1", -1, ServiceAccount(), ServicePassword()));
  EXPECT_EQ(c.FPort, server->Port(2));
}

// Several refusals in a row on one connection. Each error reply must be read to its end, or its
// leftover bytes would be taken for the next answer.
TEST_F(DataClientTest, ServerErrorCarriesTheServersMessageAndTheStreamStaysUsable) {
  try {
    client->GetSvrmaxID("VIPID", "NoSuchTable");
    FAIL() << "no error raised";
  } catch (const ERemoteError &e) {
    EXPECT_EQ(e.Message(), "Invalid object name 'NoSuchTable'.");
    EXPECT_STREQ(e.what(), "Invalid object name 'NoSuchTable'.");
  }
  EXPECT_THROW(client->ExeSQl("update NoSuchTable set a=1"), ERemoteError);
  TClientDataSet ds;
  EXPECT_THROW(client->OpenAndataSet("select nocolumn from WL_VIP", &ds), ERemoteError);
  EXPECT_FALSE(ds.Active());
  // The proof that the stream is in step: the highest key is 2, so the next is 3. A leftover of
  // the errors above would give another number or an exception.
  EXPECT_EQ(client->GetSvrmaxID("VIPID", "WL_VIP"), 3);
}

TEST_F(DataClientTest, EveryOpenVariantFillsTheDatasetThroughItsOwnStream) {
  using TOpen = bool (TDataClient::*)(const QString &, TClientDataSet *);
  // Pairs each open method with the buffer its reply is kept in. A new variant needs its own
  // buffer and a row here.
  const std::pair<TOpen, QByteArray TDataClient::*> variants[] = {
      {&TDataClient::OpenAndataSet, &TDataClient::gLmemStream},
      {&TDataClient::OpenAndataSetInfo, &TDataClient::InfomemStream},
      {&TDataClient::OpenAndataSetInfoNew, &TDataClient::InfoNewmemStream},
      {&TDataClient::OpenAndataSetInfoFind, &TDataClient::InfoFindmemStream},
  };
  // The loop below works with clients of its own, so this counter must move by exactly one, for
  // the single open at the end.
  uint32_t sn = client->Fsn;
  for (const auto &[open, stream] : variants) {
    // A fresh client for each variant: its other three buffers are still empty, so a reply stored
    // in the wrong one shows at once.
    TDataClient c;
    ASSERT_TRUE(c.ConnToSvr("127.0.0.1", server->Port(), ServiceAccount(), ServicePassword()));
    TClientDataSet ds;
    ASSERT_TRUE((c.*open)("select * from WL_VIP where VIPID=2", &ds));
    EXPECT_EQ(ds.RecordCount(), 1);
    EXPECT_EQ(ds.FieldByName("VIP")->AsString(), "金牌");
    EXPECT_EQ(ds.RecNo(), 1);
    EXPECT_FALSE((c.*stream).isEmpty());
    for (const auto &[o2, s2] : variants) {
      if (s2 != stream) {
        EXPECT_TRUE((c.*s2).isEmpty());
      }
    }
    EXPECT_EQ(c.RecordedSql(&ds), "select * from WL_VIP where VIPID=2");
    // Opening hooks both handlers; without them edits would stay in the local rows.
    EXPECT_TRUE(ds.BeforePost && ds.BeforeDelete);
  }
  TClientDataSet ds;
  client->OpenAndataSet("select * from WL_VIP", &ds);
  EXPECT_EQ(client->Fsn, sn + 1);
}

// One dataset goes through all three kinds of change, and the server is checked after each,
// because the handlers build each statement from the current row and the recorded select.
TEST_F(DataClientTest, EditAppendAndDeleteReachTheServer) {
  TClientDataSet ds;
  ASSERT_TRUE(client->OpenAndataSet("select * from WL_VIP order by VIPID", &ds));
  ASSERT_TRUE(ds.Locate("VIPID", 2));
  ds.Edit();
  // The apostrophe has to be doubled in the SQL literal, and the percent sign must not be taken
  // for a format directive on the way.
  ds.FieldByName("VIP")->SetAsString("O'Brien 100%");
  ds.Post();
  EXPECT_EQ(VipRows(), QStringList({"1:普通:p1", "2:O'Brien 100%:p2"}));

  // Still false after an update: the flag is set by posting an appended row whose key field is
  // read-only.
  EXPECT_FALSE(client->IsInserIDfield.load());
  ASSERT_TRUE(ds.Fields(0)->ReadOnly()) << "the server marks its identity column read-only";
  ds.Append();
  ds.FieldByName("VIP")->SetAsString("银牌");
  ds.Post();
  EXPECT_TRUE(client->IsInserIDfield.load());
  // The client fills in the key even though the field is read-only to the user: highest key 2,
  // plus one.
  EXPECT_EQ(ds.FieldByName("VIPID")->AsInteger(), 3);
  EXPECT_EQ(VipRows(), QStringList({"1:普通:p1", "2:O'Brien 100%:p2", "3:银牌:"}));

  ASSERT_TRUE(ds.Locate("VIPID", 1));
  ds.Delete();
  EXPECT_EQ(VipRows(), QStringList({"2:O'Brien 100%:p2", "3:银牌:"}));
  EXPECT_EQ(ds.RecordCount(), 2);
  EXPECT_EQ(dialogs.Count(), 0);
}

// Four threads share one client, so a request and its reply must be one unit. If two exchanges
// interleaved, a thread would read the other key's name or a row count where a dataset belongs.
TEST_F(DataClientTest, RequestsFromSeveralThreadsNeverMixTheirReplies) {
  auto reader = [this](int Iid) {
    int wrong = 0;
    const QString expected = Iid == 1 ? "普通" : "金牌";
    for (int i = 0; i < 30; ++i) {
      TClientDataSet ds;
      client->OpenAndataSetInfo("select VIP from WL_VIP where VIPID=" + QString::number(Iid), &ds);
      if (ds.RecordCount() != 1 || ds.Fields(0)->AsString() != expected) ++wrong;
      // Changes only the privilege, so the name the other query expects stays fixed while the
      // threads run.
      if (client->ExeSQl("update WL_VIP set privilege='t' where VIPID=" + QString::number(Iid)) != 1) ++wrong;
    }
    return wrong;
  };
  std::vector<std::future<int>> runs;
  // `1 + t % 2` gives the keys 1, 2, 1, 2, so two threads compete on each row as well as on the
  // connection.
  for (int t = 0; t < 4; ++t) runs.push_back(std::async(std::launch::async, reader, 1 + t % 2));
  for (auto &r : runs) EXPECT_EQ(r.get(), 0);
}

// The flag outlives the dataset that set it, so it can't decide alone whether the key column is
// sent; the field's own read-only state counts too.
TEST_F(DataClientTest, InsertKeepsTheKeyColumnOnceItWasReadOnly) {
  TClientDataSet vip, vip2;
  client->OpenAndataSet("select * from WL_VIP", &vip);
  vip.Append();
  vip.FieldByName("VIP")->SetAsString("a");
  vip.Post();
  ASSERT_TRUE(client->IsInserIDfield.load());
  // A later set whose key is writable still sends it.
  client->OpenAndataSet("select * from WL_VIP", &vip2);
  // Affects this dataset only; the client's flag stays true from the post above.
  vip2.Fields(0)->SetReadOnly(false);
  vip2.Append();
  vip2.FieldByName("VIP")->SetAsString("b");
  vip2.Post();
  // Both parts are kept open, without the closing bracket, and the table name is in lower case.
  // Key 3 went to row "a", so this one gets 4.
  EXPECT_EQ(client->FSqlPart1, "insert into wl_vip(VIPID,VIP");
  EXPECT_EQ(client->FSqlPart2, "4,'b'");
  EXPECT_EQ(VipRows().last(), "4:b:");
}

TEST_F(DataClientTest, RefusedUpdateLeavesTheRowInEditing) {
  TClientDataSet ds;
  // The alias yields a field whose name is no column of the table, so the update built from the
  // fields is refused by the server although the select was fine.
  client->OpenAndataSet("select VIPID, VIP, privilege as nocolumn from WL_VIP order by VIPID", &ds);
  ds.Edit();
  ds.FieldByName("VIP")->SetAsString("changed");
  EXPECT_THROW(ds.Post(), ERemoteError);
  // The exception leaves Post before the row is committed locally, so the user's input survives
  // and can be corrected or cancelled.
  EXPECT_EQ(ds.State(), dsEdit);
  ds.Cancel();
  EXPECT_EQ(ds.FieldByName("VIP")->AsString(), "普通");
  EXPECT_EQ(VipRows().first(), "1:普通:p1");
}

TEST_F(DataClientTest, WithoutASelectThePostIsStoppedWithAMessage) {
  TClientDataSet ds;
  client->OpenAndataSet("select * from WL_VIP", &ds);
  // The same set filled by a statement that names no select.
  TClientDataSet copy;
  // Copies rows but no select. ReadySqls then hooks the handlers without recording one, so the
  // post has no statement to find its table in.
  copy.SetData(ds);
  client->ReadySqls(&copy);
  copy.Edit();
  copy.FieldByName("VIP")->SetAsString("x");
  // EAbort ends the operation after the user has already been told; the message itself went
  // through the dialog checked below.
  EXPECT_THROW(copy.Post(), EAbort);
  EXPECT_EQ(copy.State(), dsEdit);
  ASSERT_EQ(dialogs.Count(), 1);
  EXPECT_EQ(dialogs.Last().Kind, TDialogKind::Info);
  EXPECT_EQ(dialogs.Last().Text, "无法自动提交，请先执行select");
  EXPECT_EQ(VipRows().first(), "1:普通:p1");
}

TEST_F(DataClientTest, UnparsableSelectStopsTheDeleteWithAMessage) {
  TClientDataSet ds;
  // The server accepts the missing spaces, but the client's own parsing of the select does not, so
  // the rows arrive and only a change to them fails.
  ASSERT_TRUE(client->OpenAndataSet("select*from WL_VIP", &ds));
  ASSERT_EQ(ds.RecordCount(), 2);
  EXPECT_THROW(ds.Delete(), EAbort);
  // The handler runs before the row is removed, so stopping it keeps the local rows equal to the
  // server's.
  EXPECT_EQ(ds.RecordCount(), 2);
  ASSERT_EQ(dialogs.Count(), 1);
  EXPECT_EQ(dialogs.Last().Text, "SQL语句错误！");
  EXPECT_EQ(VipRows().size(), 2);
}

TEST_F(DataClientTest, AppendedRowSendsItsBlobAfterTheInsert) {
  TClientDataSet ads;
  client->OpenAndataSet("select * from WL_AD", &ads);
  // The length 15 covers four binary bytes and eleven of text; repeated 50 times that makes 750
  // bytes. The high bytes would be damaged by any text conversion on the way.
  const QByteArray picture = QByteArray("\xFF\xD8\xFF\xE0 jpeg bytes", 15).repeated(50);
  ads.Append();
  ads.FieldByName("AdNote")->SetAsString("banner");
  ads.FieldByName("adPic")->SetAsBytes(picture);
  ads.Post();
  // Read after Post, since the key is assigned while posting.
  const int id = ads.FieldByName("AdId")->AsInteger();
  // The blob travels without a reply; the next request on the connection
  // is answered after it.
  EXPECT_EQ(client->ExeSQl("update WL_AD set AdURL='u' where AdId=" + QString::number(id)), 1);
  TClientDataSet seen;
  other->OpenAndataSet("select AdId, AdNote, adPic from WL_AD", &seen);
  ASSERT_EQ(seen.RecordCount(), 1);
  EXPECT_EQ(seen.FieldByName("AdNote")->AsString(), "banner");
  EXPECT_EQ(seen.FieldByName("adPic")->AsBytes(), picture);
}

TEST_F(DataClientTest, HandlersOfADestroyedDatasetNeverReachANewOne) {
  auto first = std::make_unique<TClientDataSet>();
  client->OpenAndataSet("select * from WL_VIP", first.get());
  // Serves only as a lookup key after the reset and must not be dereferenced. A later dataset may
  // get the same address, so an entry left behind would hand it a foreign select.
  const TDataSet *address = first.get();
  first.reset();
  EXPECT_TRUE(client->RecordedSql(address).isEmpty()) << "the entry died with its dataset";
  TClientDataSet fresh;
  client->ReadySqls(&fresh);
  EXPECT_TRUE(client->RecordedSql(&fresh).isEmpty());
}

// The dataset keeps its handlers after the client is gone. They must notice that and raise, not
// reach into the destroyed object.
TEST_F(DataClientTest, HandlersOutlivingTheClientStopThePost) {
  TClientDataSet ds;
  {
    auto c = LoggedInClient(server->Port());
    c->OpenAndataSet("select * from WL_VIP", &ds);
  }
  ds.Edit();
  ds.FieldByName("VIP")->SetAsString("x");
  EXPECT_THROW(ds.Post(), ESessionDown);
  EXPECT_EQ(ds.State(), dsEdit);
}

TEST_F(DataClientTest, BatchRunsEveryLineAndARefusalRaises) {
  // The result is the sum of affected rows, one for each statement here.
  EXPECT_EQ(client->BathExecSqls(
                {"update WL_VIP set privilege='b' where VIPID=1", "update WL_VIP set privilege='b' where VIPID=2"}),
            2);
  EXPECT_EQ(VipRows(), QStringList({"1:普通:b", "2:金牌:b"}));
  EXPECT_THROW(client->BathExecSqls({"update WL_VIP set privilege='c'", "update NoSuchTable set a=1"}), ERemoteError);
  // The first statement was valid and would have set both rows to 'c'. They still hold 'b', so a
  // refused batch takes effect as a whole or not at all.
  EXPECT_EQ(VipRows(), QStringList({"1:普通:b", "2:金牌:b"}));
}

TEST_F(DataClientTest, GetSvrmaxIDBothForms) {
  EXPECT_EQ(client->GetSvrmaxID("VIPID", "WL_VIP"), 3);
  // Switches from the dedicated request to an ordinary `select max` through the dataset FQryForID,
  // created by then. Both ways must give highest key plus one.
  client->IsSpeedGetID = false;
  EXPECT_EQ(client->GetSvrmaxID("VIPID", "WL_VIP"), 3);
  ASSERT_TRUE(client->FQryForID);
  EXPECT_EQ(client->RecordedSql(client->FQryForID.get()), "select max(VIPID) as myid from WL_VIP");
}

// The flag tells whether a dataset comes back, and the failures differ with it: without a result
// the server's text follows a prefix, with one the message quotes the statement.
TEST_F(DataClientTest, ExecProcWithAndWithoutResult) {
  EXPECT_TRUE(client->ExecProc("update WL_VIP set privilege='q' where VIPID=1", false, nullptr));
  EXPECT_EQ(client->FLastInsertID, -1);
  EXPECT_EQ(VipRows().first(), "1:普通:q");
  TClientDataSet cds;
  EXPECT_TRUE(client->ExecProc("select VIP from WL_VIP order by VIPID", true, &cds));
  EXPECT_EQ(cds.RecordCount(), 2);
  // The result passes through the same buffer as OpenAndataSet, so either call replaces what the
  // other left there.
  EXPECT_FALSE(client->gLmemStream.isEmpty());
  try {
    client->ExecProc("update NoSuchTable set a=1", false, nullptr);
    FAIL();
  } catch (const ERemoteError &e) {
    EXPECT_TRUE(e.Message().startsWith("错误: ")) << e.what();
  }
  try {
    client->ExecProc("select nocolumn from WL_VIP", true, &cds);
    FAIL();
  } catch (const ERemoteError &e) {
    EXPECT_TRUE(e.Message().startsWith("执行语句<") && e.Message().endsWith(">时发生错误。")) << e.what();
  }
  try {
    // A result is requested but there is nowhere to put it. The request after this block shows
    // that the connection can still be used.
    client->ExecProc("select VIP from WL_VIP", true, nullptr);
    FAIL();
  } catch (const EDatabaseError &e) {
    EXPECT_STREQ(e.what(), "返回的数据集没有指定载体。");
  }
  EXPECT_EQ(client->ExeSQl("update WL_VIP set privilege='r' where VIPID=2"), 1) << "the stream stayed in step";
}

TEST_F(DataClientTest, PicturesAreStoredAsSent) {
  // The picture calls fill a column of an existing row, so both rows are inserted first.
  ASSERT_EQ(client->ExeSQl("insert into WL_UserPic(UserId,UserName) values (1001,'m')"), 1);
  ASSERT_EQ(client->ExeSQl("insert into WL_AD(AdId,AdNote) values (5,'ad')"), 1);
  const QByteArray face("raw picture bytes");
  client->UpdatePic(1001, &face);
  client->SetGGPicDelays(0, 0);
  const QByteArray banner("banner bytes");
  client->UpdateGGPic(5, &banner);
  // A null picture leaves the stored one alone; the query below still finds `face`.
  client->UpdatePic(1001, nullptr);
  TClientDataSet ds;
  client->OpenAndataSet("select Pic from WL_UserPic where UserId=1001", &ds);
  EXPECT_EQ(ds.Fields(0)->AsBytes(), face);
  client->OpenAndataSet("select adPic from WL_AD where AdId=5", &ds);
  EXPECT_EQ(ds.Fields(0)->AsBytes(), banner);
}

TEST_F(DataClientTest, KeepAliveHoldsTheSessionAndNoticesADrop) {
  client->SetCheckInterval(20);
  // Nothing to wait for: the time is there for the timer to fire while the event loop runs.
  WaitFor([] { return false; }, 150);
  EXPECT_TRUE(client->IsLoggedIn());
  EXPECT_EQ(client->ExeSQl("update WL_VIP set privilege='k' where VIPID=1"), 1) << "keep-alives have no reply";
  client->DisConn();
  // The session flag therefore doesn't prove an open connection; after DisConn only FIsDisConn and
  // IsConnected tell.
  EXPECT_TRUE(client->IsLoggedIn()) << "DisConn leaves the session flag";
  EXPECT_TRUE(client->FIsDisConn.load());
  WaitFor([] { return false; }, 100);
  EXPECT_FALSE(client->IsConnected()) << "a closed client is not reconnected";
}

// Uses a server of its own, because stopping it would also cut the fixture's second connection.
TEST(DataClientRestart, ReconnectsAfterTheServerRestarts) {
  EnsureApp();
  TTestServer server;
  auto client = LoggedInClient(server.Port());
  ASSERT_TRUE(client);
  client->SetCheckInterval(20);
  server.Stop();
  // The drop is noticed by the periodic check, which needs the running event loop of WaitFor.
  ASSERT_TRUE(WaitFor([&] { return !client->IsLoggedIn(); }));
  // Down: nothing is sent, nothing raised, the dataset is left alone.
  TClientDataSet ds;
  ds.AddField("x", ftInteger);
  ds.CreateDataSet();
  // One local row makes it visible whether a failed open clears its target.
  ds.AppendRow({1});
  EXPECT_EQ(client->ExeSQl("delete from WL_VIP"), 0);
  EXPECT_FALSE(client->OpenAndataSet("select * from WL_VIP", &ds));
  EXPECT_EQ(ds.RecordCount(), 1);
  EXPECT_EQ(client->BathExecSqls({"delete from WL_VIP"}), 0);
  EXPECT_FALSE(client->ExecProc("delete from WL_VIP", false, nullptr));

  server.Restart();
  // Being logged in is not enough: the reconnect must also have finished before the next request
  // goes out.
  ASSERT_TRUE(WaitFor([&] { return client->IsLoggedIn() && !client->Reconnecting(); }, 10000));
  EXPECT_FALSE(client->FIsDisConn.load());
  EXPECT_EQ(client->ExeSQl("insert into WL_VIP(VIPID,VIP) values (1,'a')"), 1);
}

TEST(DataClientRestart, PostWhileTheSessionIsDownIsStopped) {
  EnsureApp();
  TTestServer server;
  auto client = LoggedInClient(server.Port());
  ASSERT_TRUE(client);
  ASSERT_EQ(client->ExeSQl("insert into WL_VIP(VIPID,VIP) values (1,'a')"), 1);
  TClientDataSet ds;
  client->OpenAndataSet("select * from WL_VIP", &ds);
  client->SetCheckInterval(20);
  server.Stop();
  ASSERT_TRUE(WaitFor([&] { return !client->IsLoggedIn(); }));
  // Editing is local and works without a session; only Post and Delete need one, and both must
  // leave the row as it was when they are stopped.
  ds.Edit();
  ds.FieldByName("VIP")->SetAsString("b");
  EXPECT_THROW(ds.Post(), ESessionDown);
  EXPECT_EQ(ds.State(), dsEdit);
  ds.Cancel();
  EXPECT_THROW(ds.Delete(), ESessionDown);
  EXPECT_EQ(ds.RecordCount(), 1);
}
