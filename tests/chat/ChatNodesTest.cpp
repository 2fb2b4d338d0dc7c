// Two chat servers as two nodes of one PostgreSQL database (the test
// program's own): members on different nodes chat, see each other's
// presence, get messages kept while they were offline on whichever node they
// come back to, and are forced out by a newer log-in on the other node; a
// node that crashes leaves no member online, and one whose bus connection
// drops reads presence again.
#include <QRegularExpression>
#include <set>
#include <stdexcept>

#include "ChatFixture.h"
#include "PgTestDb.h"
#include "chat/ChatNodes.h"

#ifdef VTL_HAVE_PG
#include "chat/PgChatNodes.h"
#include "chat/PgChatStore.h"
#include "db/pg/PgConnection.h"
#endif

namespace vtl::test {
namespace {

using vtl::server::chat::TNodeEvent;

// What a node makes of what the others send; anything else is dropped.
TEST(ChatNodeEvents, ParsesTheThreeKindsAndNothingElse) {
  struct TCase {
    const char *Payload;
    bool Ok;
    TNodeEvent::EKind Kind;
    int64_t Member;
    const char *Node;
    int64_t MsgId;
  };
  const TCase cases[] = {
      {"on 2001 a", true, TNodeEvent::Online, 2001, "a", 0},
      {"off 2001 node two", true, TNodeEvent::Offline, 2001, "node two", 0},
      {"deliver 2002 77", true, TNodeEvent::Kept, 2002, "", 77},
      {"on 2001", false, TNodeEvent::Online, 0, "", 0},
      {"on 2001 ", false, TNodeEvent::Online, 0, "", 0},
      {"on 0 a", false, TNodeEvent::Online, 0, "", 0},
      {"on -5 a", false, TNodeEvent::Online, 0, "", 0},
      {"on 02001 a", false, TNodeEvent::Online, 0, "", 0},
      {"deliver 2002 x", false, TNodeEvent::Kept, 0, "", 0},
      {"deliver 2002 0", false, TNodeEvent::Kept, 0, "", 0},
      {"logout 2001 a", false, TNodeEvent::Online, 0, "", 0},
      {"", false, TNodeEvent::Online, 0, "", 0},
  };
  for (const auto &c : cases) {
    TNodeEvent e;
    ASSERT_EQ(vtl::server::chat::ParseNodeEvent(QByteArray(c.Payload), e), c.Ok) << c.Payload;
    if (!c.Ok) continue;
    EXPECT_EQ(e.Kind, c.Kind) << c.Payload;
    EXPECT_EQ(e.Member, c.Member) << c.Payload;
    EXPECT_EQ(e.Node, QString::fromLatin1(c.Node)) << c.Payload;
    EXPECT_EQ(e.MsgId, c.MsgId) << c.Payload;
  }
}

#ifdef VTL_HAVE_PG

using vtl::remote::TChatClient;
using vtl::server::chat::TChatServer;

QString Id(int64_t Imember) { return QString::number(Imember); }

class ChatNodes : public TChatFixture {
 protected:
  void SetUp() override {
    FPg = TPgTestDb::Get();
    if (!FPg) GTEST_SKIP() << kPgSkipLine;
    FPg->Clear({kAnn, kBob, kCid});
    FPgConninfo = FPg->Conninfo();
    FLimits.LogoutGrace = std::chrono::milliseconds(300);
    FA = StartNode(QStringLiteral("a"));
    FB = StartNode(QStringLiteral("b"));
  }
  void TearDown() override {
    if (FA) FA->Stop();
    if (FB) FB->Stop();
  }

  std::unique_ptr<TChatServer> StartNode(const QString &Iname) {
    vtl::server::chat::TChatOptions o;
    o.Port = 0;
    o.Limits = FLimits;
    o.NodeCheck = std::chrono::milliseconds(200);
    auto log = [this, Iname](const QString &Iline) {
      std::lock_guard<std::mutex> g(FLogLock);
      FLogLines << Iname + QStringLiteral(": ") + Iline;
    };
    auto store = std::make_unique<vtl::server::chat::TPgChatStore>(FPgConninfo, Iname);
    auto nodes = std::make_unique<vtl::server::chat::TPgChatNodes>(*store, FPgConninfo, log);
    auto server = std::make_unique<TChatServer>(std::move(store), std::move(nodes), o, log);
    server->Start();
    return server;
  }

