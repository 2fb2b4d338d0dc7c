// The friends window as two members use it: messages both ways through the
// chat server, stored in CHATLOGS with the right isRead, announced in the
// notification area and shown on the tray double-click; the pending ring,
// a store that refuses rows, online marks, the forced log-out, the server's
// answers about messages it could not keep, and a restart of the chat
// server.
#include <QAccessible>
#include <QAccessibleEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTextEdit>

#include "MessagingFixture.h"
#include "local/DataModule.h"
#include "local/LocalConnection.h"
#include "messaging/ChatText.h"
#include "platform/core/AppSettings.h"
#include "platform/ui/DebugConsole.h"
#include "platform/ui/TrayIcon.h"
#include "session/SessionState.h"
#include "support/LoopbackPeer.h"
#include "support/NetOrder.h"
#include "support/Ui.h"

namespace vtl::test {
namespace {

// A new object of this class serves each test, so the host's counters and FSounds start from their
// defaults, while the chat server and its database are shared by the whole run.
class FriendsWindowTest : public TMessagingFixture {
 protected:
  // Raises the icon's own signal, so no real notification area is needed. The tests look for the
  // chat window right afterwards without waiting, so the slot has to do its work before this
  // returns.
  void DoubleClickTray() { emit Friends()->TrayIcon->RestoreRequested(); }
  // Polls until at least n rows match and gives false on a timeout. Iwhere goes into the SQL as it
  // stands, so it must be a complete condition.
  bool WaitStored(const QString &Iwhere, int n = 1) {
    return WaitFor([&] { return Count(Iwhere) >= n; });
  }
};

// Accessible events raised while a test runs.
std::vector<std::pair<QAccessible::Event, QString>> &A11yEvents() {
  // The list outlives the test that filled it, so a test has to clear it before it records.
  static std::vector<std::pair<QAccessible::Event, QString>> events;
  return events;
}
// Qt takes a plain function pointer here, with no room for a context object, hence the shared
// list. Text "abc" inserted into ShowEdit is kept as "ShowEdit:abc"; an event of another type
// keeps the object name and colon alone.
void RecordA11y(QAccessibleEvent *Ievent) {
  QString text;
  if (Ievent->type() == QAccessible::TextInserted)
    text = static_cast<QAccessibleTextInsertEvent *>(Ievent)->textInserted();
  // An event may carry no object; it is then recorded without the name prefix.
  if (QObject *o = Ievent->object()) text = o->objectName() + u':' + text;
  A11yEvents().emplace_back(Ievent->type(), text);
}

// Follows one conversation through its three cases: a message that waits for the tray, a reply,
// and a message into an open window. The isRead values seen on the way are 0 for waiting, 1 for
// shown and 2 for sent by the member.
TEST_F(FriendsWindowTest, TwoMembersExchangeMessagesBothWays) {
  // The list must be filled before the message comes, because the sender's name is stored with the
  // row; an unlisted sender is stored as a stranger.
  SetFriends({{QStringLiteral("2"), QStringLiteral("张建国")}});
  LogIn();
  auto peer = Member(kPeer);
  peer->SaySome(QStringLiteral("3"), QStringLiteral("明天有车去广州吗？"));
  ASSERT_TRUE(WaitStored(QStringLiteral("SenderId = '2'")));
  EXPECT_EQ(Scalar(QStringLiteral("SELECT isRead FROM CHATLOGS WHERE SenderId = '2'")).toInt(), 0);
  EXPECT_EQ(Scalar(QStringLiteral("SELECT SenderName FROM CHATLOGS WHERE SenderId = '2'")).toString(),
            QStringLiteral("张建国"));
  EXPECT_EQ(Scalar(QStringLiteral("SELECT UserId FROM CHATLOGS WHERE SenderId = '2'")).toString(), QStringLiteral("3"));

  // The balloon is waited for on its own, since a stored row does not prove that it has been
  // raised yet.
  ASSERT_TRUE(WaitFor([&] { return Friends()->TrayIcon->LastBalloon().has_value(); }));
  EXPECT_EQ(Friends()->TrayIcon->LastBalloon()->Text, QStringLiteral("您收到了新的消息！"));
  EXPECT_EQ(Friends()->TrayIcon->LastBalloon()->Title, QStringLiteral("消息通知"));
  EXPECT_EQ(FSounds, 1);
  EXPECT_TRUE(Friends()->TrayAnimating());

  DoubleClickTray();
  TChatWindow *form = Friends()->GetChatForm(QStringLiteral("2"));
  ASSERT_TRUE(form);
  EXPECT_TRUE(form->isVisible());
  EXPECT_TRUE(Shown(form).contains(QStringLiteral("明天有车去广州吗？")));
  EXPECT_TRUE(Shown(form).startsWith(QStringLiteral("张建国 ")));
  EXPECT_EQ(form->TitleLabel()->text().trimmed(), QStringLiteral("与[张建国]对话"));
  // Showing the message is what turns its row from 0 to 1.
  EXPECT_EQ(Count(QStringLiteral("SenderId = '2' AND isRead = 1")), 1);
  EXPECT_EQ(Scalar(QStringLiteral("SELECT FriendsUserName FROM WL_LastChat WHERE FriendsUserId = '2'")).toString(),
            QStringLiteral("张建国"));
  EXPECT_FALSE(Friends()->TrayAnimating());

  Type(form->InputEdit, QStringLiteral("有，下午三点装车"));
  ASSERT_TRUE(Click(form, QStringLiteral("butSend")));
  std::optional<remote::TChatRecord> rec = NextMessage(*peer);
  ASSERT_TRUE(rec);
  const TChatFields f = ParseChatFields(rec->Text);
  EXPECT_EQ(f.SenderId, QStringLiteral("3"));
  EXPECT_EQ(f.Content, QStringLiteral("有，下午三点装车"));
  // SenderId names the other party in both directions: the member's own reply is also stored under
  // '2', and only isRead = 2 tells it from a received message.
  EXPECT_EQ(Count(QStringLiteral("SenderId = '2' AND isRead = 2")), 1);
  EXPECT_TRUE(Shown(form).contains(QStringLiteral("我说 ")));
  EXPECT_TRUE(form->InputEdit->toPlainText().isEmpty());

  // With the window open the next message goes straight into it.
  Friends()->TrayIcon->ClearHistory();
  peer->SaySome(QStringLiteral("3"), QStringLiteral("好的，谢谢"));
  ASSERT_TRUE(WaitFor([&] { return Shown(form).contains(QStringLiteral("好的，谢谢")); }));
  // The first message and this one make two; the reply between them has isRead 2 and is not
  // counted.
  EXPECT_EQ(Count(QStringLiteral("SenderId = '2' AND isRead = 1")), 2);
  EXPECT_TRUE(Friends()->Session().Pending.Empty);
  // The history was cleared before the send, so an empty one means that this message raised no
  // balloon.
  EXPECT_FALSE(Friends()->TrayIcon->LastBalloon().has_value());
}

TEST_F(FriendsWindowTest, WithoutANotificationAreaWaitingMessagesOpenFromTheWindow) {
  SetFriends({{QStringLiteral("2"), QStringLiteral("张建国")}});
  LogIn();
  // The button stands in for the tray icon only where there is none, so elsewhere the checks below
  // do not apply.
  if (Friends()->TrayIcon->Available()) GTEST_SKIP() << "this desktop has a notification area";
  Friends()->show();
  auto *button = Control<QPushButton>(Friends(), "butNewMsg");
  ASSERT_TRUE(button);
  // isHidden asks about the button's own state, whatever its parents show.
  EXPECT_TRUE(button->isHidden());
  // The client is a temporary that is gone at the end of this statement, so the message has to
  // arrive although its sender has already left.
  Member(kPeer)->SaySome(QStringLiteral("3"), QStringLiteral("有回程车吗？"));
  ASSERT_TRUE(WaitFor([&] { return !button->isHidden(); }));
  EXPECT_EQ(button->accessibleName(), QStringLiteral("查看新消息"));
  ASSERT_TRUE(Click(Friends(), QStringLiteral("butNewMsg")));
  TChatWindow *form = Friends()->GetChatForm(QStringLiteral("2"));
  ASSERT_TRUE(form);
  EXPECT_TRUE(Shown(form).contains(QStringLiteral("有回程车吗？")));
  EXPECT_TRUE(button->isHidden());
  EXPECT_TRUE(Friends()->Session().Pending.Empty);
}

TEST_F(FriendsWindowTest, MessageToAClosedChatWindowIsAnnouncedAndShownOnTheTray) {
  // The handler is set for the whole process, so it is taken out again at the end of the test.
  QAccessible::installUpdateHandler(&RecordA11y);
  QAccessible::setActive(true);
  A11yEvents().clear();
  SetFriends({{QStringLiteral("2"), QStringLiteral("张建国")}});
  LogIn();
  TChatWindow *first = Friends()->OpenChatWith(QStringLiteral("2"), QStringLiteral("张建国"));
  ASSERT_TRUE(first);
  ASSERT_TRUE(Click(first, QStringLiteral("RzToolButton19")));  // 关闭
  // The count is polled because the form may go away only once the event loop runs.
  ASSERT_TRUE(WaitFor([&] { return Friends()->ChatFormCount == 0; }));

  auto peer = Member(kPeer);
  peer->SaySome(QStringLiteral("3"), QStringLiteral("货已到站"));
  ASSERT_TRUE(WaitFor([&] { return Friends()->TrayIcon->LastBalloon().has_value(); }));
  // The message waits in the ring and opens no window by itself, even for a contact whose window
  // was open before.
  EXPECT_FALSE(Friends()->Session().Pending.Empty);
  EXPECT_EQ(Friends()->ChatFormCount, 0);
  EXPECT_EQ(Count(QStringLiteral("isRead = 0")), 1);
  // A reader hears the balloon as the window's alert, its text as the description.
  EXPECT_EQ(QAccessible::queryAccessibleInterface(Friends())->text(QAccessible::Description),
            QStringLiteral("您收到了新的消息！"));
  const bool platformA11y = QAccessible::isActive();  // the offscreen platform has none
  const auto alert = std::find_if(A11yEvents().begin(), A11yEvents().end(),
                                  [](const auto &e) { return e.first == QAccessible::Alert; });
  // Without platform support the events are not demanded; the description, the stored rows and the
  // shown text are checked either way.
  if (platformA11y) {
    EXPECT_NE(alert, A11yEvents().end());
  }

  emit Friends()->TrayIcon->RestoreRequested();
  TChatWindow *form = Friends()->GetChatForm(QStringLiteral("2"));
  ASSERT_TRUE(form);
  EXPECT_TRUE(Shown(form).contains(QStringLiteral("货已到站")));
  EXPECT_EQ(Count(QStringLiteral("isRead = 0")), 0);
  // Looks for the insertion raised by the conversation box itself, using the name prefix that
  // RecordA11y puts in front of the text.
  const auto inserted = std::find_if(A11yEvents().begin(), A11yEvents().end(), [](const auto &e) {
    return e.first == QAccessible::TextInserted && e.second.startsWith(QStringLiteral("ShowEdit:")) &&
           e.second.contains(QStringLiteral("货已到站"));
  });
  if (platformA11y) {
    EXPECT_NE(inserted, A11yEvents().end());
  }
  QAccessible::installUpdateHandler(nullptr);
  QAccessible::setActive(false);
}

TEST_F(FriendsWindowTest, FullRingLeavesTheNextMessageUnreadForTheNextLoad) {
  // 2,049 unread messages kept from an earlier run.
  {
    // One transaction spares SQLite a commit for each of the 2,049 rows. The block ends before the
    // log-in, whose load is what fills the ring.
    TLocalTransaction t(GDataModule->conn);
    TLocalStatement s(GDataModule->conn,
                      QStringLiteral("INSERT INTO CHATLOGS(TopicId, UserId, TopicType, isRead,"
                                     " TopicDateTime, SenderId, SenderName, TopicBody)"
                                     " VALUES(?, '3', 1, 0, '2026-12-14 09:00:00', '2', '张建国', ?)"));
    // The number serves as TopicId and as part of the text, so row 2049 can be recognised both in
    // the store and in the window.
    for (int i = 1; i <= kMsgQueueSize + 1; ++i) {
      // SQLite refuses new values on a statement that has run until it is reset.
      s.Reset();
      s.Bind(1, i);
      s.Bind(2, ChatBodyFromText(QStringLiteral("第%1条").arg(i)));
      s.Exec();
    }
    t.Commit();
  }
  LogIn();
  TMsgQueue &q = Friends()->Session().Pending;
  EXPECT_TRUE(q.Full);
  EXPECT_EQ(q.Count(), kMsgQueueSize);
  // The member reads the 2,048 queued ones; the last one was dropped.
  int last = 0;
  // Popping shows nothing and leaves the rows unread, so the UPDATE below marks them in the
  // window's place. The last id popped is 2048, which shows that the ring kept the oldest rows and
  // dropped the newest.
  while (!q.Empty) {
    int id = 0, type = 0;
    QString from, sender;
    q.Pop(id, type, from, sender);
    last = id;
  }
  EXPECT_EQ(last, kMsgQueueSize);
  GDataModule->conn.ExecSQL(QStringLiteral("UPDATE CHATLOGS SET isRead = 1 WHERE TopicId <= %1").arg(kMsgQueueSize));
  EXPECT_EQ(Count(QStringLiteral("isRead = 0")), 1);

  // The next friends-list load queues it again, and the tray shows it.
  Friends()->UpdateLoginState();
  // q refers to the session's own ring, so this counts the new load: rows 1 to 2048 are now read,
  // which leaves row 2049 alone.
  ASSERT_EQ(q.Count(), 1);
  emit Friends()->TrayIcon->RestoreRequested();
  TChatWindow *form = Friends()->GetChatForm(QStringLiteral("2"));
  ASSERT_TRUE(form);
  EXPECT_TRUE(Shown(form).contains(QStringLiteral("第2049条")));
  EXPECT_EQ(Count(QStringLiteral("isRead = 0")), 0);
}

// Bars also separate the fields of a chat record, as in 8|3|hello|2026-12-15 10:00:02, so a text
// with bars of its own must not be cut at the first of them.
TEST_F(FriendsWindowTest, TextWithBarsIsShownWhole) {
  LogIn();
  auto peer = Member(kPeer);
  const QString text = QStringLiteral("运价|500|元/吨 \"含|税\"");
  peer->SaySome(QStringLiteral("3"), text);
  ASSERT_TRUE(WaitFor([&] { return !Friends()->Session().Pending.Empty; }));
  emit Friends()->TrayIcon->RestoreRequested();
  TChatWindow *form = Friends()->GetChatForm(QStringLiteral("2"));
  ASSERT_TRUE(form);
  // The line break in front proves that the text begins its own line whole, and endsWith that
  // nothing is lost or added behind it.
  EXPECT_TRUE(Shown(form).endsWith(u'\n' + text)) << Shown(form).toStdString();
  // Not a friend: the stored name says so.
  EXPECT_EQ(Scalar(QStringLiteral("SELECT SenderName FROM CHATLOGS")).toString(), QStringLiteral("陌生人"));
  const QString time = Scalar(QStringLiteral("SELECT TopicDateTime FROM CHATLOGS")).toString();
  // If the fields were split wrongly, a piece of the text would land in this column and fail to
  // parse as a time.
  EXPECT_TRUE(QDateTime::fromString(time, QStringLiteral("yyyy-MM-dd HH:mm:ss")).isValid()) << time.toStdString();
}

TEST_F(FriendsWindowTest, MessageTheStoreRefusesIsStillShown) {
  // The trigger makes SQLite abort every insert into CHATLOGS. SetUp drops it by name, so it does
  // not reach the next test.
  GDataModule->conn.ExecSQL(
      QStringLiteral("CREATE TRIGGER chatlogs_readonly BEFORE INSERT ON CHATLOGS"
                     " BEGIN SELECT RAISE(ABORT, 'read-only'); END;"));
  SetFriends({{QStringLiteral("2"), QStringLiteral("张建国")}});
  LogIn();
  auto peer = Member(kPeer);
  peer->SaySome(QStringLiteral("3"), QStringLiteral("仓库已满，请改天送货"));
  // The ring is polled here instead of the table, since no row can appear there.
  ASSERT_TRUE(WaitFor([&] { return !Friends()->Session().Pending.Empty; }));
  // A message without a row is kept by the session until it is shown; the count is back at 0 after
  // the tray click below.
  EXPECT_EQ(Friends()->Session().UnstoredCount(), 1);
  // The condition 1 = 1 makes Count take the whole table.
  EXPECT_EQ(Count(QStringLiteral("1 = 1")), 0);
  EXPECT_TRUE(Friends()->mmo_show->toPlainText().contains(QStringLiteral("未能保存")));
  ASSERT_TRUE(WaitFor([&] { return Friends()->TrayIcon->LastBalloon().has_value(); }));
  emit Friends()->TrayIcon->RestoreRequested();
  TChatWindow *form = Friends()->GetChatForm(QStringLiteral("2"));
  ASSERT_TRUE(form);
  EXPECT_TRUE(Shown(form).contains(QStringLiteral("仓库已满，请改天送货")));
  EXPECT_EQ(Friends()->Session().UnstoredCount(), 0);

  // Into an open window as well.
  peer->SaySome(QStringLiteral("3"), QStringLiteral("第二条"));
  // The trigger is still in place, so this text too is shown without having been stored.
  ASSERT_TRUE(WaitFor([&] { return Shown(form).contains(QStringLiteral("第二条")); }));
}

// The id 12 is contained in 123, so a search for part of the text would mark the wrong friend as
// online.
TEST_F(FriendsWindowTest, OnlineMarksCompareWholeIds) {
  {
    auto db = ChatServer().Db().Acquire();
    // The member has to exist on the server before logging in. OR IGNORE accepts a row that is
    // already there, as the database is shared by the tests.
    db->ExecScript(QStringLiteral("INSERT OR IGNORE INTO WL_UserInfo(ID, UserId, UserName) VALUES(123, 123, 'm123')"));
  }
  SetFriends({{QStringLiteral("12"), QStringLiteral("十二")}, {QStringLiteral("123"), QStringLiteral("一二三")}});
  // Both marks start out wrong on purpose, 12 as online and 123 as offline, so each check below
  // proves that the mark was rewritten.
  GDataModule->conn.ExecSQL(
      QStringLiteral("INSERT INTO WL_LastChat VALUES(3, '12', '十二', '2026-12-14 09:00:00', 1),"
                     " (3, '123', '一二三', '2026-12-14 09:00:00', 0)"));
  // Logs in ahead of member 3, whose first online list therefore already contains 123.
  auto m123 = Member(123);
  LogIn();
  ASSERT_TRUE(WaitFor([&] { return Friends()->FOnlineIds->count() > 0; }));
  EXPECT_EQ(Friends()->FOnlineIds->item(0)->text(), QStringLiteral("123"));
  EXPECT_TRUE(Friends()->Session().OnlineIds.contains(QStringLiteral("123")));
  EXPECT_FALSE(Friends()->Session().OnlineIds.contains(QStringLiteral("12")));
  // Each name is preceded by a comma, so a single friend also gives a leading one.
  EXPECT_EQ(Friends()->Session().OnlineFriendsName, QStringLiteral(",一二三"));
  // This is the name of the group row, which SetFriends gives no user id. The offline friend is
  // not in it.
  EXPECT_EQ(Friends()->Session().NoFriendsName, QStringLiteral(",陆运"));
  // Reads the store anew on each call, so it can be polled inside WaitFor.
  auto mark = [&](const char *Iid) {
    return Scalar(QStringLiteral("SELECT imIndex FROM WL_LastChat WHERE FriendsUserId = '%1'").arg(QLatin1String(Iid)))
        .toInt();
  };
  EXPECT_EQ(mark("123"), 1);
  EXPECT_EQ(mark("12"), 0);
  EXPECT_TRUE(WaitFor([&] { return FHost.OnlineCount >= 2; }));

  // 123 leaves: push 4 with state 2; 12 comes: state 1.
  m123.reset();
  // Destroying the client closed its connection; the server has to notice that and push the
  // change.
  ASSERT_TRUE(WaitFor([&] { return mark("123") == 0; }));
  EXPECT_TRUE(Friends()->Session().OnlineFriendsName.isEmpty());
  auto m12 = Member(12);
  ASSERT_TRUE(WaitFor([&] { return mark("12") == 1; }));
  EXPECT_EQ(mark("123"), 0);
  EXPECT_EQ(Friends()->Session().OnlineFriendsName, QStringLiteral(",十二"));
  EXPECT_TRUE(Friends()->mmo_show->toPlainText().contains(QStringLiteral("有新用户上线")));

  // The recent contacts show the marks as the online and offline pictures,
  // which a screen reader hears as text: no raw 0 or 1.
  QAbstractItemModel *recent = Friends()->FRecentGrid->model();
  // Finds the row by the name in column 0 and reads the state from column 1 in the given role. An
  // unknown name gives an invalid QVariant.
  auto state = [&](const QString &Iname, int Irole) {
    for (int r = 0; r < recent->rowCount(); ++r)
      if (recent->index(r, 0).data().toString() == Iname) return recent->index(r, 1).data(Irole);
    return QVariant();
  };
  ASSERT_TRUE(WaitFor([&] { return state(QStringLiteral("十二"), Qt::AccessibleTextRole) == QStringLiteral("在线"); }));
  EXPECT_EQ(state(QStringLiteral("一二三"), Qt::AccessibleTextRole).toString(), QStringLiteral("离线"));
  EXPECT_TRUE(state(QStringLiteral("十二"), Qt::DisplayRole).toString().isEmpty());
  EXPECT_FALSE(state(QStringLiteral("十二"), Qt::DecorationRole).value<QPixmap>().isNull());
  // The pictures are compared as QImage because QPixmap has no comparison by content.
  EXPECT_NE(state(QStringLiteral("十二"), Qt::DecorationRole).value<QPixmap>().toImage(),
            state(QStringLiteral("一二三"), Qt::DecorationRole).value<QPixmap>().toImage());
}

TEST_F(FriendsWindowTest, ServerLogoutStopsTheLoopAndLogsOut) {
  LogIn();
  // A second log-in of the same member makes the server order the first one out. The client is
  // kept in a variable because the last check needs its session alive.
  auto elsewhere = Member(kMe);
  ASSERT_TRUE(WaitFor([&] { return FHost.Logouts == 1; })) << Friends()->mmo_show->toPlainText().toStdString();
  EXPECT_FALSE(Friends()->Session().ReceiveTimer()->isActive());
  EXPECT_EQ(Count(QStringLiteral("1 = 1")), 0);  // not stored as a message
  // No reconnect orders the newer session out in turn.
  EXPECT_TRUE(remote::GChatClient->FIsDisConn);
  // Runs the reconnect check by hand; with FIsDisConn set it must not connect. The pause after it
  // gives a mistaken attempt time to show.
  remote::GChatClient->OnCheck();
  Pause(300);
  EXPECT_FALSE(remote::GChatClient->SessionUp());
  EXPECT_TRUE(elsewhere->SessionUp());
}

TEST_F(FriendsWindowTest, ServerLogoutDuringALogInIsDropped) {
  LogIn();
  // Set after LogIn, which clears the flag as it finishes.
  GLoggingIn = true;
  auto elsewhere = Member(kMe);
  // The line in the log box proves that the order was read; without this wait, zero log-outs could
  // just mean that it had not arrived.
  ASSERT_TRUE(
      WaitFor([&] { return Friends()->mmo_show->toPlainText().contains(QStringLiteral("999999对你说logout")); }));
  Pause(50);
  EXPECT_EQ(FHost.Logouts, 0);
  EXPECT_TRUE(Friends()->Session().ReceiveTimer()->isActive());
  EXPECT_EQ(Count(QStringLiteral("1 = 1")), 0);
}

TEST_F(FriendsWindowTest, PresenceStateThreeWarnsAndChangesNoMarks) {
  // A chat server of the test's own, pushing what it is told to.
  TLoopbackPeer server;
  // Answers from a thread of its own, because ConnToSvr is still running on the test's thread when
  // the reply is due.
  std::thread answer([&] {
    server.WaitReceived(8);
    server.Send(BE(1001));
  });
  remote::GChatClient = std::make_unique<remote::TChatClient>();
  ASSERT_TRUE(remote::GChatClient->ConnToSvr(QStringLiteral("127.0.0.1"), server.Port(), QStringLiteral("3"),
                                             GSettings().ServicePassword));
  answer.join();
  // Repeats what LogIn does after connecting; LogIn itself would go to the shared server.
  GChatSvrConned = true;
  FHost.Hooks.StartChatSession();
  // An id already marked online makes it visible if state 3 were handled as somebody leaving.
  Friends()->Session().OnlineIds.insert(QStringLiteral("5"));
  // Builds a record as head, body length and body. The length counts bytes, not characters:
  // "8|3|hello|2026-12-15 10:00:02" gives 29, while Chinese text in UTF-8 gives more than its
  // character count.
  auto text = [](int Ihead, const QByteArray &Ibody) { return BE(Ihead) + BE(int32_t(Ibody.size())) + Ibody; };
  server.Send(BE(4) + BE(3) + BE(1) + QByteArray("5"));
  ASSERT_TRUE(WaitFor([&] { return !FHost.Balloon.isEmpty(); }));
  EXPECT_EQ(FHost.Balloon, QStringLiteral("您的账户已经在其他地方登录，请重新登录！"));
  EXPECT_TRUE(Friends()->Session().OnlineIds.contains(QStringLiteral("5")));

  // The server's answer about a message it could not keep.
  server.Send(text(2, QStringLiteral("999999|3|notkept 7 full|2026-12-15 10:00:01").toUtf8()));
  // The answer names member 7, to whom the message was meant to go, and a chat window for 7 opens
  // by itself to show it.
  ASSERT_TRUE(WaitFor([&] { return Friends()->GetChatForm(QStringLiteral("7")) != nullptr; }));
  TChatWindow *form = Friends()->GetChatForm(QStringLiteral("7"));
  EXPECT_TRUE(Shown(form).contains(QStringLiteral("请稍后重新发送")));
  EXPECT_EQ(Count(QStringLiteral("1 = 1")), 0);
  EXPECT_EQ(FHost.Logouts, 0);
  EXPECT_TRUE(Friends()->Session().Pending.Empty);

  // An unknown head goes to the debug console; the next record still reads.
  server.Send(BE(77));
  // Head 77 went out with neither length nor body, so the bytes sent here must be taken as the
  // start of a new record.
  server.Send(text(2, QByteArray("8|3|hello|2026-12-15 10:00:02")));
  ASSERT_TRUE(WaitFor([&] { return Count(QStringLiteral("SenderId = '8'")) == 1; }));
  // Four records: the presence push, the answer about member 7, the unknown head and the message
  // from 8.
  EXPECT_EQ(Friends()->Session().RecordsHandled(), 4);
  ASSERT_TRUE(ui::GDeBug());
}

TEST_F(FriendsWindowTest, MessageArrivesAfterTheChatServerRestarts) {
  LogIn();
  // A short interval lets the client notice the restarted server well within the wait below.
  remote::GChatClient->SetCheckInterval(100);
  ChatServer().Stop();
  ASSERT_TRUE(WaitFor([&] { return Friends()->labOnline->text() == QStringLiteral("离线"); }));
  EXPECT_EQ(Friends()->LabMeName->text(), QStringLiteral("未登录"));
  ChatServer().Restart();
  // Reconnecting may take several checks, hence the longer limit. The client's state streamed
  // behind it is printed only on failure.
  ASSERT_TRUE(WaitFor([&] { return Friends()->labOnline->text() == QStringLiteral("在线"); }, 15000))
      << remote::GChatClient->SessionUp() << remote::GChatClient->IsConning() << remote::GChatClient->TimerActive()
      << remote::GChatClient->TimerTag() << remote::GChatClient->FIsDisConn;
  // Logs in after the restart, using the port that SetUp read, so the server has to come back on
  // the same one.
  auto peer = Member(kPeer);
  peer->SaySome(QStringLiteral("3"), QStringLiteral("重连后的消息"));
  ASSERT_TRUE(WaitStored(QStringLiteral("SenderId = '2'")));
}

}  // namespace
}  // namespace vtl::test
