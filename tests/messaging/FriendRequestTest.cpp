// A friend request from end to end between two members, each logged in on
// the same computer in turn (the chat server keeps the messages of the one
// away): the request, its marked message, the answer and the group chooser
// on both sides; and the two declines.
#include <QAbstractItemModel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeView>
#include <functional>

#include "FriendsFixture.h"
#include "MessagingFixture.h"
#include "local/DataModule.h"
#include "local/LocalConnection.h"
#include "messaging/ChatText.h"
#include "messaging/FriendGroupChooser.h"
#include "messaging/FriendRequestAnswerDialog.h"
#include "messaging/FriendRequestDialog.h"
#include "platform/core/AppSettings.h"
#include "remote/ChatClient.h"
#include "remote/ChatRecord.h"
#include "session/SessionState.h"
#include "support/Ui.h"
#include "support/Wait.h"

namespace vtl::test {
namespace {

using FriendRequestTest = TFriendsFixture;

// Reads the first column of the first row from the client's local database, which stays open
// across LogOut and so holds both members' rows. Without a row the result is a null QVariant,
// which turns into 0 or an empty string.
QVariant Local(const QString &Isql) {
  TLocalStatement s(GDataModule->conn, Isql);
  return s.Step() ? s.Column(0) : QVariant();
}

// Each stage builds on the one before: szpc (8) asks, whzy (11) accepts, szpc files the answer.
// The session globals hold one member at a time, so a LogOut stands between two LogInAs calls.
TEST_F(FriendRequestTest, RequestAcceptedFilesBothMembersIntoEachOthersGroups) {
  // szpc asks whzy from the member search.
  LogInAs(kSzpc);
  // szpc starts without groups of its own, so an idle list after the log-in may still be empty
  // until the default groups are there.
  ASSERT_TRUE(WaitFor([] { return !GDataModule->CDS_Friends.IsEmpty(); }, 20000));
  ASSERT_TRUE(Click(Friends(), QStringLiteral("butFind")));
  TypeText(Friends()->txtVipName, QStringLiteral("whzy"));
  ASSERT_TRUE(Click(Friends()->butSearch));
  ASSERT_TRUE(ClickResult(QStringLiteral("whzy")));
  {
    // The handler is in place before the click that raises the dialog. Answered() is checked right
    // after Click with no wait, so the dialog has to open, be filled in and close within that
    // click.
    TModalAnswer send([](QWidget *Iw) {
      auto *w = qobject_cast<TFriendRequestDialog *>(Iw);
      if (!w) {
        Iw->close();
        return;
      }
      EXPECT_EQ(w->txtSendQQ->toPlainText(), QStringLiteral("请求加为好友！"));
      EXPECT_EQ(w->TitleLabel()->text().trimmed(), QStringLiteral("请求加为好友"));
      TypeText(w->txtSendQQ, QStringLiteral("我是深圳鹏程，想和您合作"));
      Click(w->butSent);
    });
    ASSERT_TRUE(Click(Friends()->butAddFriends));
    ASSERT_TRUE(send.Answered());
  }
  EXPECT_FALSE(GFriendRequestDialog->isVisible());
  // The row stands under the logged-in member as UserId and the other party as SenderId, although
  // szpc wrote it: 8 asking 11 gives UserId 8 and SenderId 11.
  EXPECT_EQ(Local(QStringLiteral("SELECT count(*) FROM CHATLOGS WHERE UserId = '8' AND SenderId = '11' AND isRead = 2"))
                .toInt(),
            1);
  EXPECT_EQ(Local(QStringLiteral("SELECT SenderName FROM CHATLOGS WHERE UserId = '8'")).toString(),
            QStringLiteral("陌生人"));
  EXPECT_EQ(ChatTextFromBody(Local(QStringLiteral("SELECT TopicBody FROM CHATLOGS WHERE UserId = '8'")).toByteArray()),
            QStringLiteral("我是深圳鹏程，想和您合作"));
  LogOut();

  // whzy sees the marked message, accepts and files szpc.
  LogInAs(kWhzy);
  // The request was sent while whzy was away and arrives some time after the log-in. The tray
  // double-click acts on the pending message, so it has to wait for one.
  ASSERT_TRUE(WaitFor([this] { return !Friends()->Session().Pending.Empty; }));
  DoubleClickTray();
  ASSERT_TRUE(GFriendRequestAnswerDialog);
  ASSERT_TRUE(GFriendRequestAnswerDialog->isVisible());
  EXPECT_EQ(GFriendRequestAnswerDialog->txtSendtxt->toPlainText(), QStringLiteral("szpc:我是深圳鹏程，想和您合作"));
  EXPECT_EQ(GFriendRequestAnswerDialog->FriendsId, kSzpc);
  EXPECT_EQ(GFriendRequestAnswerDialog->TitleLabel()->text().trimmed(), QStringLiteral("收到加为好友信息请求"));
  EXPECT_EQ(GFriendRequestAnswerDialog->txtSendQQ->toPlainText(), QStringLiteral("同意加为好友！"));
  // Receiving the request already makes a recent contact, under the stranger's name as szpc is not
  // yet a friend. The same query is repeated after the acceptance to see the name change.
  EXPECT_EQ(Local(QStringLiteral("SELECT FriendsUserName FROM WL_LastChat WHERE UserId = 11 AND FriendsUserId = '8'"))
                .toString(),
            QStringLiteral("陌生人"));
  {
    TModalAnswer choose([](QWidget *Iw) {
      auto *w = qobject_cast<TFriendGroupChooser *>(Iw);
      if (!w) {
        Iw->close();
        return;
      }
      EXPECT_EQ(w->TitleLabel()->text().trimmed(), QStringLiteral("加为好友"));
      EXPECT_EQ(w->labFriend->text(), QStringLiteral("好友：szpc"));
      // Groups only: the first is 海运.
      EXPECT_EQ(w->FGroupTree->model()->index(0, 0).data().toString(), QStringLiteral("海运"));
      // No group is picked here, so the friend goes to the one selected from the start, the first;
      // the tree is checked for 海运 below.
      Click(w->butOk);
    });
    ASSERT_TRUE(Click(GFriendRequestAnswerDialog->butOk));
    ASSERT_TRUE(choose.Answered());
  }
  EXPECT_FALSE(GFriendRequestAnswerDialog->isVisible());
  EXPECT_EQ(FDialogs.Last().Text, QStringLiteral("添加好友成功"));
  EXPECT_EQ(FDialogs.Last().Caption, QStringLiteral("加为好友"));
  ASSERT_TRUE(WaitFor([this] { return Node(QStringLiteral("szpc")).isValid(); }));
  EXPECT_EQ(Node(QStringLiteral("szpc")).parent().data().toString(), QStringLiteral("海运"));
  // The recent contact the request made carries the friend's name now.
  EXPECT_EQ(Local(QStringLiteral("SELECT FriendsUserName FROM WL_LastChat WHERE UserId = 11 AND FriendsUserId = '8'"))
                .toString(),
            QStringLiteral("szpc"));
  // Accepting keeps no sent row.
  EXPECT_EQ(Local(QStringLiteral("SELECT count(*) FROM CHATLOGS WHERE UserId = '11' AND isRead = 2")).toInt(), 0);
  LogOut();

  // szpc sees the acceptance and files whzy in turn.
  LogInAs(kSzpc);
  ASSERT_TRUE(WaitFor([this] { return !Friends()->Session().Pending.Empty; }));
  // The same double-click leads to another window than it did for whzy: the pending message is an
  // acceptance, so the group chooser opens and carries the message in its title.
  DoubleClickTray();
  ASSERT_TRUE(GFriendGroupChooser);
  ASSERT_TRUE(GFriendGroupChooser->isVisible());
  EXPECT_EQ(GFriendGroupChooser->TitleLabel()->text().trimmed(), QStringLiteral("whzy:同意加为好友！"));
  EXPECT_EQ(GFriendGroupChooser->labFriend->text(), QStringLiteral("好友：whzy"));
  QTreeView *groups = GFriendGroupChooser->FGroupTree;
  // Taking row 1 instead of the preselected row 0 shows that the choice counts: whzy has to end up
  // under 陆运, not 海运.
  const QModelIndex second = groups->model()->index(1, 0);
  ASSERT_EQ(second.data().toString(), QStringLiteral("陆运"));
  groups->setCurrentIndex(second);
  ASSERT_TRUE(Click(GFriendGroupChooser->butOk));
  EXPECT_FALSE(GFriendGroupChooser->isVisible());
  ASSERT_TRUE(WaitFor([this] { return Node(QStringLiteral("whzy")).isValid(); }));
  EXPECT_EQ(Node(QStringLiteral("whzy")).parent().data().toString(), QStringLiteral("陆运"));

  // A friendship is two rows on the server, one for each direction: 8 to 11 and 11 to 8.
  EXPECT_EQ(ServerCount(QStringLiteral("WL_Friends"), QStringLiteral("UserId = 8 and FriendsUserId = 11 and "
                                                                     "FriendsCorpName = '武汉中远达物流有限公司'")),
            1);
  EXPECT_EQ(ServerCount(QStringLiteral("WL_Friends"), QStringLiteral("UserId = 11 and FriendsUserId = 8")), 1);

  // Filing the same friend again is refused and leaves the chooser open.
  ReadNewFriend(kWhzy);
  // Shown without a modal loop, so the test can walk the tree and click between its checks with no
  // handler.
  GFriendGroupChooser->show();
  // The chooser lists groups only, never the friend now in the list.
  QAbstractItemModel *shown = GFriendGroupChooser->FGroupTree->model();
  int nodes = 0;
  // A std::function, because the lambda has to capture itself by reference to call itself for the
  // children.
  std::function<void(const QModelIndex &)> walk = [&](const QModelIndex &Iparent) {
    for (int r = 0; r < shown->rowCount(Iparent); ++r) {
      const QModelIndex i = shown->index(r, 0, Iparent);
      ++nodes;
      EXPECT_NE(i.data().toString(), QStringLiteral("whzy"));
      walk(i);
    }
  };
  walk({});
  // CDS_Friends holds szpc's groups and the one friend whzy, hence one node fewer in the chooser.
  EXPECT_EQ(nodes, GDataModule->CDS_Friends.RecordCount() - 1);
  FDialogs.Clear();
  ASSERT_TRUE(Click(GFriendGroupChooser->butOk));
  EXPECT_EQ(FDialogs.Last().Text, QStringLiteral("对方已在好友列表中！"));
  EXPECT_TRUE(GFriendGroupChooser->isVisible());
  EXPECT_EQ(ServerCount(QStringLiteral("WL_Friends"), QStringLiteral("UserId = 8 and FriendsUserId = 11")), 1);
  // So is filing oneself.
  ReadNewFriend(kSzpc);
  ASSERT_TRUE(Click(GFriendGroupChooser->butOk));
  EXPECT_EQ(FDialogs.Last().Text, QStringLiteral("不能加自已为好友！"));
  EXPECT_EQ(FDialogs.Last().Caption, QStringLiteral("加为好友"));
  EXPECT_TRUE(GFriendGroupChooser->isVisible());
  EXPECT_EQ(ServerCount(QStringLiteral("WL_Friends"), QStringLiteral("UserId = 8 and FriendsUserId = 8")), 0);
  GFriendGroupChooser->close();
}

struct TDeclineCase {
  const char *Reply;
  const char *Sent;
};

TEST_F(FriendRequestTest, DeclineSendsTheMarkedAnswerAndKeepsItsRow) {
  // The first answer is the dialog's own acceptance text, which a decline drops altogether. Other
  // text is kept in front of the refusal with a comma: 暂不需要 goes out as 暂不需要,不同意加为好友 followed by
  // the marker friendsnotok.
  const TDeclineCase cases[] = {
      {"同意加为好友！", "sdjy:不同意加为好友friendsnotok"},
      {"暂不需要", "sdjy:暂不需要,不同意加为好友friendsnotok"},
  };
  LogInAs(kSdjy);
  // The requester is a bare chat client, so both ends can be connected at once although the
  // globals hold sdjy's session alone.
  auto peer = std::make_unique<remote::TChatClient>();
  ASSERT_TRUE(peer->ConnToSvr(GChatSvrIp, GChatSvrPort, QStringLiteral("12"), KeyFor(12)));
  int sent = 0;
  for (const TDeclineCase &c : cases) {
    SCOPED_TRACE(c.Reply);
    // The trailing addfriends marks the message as a request; the dialog shows the text without
    // it.
    peer->SaySome(QStringLiteral("3"), QStringLiteral("cdxb:请求加为好友！addfriends"));
    ASSERT_TRUE(WaitFor([this] { return !Friends()->Session().Pending.Empty; }));
    DoubleClickTray();
    ASSERT_TRUE(GFriendRequestAnswerDialog && GFriendRequestAnswerDialog->isVisible());
    EXPECT_EQ(GFriendRequestAnswerDialog->txtSendtxt->toPlainText(), QStringLiteral("cdxb:请求加为好友！"));
    TypeText(GFriendRequestAnswerDialog->txtSendQQ, QString::fromUtf8(c.Reply));
    ASSERT_TRUE(Click(GFriendRequestAnswerDialog->butCancel));
    EXPECT_FALSE(GFriendRequestAnswerDialog->isVisible());
    std::optional<remote::TChatRecord> rec;
    ASSERT_TRUE(WaitFor([&] {
      // Drains the waiting records and passes over kinds other than Message. An empty result ends
      // the loop and lets WaitFor try again.
      while (auto r = remote::ReadChatRecord(*peer))
        if (r->Kind == remote::EChatRecordKind::Message) {
          rec = r;
          return true;
        }
      return false;
    }));
    EXPECT_EQ(ParseChatFields(rec->Text).Content, QString::fromUtf8(c.Sent));
    ++sent;
    // The rows of earlier cases stay, so the count grows with sent: 1 after the first case, 2
    // after the second.
    EXPECT_EQ(
        Local(QStringLiteral("SELECT count(*) FROM CHATLOGS WHERE UserId = '3' AND SenderId = '12' AND isRead = 2"))
            .toInt(),
        sent);
    // The highest TopicId is this round's row. It keeps the reply as typed: after the first case
    // it reads 同意加为好友！ although the peer received a refusal.
    EXPECT_EQ(
        ChatTextFromBody(Local(QStringLiteral("SELECT TopicBody FROM CHATLOGS WHERE isRead = 2 ORDER BY TopicId DESC"))
                             .toByteArray()),
        QString::fromUtf8(c.Reply));
  }
  // The requester is no friend: the rows carry the stranger's name.
  EXPECT_EQ(Local(QStringLiteral("SELECT SenderName FROM CHATLOGS WHERE isRead = 2")).toString(),
            QStringLiteral("陌生人"));
}

TEST_F(FriendRequestTest, RequestThatCannotBeSentStaysOpenWithItsMessage) {
  LogInAs(kSdjy);
  remote::GChatClient->DisConn();
  bool open = false;
  TModalAnswer send([&](QWidget *Iw) {
    auto *w = qobject_cast<TFriendRequestDialog *>(Iw);
    if (!w) {
      Iw->close();
      return;
    }
    Click(w->butSent);
    // Read before close(), since afterwards the dialog is hidden whatever the failed send did to
    // it.
    open = w->isVisible();
    w->close();
  });
  ASSERT_TRUE(MainHost()->Hooks.OpenFriendRequest);
  MainHost()->Hooks.OpenFriendRequest(QStringLiteral("12"));
  ASSERT_TRUE(send.Answered());
  EXPECT_TRUE(open);
  EXPECT_EQ(GFriendRequestDialog->FriendsId, 12);
  EXPECT_EQ(FDialogs.Last().Text, QStringLiteral("信息发送失败，请稍候再试!"));
  EXPECT_EQ(FDialogs.Last().Kind, TDialogKind::Plain);
  // SetUp emptied CHATLOGS, so 0 means the failed request left no row behind.
  EXPECT_EQ(Local(QStringLiteral("SELECT count(*) FROM CHATLOGS")).toInt(), 0);
}

}  // namespace
}  // namespace vtl::test