  // Nodes with a presence row of Imember, comma-separated in name order.
  QString PresenceOf(int64_t Imember) {
    return FPg->Conn().Scalar(
        QStringLiteral("SELECT string_agg(Node, ',' ORDER BY Node) FROM vtl_chat_presence WHERE UserId = $1"),
        {Id(Imember)});
  }

  // Asks Iclient's server for the online ones among Imembers until the
  // answer is Iexpected; true when it was.
  bool ListShows(TChatClient &Iclient, const QString &Imembers, const QString &Iexpected, int Ims = 5000) {
    return WaitUntil(
        [&] {
          Iclient.Getonlineuser(Imembers, 0);
          auto list = NextOf(Iclient, 1);
          return list && list->Text == Iexpected && NextOf(Iclient, 100);
        },
        Ims);
  }

  TPgTestDb *FPg = nullptr;
  std::unique_ptr<TChatServer> FA, FB;
};

TEST_F(ChatNodes, MembersOnDifferentNodesChat) {
  auto ann = LoggedInAt(FA->Port(), kAnn);
  auto bob = LoggedInAt(FB->Port(), kBob);
  ASSERT_TRUE(WaitUntil([&] { return FA->OnlineCount() == 2 && FB->OnlineCount() == 2; }));
  ann->Getonlineuser(QStringLiteral(",%1,%2").arg(kBob).arg(kCid), 0);
  EXPECT_EQ(NextOf(*ann, 1)->Text, Id(kBob));
  EXPECT_EQ(NextOf(*ann, 100)->Count, 2);

  ann->SaySome(Id(kBob), QStringLiteral("across the nodes"));
  auto rec = NextOf(*bob, 2);
  ASSERT_TRUE(rec);
  EXPECT_EQ(rec->Message.SenderId, Id(kAnn));
  EXPECT_EQ(rec->Message.Field2, Id(kBob));
  EXPECT_EQ(rec->Message.Content, QStringLiteral("across the nodes"));
  bob->SaySome(Id(kAnn), QStringLiteral("你好，安"));
  rec = NextOf(*ann, 2);
  ASSERT_TRUE(rec);
  EXPECT_EQ(rec->Message.SenderId, Id(kBob));
  EXPECT_EQ(rec->Message.Content, QStringLiteral("你好，安"));
  // Relayed through the table, deleted once written to the recipient.
  EXPECT_TRUE(WaitUntil([&] { return Kept(kBob) == 0 && Kept(kAnn) == 0; }));
  EXPECT_TRUE(Quiet(*bob, 150));
}

TEST_F(ChatNodes, MessagesKeptOnOneNodeGoOutAtLogInOnTheOther) {
  auto ann = LoggedInAt(FA->Port(), kAnn);
  ann->SaySome(Id(kCid), QStringLiteral("first"));
  ann->SaySome(Id(kCid), QStringLiteral("second"));
  ASSERT_TRUE(WaitUntil([&] { return Kept(kCid) == 2; }));
  auto cid = LoggedInAt(FB->Port(), kCid);
  cid->GetMsg();
  for (const char *text : {"first", "second"}) {
    auto rec = NextOf(*cid, 2);
    ASSERT_TRUE(rec) << text;
    EXPECT_EQ(rec->Message.Content, QString::fromLatin1(text));
    EXPECT_EQ(rec->Message.SenderId, Id(kAnn));
  }
  EXPECT_TRUE(WaitUntil([&] { return Kept(kCid) == 0; }));
}

TEST_F(ChatNodes, RelayedMessageWaitsBehindAnOlderBacklogUntilAsked) {
  auto ann = LoggedInAt(FA->Port(), kAnn);
  ann->SaySome(Id(kCid), QStringLiteral("older"));
  ASSERT_TRUE(WaitUntil([&] { return Kept(kCid) == 1; }));
  // Node b handles events in order: once it heard of Bob's log-in, it has
  // heard of the kept message written before.
  auto bob = LoggedInAt(FA->Port(), kBob);
  ASSERT_TRUE(WaitUntil([&] { return FB->OnlineCount() == 2; }));
  auto cid = LoggedInAt(FB->Port(), kCid);
  ASSERT_TRUE(WaitUntil([&] { return FA->OnlineCount() == 3; }));
  ann->SaySome(Id(kCid), QStringLiteral("newer"));
  ASSERT_TRUE(WaitUntil([&] { return Kept(kCid) == 2; }));
  EXPECT_TRUE(Quiet(*cid, 200));
  cid->GetMsg();
  for (const char *text : {"older", "newer"}) {
    auto rec = NextOf(*cid, 2);
    ASSERT_TRUE(rec) << text;
    EXPECT_EQ(rec->Message.Content, QString::fromLatin1(text));
  }
  EXPECT_TRUE(Quiet(*cid, 200));
  EXPECT_TRUE(WaitUntil([&] { return Kept(kCid) == 0; }));
}

TEST_F(ChatNodes, PresenceOfAMemberOnTheOtherNodeIsPushed) {
  auto ann = LoggedInAt(FA->Port(), kAnn);
  ann->Getonlineuser(QStringLiteral(",%1").arg(kBob), 0);
  ASSERT_TRUE(NextOf(*ann, 100));
  auto bob = LoggedInAt(FB->Port(), kBob);
  auto on = NextOf(*ann, 4);
  ASSERT_TRUE(on);
  EXPECT_EQ(on->State, 1);
  EXPECT_EQ(on->Text, Id(kBob));
  EXPECT_TRUE(WaitUntil([&] { return MemberValue(kBob, QStringLiteral("IsOnline")).toInt() == 1; }));
  EXPECT_EQ(PresenceOf(kBob), QStringLiteral("b"));

  bob->DisConn();
  auto off = NextOf(*ann, 4);
  ASSERT_TRUE(off);
  EXPECT_EQ(off->State, 2);
  EXPECT_EQ(off->Text, Id(kBob));
  EXPECT_TRUE(WaitUntil([&] { return MemberValue(kBob, QStringLiteral("IsOnline")).toInt() == 0; }));
  EXPECT_TRUE(PresenceOf(kBob).isEmpty());
  EXPECT_TRUE(WaitUntil([&] { return FA->OnlineCount() == 1; }));
}

TEST_F(ChatNodes, LogInOnAnotherNodeForcesTheOlderSessionOut) {
  auto first = LoggedInAt(FA->Port(), kBob);
  // Both nodes have heard of the first session.
  ASSERT_TRUE(WaitUntil([&] { return FB->OnlineCount() == 1; }));
  auto second = LoggedInAt(FB->Port(), kBob);
  auto order = NextOf(*first, 2);
  ASSERT_TRUE(order);
  EXPECT_TRUE(vtl::remote::IsForcedLogout(order->Message));
  ASSERT_TRUE(WaitUntil([&] { return !first->IsConning(); }));
  EXPECT_TRUE(second->SessionUp());
  EXPECT_TRUE(WaitUntil([&] { return PresenceOf(kBob) == QStringLiteral("b"); }));
  EXPECT_EQ(MemberValue(kBob, QStringLiteral("IsOnline")).toInt(), 1);

  // A member of the first node reaches the newer session.
  auto ann = LoggedInAt(FA->Port(), kAnn);
  ann->SaySome(Id(kBob), QStringLiteral("to the new session"));
  auto rec = NextOf(*second, 2);
  ASSERT_TRUE(rec);
  EXPECT_EQ(rec->Message.Content, QStringLiteral("to the new session"));
  EXPECT_EQ(FA->OnlineCount(), 2);
}

TEST_F(ChatNodes, CrashedNodesMembersGoOfflineAndTheirMessagesWait) {
  auto ann = LoggedInAt(FA->Port(), kAnn);
  auto bob = LoggedInAt(FB->Port(), kBob);
  auto cid = LoggedInAt(FB->Port(), kCid);
  ASSERT_TRUE(
      ListShows(*ann, QStringLiteral(",%1,%2").arg(kBob).arg(kCid), QStringLiteral("%1,%2").arg(kBob).arg(kCid)));
  FB->Abandon();
  std::set<QString> offline;
  for (int i = 0; i < 2; ++i) {
    auto off = NextOf(*ann, 4);
    ASSERT_TRUE(off) << i;
    EXPECT_EQ(off->State, 2);
    offline.insert(off->Text);
  }
  EXPECT_EQ(offline, (std::set<QString>{Id(kBob), Id(kCid)}));
  EXPECT_EQ(FA->OnlineCount(), 1);
  EXPECT_TRUE(WaitUntil([&] { return MemberValue(kBob, QStringLiteral("IsOnline")).toInt() == 0; }));
  EXPECT_FALSE(Logged(QStringLiteral("node b is gone")).isEmpty());

  // The surviving node goes on; messages to the crashed node's members wait
  // for them, on a node started again under the same name.
  ann->SaySome(Id(kBob), QStringLiteral("kept for later"));
  ASSERT_TRUE(WaitUntil([&] { return Kept(kBob) == 1; }));
  FB.reset();
  FB = StartNode(QStringLiteral("b"));
  auto back = LoggedInAt(FB->Port(), kBob);
  auto on = NextOf(*ann, 4);
  ASSERT_TRUE(on);
  EXPECT_EQ(on->State, 1);
  back->GetMsg();
  auto rec = NextOf(*back, 2);
  ASSERT_TRUE(rec);
  EXPECT_EQ(rec->Message.Content, QStringLiteral("kept for later"));
  EXPECT_TRUE(WaitUntil([&] { return Kept(kBob) == 0; }));
}

TEST_F(ChatNodes, NodeWhoseBusConnectionDropsWritesItsPresenceAgain) {
  auto ann = LoggedInAt(FA->Port(), kAnn);
  auto bob = LoggedInAt(FB->Port(), kBob);
  ASSERT_TRUE(WaitUntil([&] { return PresenceOf(kAnn) == QStringLiteral("a"); }));
  const QString oldPid = FPg->Conn().Scalar(QStringLiteral("SELECT BusPid FROM vtl_chat_node WHERE Node = 'a'"));
  FPg->Conn().Query(QStringLiteral("SELECT pg_terminate_backend($1)"), {oldPid});
  ASSERT_TRUE(
      WaitUntil([&] { return !Logged(QStringLiteral("a: chat: node events may have been missed")).isEmpty(); }));
  // The row names the new connection, whether or not node b dropped it
  // meanwhile, and Ann's presence is there again.
  EXPECT_TRUE(WaitUntil([&] {
    const QString pid = FPg->Conn().Scalar(QStringLiteral("SELECT BusPid FROM vtl_chat_node WHERE Node = 'a'"));
    return !pid.isEmpty() && pid != oldPid && PresenceOf(kAnn) == QStringLiteral("a");
  }));
  // Node b sees Ann once it has looked for dead nodes again, which takes
  // longer on a loaded machine.
  EXPECT_TRUE(ListShows(*bob, QStringLiteral(",%1").arg(kAnn), Id(kAnn), 15000));
  bob->SaySome(Id(kAnn), QStringLiteral("after the reconnection"));
  // Right after a reconnection the message may not be pushed at once (the
  // node's resync and the other node's look for dead nodes run meanwhile);
  // it is kept then, and Ann's ask brings it: it is never lost.
  ASSERT_TRUE(WaitUntil([&] { return ann->ReceiveLength() > 4 || Kept(kAnn) == 1; }));
  ann->GetMsg();
  auto rec = NextOf(*ann, 2);
  ASSERT_TRUE(rec);
  EXPECT_EQ(rec->Message.Content, QStringLiteral("after the reconnection"));
}

TEST_F(ChatNodes, NameOfARunningNodeIsRefused) {
  EXPECT_THROW(StartNode(QStringLiteral("a")), std::runtime_error);
  // The running node is untouched.
  auto ann = LoggedInAt(FA->Port(), kAnn);
  auto bob = LoggedInAt(FB->Port(), kBob);
  ASSERT_TRUE(WaitUntil([&] { return PresenceOf(kBob) == QStringLiteral("b"); }));
  ann->SaySome(Id(kBob), QStringLiteral("still here"));
  auto rec = NextOf(*bob, 2);
  ASSERT_TRUE(rec);
  EXPECT_EQ(rec->Message.Content, QStringLiteral("still here"));
}

#else

TEST(ChatNodes, NeedLibpq) { GTEST_SKIP() << "built without libpq: no chat nodes"; }

#endif

}  // namespace
}  // namespace vtl::test
