// The chat window: Enter sends, line breaks are removed, an empty input is
// ignored, sending while the chat connection is down is refused and stores
// nothing, the history shows at most 500 rows of both directions, the
// add-friend button and picture follow the friends list, and chat windows
// open offset from each other.
#include <QAbstractButton>
#include <QAccessible>
#include <QBuffer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTextEdit>

#include "MessagingFixture.h"
#include "local/DataModule.h"
#include "local/LocalConnection.h"
#include "messaging/ChatText.h"
#include "session/SessionState.h"
#include "support/Ui.h"

namespace vtl::test {
namespace {

class ChatFormTest : public TMessagingFixture {
 protected:
  // Gives null when the chat is refused, as for the user's own id, so tests check the result
  // before using it.
  TChatWindow *Open(const QString &Iid, const QString &Iname) { return Friends()->OpenChatWith(Iid, Iname); }
};

TEST_F(ChatFormTest, EnterSendsOneLineWithoutTheBreaks) {
  LogIn();
  auto peer = Member(kPeer);
  TChatWindow *form = Open(QStringLiteral("2"), QStringLiteral("张建国"));
  ASSERT_TRUE(form);
  form->activateWindow();
  form->InputEdit->setFocus();
  // Mixes both kinds of line break with blanks at the two ends. The breaks are dropped without a
  // blank in their place, and the outer blanks are trimmed.
  form->InputEdit->setPlainText(QStringLiteral("  第一行\n第二行\r\n第三行  "));
  QTest::keyClick(form->InputEdit, Qt::Key_Return);
  std::optional<remote::TChatRecord> rec = NextMessage(*peer);
  ASSERT_TRUE(rec);
  EXPECT_EQ(ParseChatFields(rec->Text).Content, QStringLiteral("第一行第二行第三行"));
  // isRead = 2 marks a message the user sent. SenderId and SenderName still hold the other member,
  // here 2 and 张建国, so a conversation is found by the same id in both directions.
  EXPECT_EQ(Count(QStringLiteral("isRead = 2 AND SenderId = '2'")), 1);
  const QByteArray body = Scalar(QStringLiteral("SELECT TopicBody FROM CHATLOGS")).toByteArray();
  EXPECT_EQ(ChatTextFromBody(body), QStringLiteral("第一行第二行第三行"));
  EXPECT_EQ(Scalar(QStringLiteral("SELECT SenderName FROM CHATLOGS")).toString(), QStringLiteral("张建国"));
  EXPECT_TRUE(form->InputEdit->toPlainText().isEmpty());

  // Blank input: nothing goes out, nothing is stored.
  Type(form->InputEdit, QStringLiteral("   "));
  // Key_Enter is the keypad key, while the first message went out with Key_Return; both have to
  // reach the send code. The count stays at the one row stored above.
  QTest::keyClick(form->InputEdit, Qt::Key_Enter);
  EXPECT_EQ(Count(QStringLiteral("1 = 1")), 1);
  // Nothing is expected to arrive, so the wait is given a short limit of its own.
  EXPECT_FALSE(NextMessage(*peer, 200));
}

TEST_F(ChatFormTest, SendingWhileDownIsRefusedAndStoresNothing) {
  LogIn();
  TChatWindow *form = Open(QStringLiteral("2"), QStringLiteral("张建国"));
  ASSERT_TRUE(form);
  remote::GChatClient->DisConn();
  // Waits until the friends window shows 离线, so that the send below is tried after the lost
  // connection has been noticed.
  ASSERT_TRUE(WaitFor([&] { return Friends()->labOnline->text() == QStringLiteral("离线"); }));
  Type(form->InputEdit, QStringLiteral("还在吗？"));
  ASSERT_TRUE(Click(form, QStringLiteral("butSend")));
  EXPECT_EQ(FDialogs.Last().Text, QStringLiteral("网络已断开，不能发送信息！"));
  EXPECT_EQ(FDialogs.Last().Caption, QStringLiteral("聊天"));
  EXPECT_EQ(FDialogs.Last().Kind, TDialogKind::Error);
  EXPECT_EQ(Count(QStringLiteral("1 = 1")), 0);
  // The refused text stays in the input, so the user can send it again later, and no line of the
  // user's own is added to the display.
  EXPECT_EQ(form->InputEdit->toPlainText(), QStringLiteral("还在吗？"));
  EXPECT_FALSE(Shown(form).contains(QStringLiteral("我说")));
}

TEST_F(ChatFormTest, HistoryShowsFiveHundredRowsOfBothDirections) {
  {
    // One transaction around the 600 inserts spares SQLite a separate commit for each row.
    TLocalTransaction t(GDataModule->conn);
    TLocalStatement s(GDataModule->conn,
                      QStringLiteral("INSERT INTO CHATLOGS(TopicId, UserId, TopicType, isRead,"
                                     " TopicDateTime, SenderId, SenderName, TopicBody)"
                                     " VALUES(?, '3', 1, ?, '2026-12-14 09:00:00', ?, '张建国', ?)"));
    for (int i = 1; i <= 600; ++i) {
      // SQLite refuses new bindings on a statement that has been stepped until it is reset, so
      // this comes before the Bind calls.
      s.Reset();
      s.Bind(1, i);
      // Odd rows are received messages (1) and even rows sent ones (2), which appear under 张建国 and
      // 我说.
      s.Bind(2, i % 2 ? 1 : 2);
      s.Bind(3, i == 5 ? QStringLiteral("9") : QStringLiteral("2"));  // one row of another conversation
      s.Bind(4, ChatBodyFromText(QStringLiteral("消息%1").arg(i)));
      s.Exec();
    }
    t.Commit();
  }
  LogIn();
  TChatWindow *form = Open(QStringLiteral("2"), QStringLiteral("张建国"));
  ASSERT_TRUE(form);
  // Puts a line on display first, to show that the history replaces what is there instead of
  // adding to it.
  form->AddLines(QStringLiteral("旧的"), QStringLiteral("replaced"));
  ASSERT_TRUE(Click(form, QStringLiteral("butList")));
  const QStringList lines = Shown(form).split(u'\n');
  // Each row gives a heading line and a text line, so 500 rows make 1000 lines. Row 5 belongs to
  // member 9 and is left out, so the rows shown are 1 to 4 and 6 to 501, which is 4 + 496 = 500.
  // Of these, 250 are odd and 250 even. The display thus takes the lowest 500 numbers, and 消息502
  // to 消息600 are missing.
  ASSERT_EQ(lines.size(), 1000);
  EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^我说 2026-12-14 09:00:00$"))).size(), 250);
  EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^张建国 2026-12-14 09:00:00$"))).size(), 250);
  EXPECT_EQ(lines[0], QStringLiteral("张建国 2026-12-14 09:00:00"));
  EXPECT_EQ(lines[1], QStringLiteral("消息1"));
  EXPECT_EQ(lines.last(), QStringLiteral("消息501"));
  EXPECT_FALSE(lines.contains(QStringLiteral("消息5")));
  EXPECT_FALSE(lines.contains(QStringLiteral("replaced")));
}

TEST_F(ChatFormTest, AddFriendButtonAndPictureFollowTheFriendsList) {
  QImage pic(16, 16, QImage::Format_RGB32);
  pic.fill(Qt::red);
  QByteArray jpeg;
  QBuffer buf(&jpeg);
  buf.open(QIODevice::WriteOnly);
  // The bytes are PNG whatever the variable is called; the format is the one given here.
  pic.save(&buf, "PNG");
  SetFriends({{QStringLiteral("4"), QStringLiteral("陈志强")}});
  // Last() moves to the friend just set up, Edit() opens that row for changes and Post() stores
  // them. This happens before the chat windows open, as they take button and picture from this
  // list.
  GDataModule->CDS_Friends.Last();
  GDataModule->CDS_Friends.Edit();
  GDataModule->CDS_Friends.FieldByName(QStringLiteral("Pic"))->SetAsBytes(jpeg);
  GDataModule->CDS_Friends.Post();
  LogIn();
  TChatWindow *stranger = Open(QStringLiteral("2"), QStringLiteral("张建国"));
  ASSERT_TRUE(stranger);
  EXPECT_TRUE(stranger->butAddFriName->isVisible());
  EXPECT_EQ(stranger->WhoPicture, QStringLiteral("default"));
  ASSERT_TRUE(Click(stranger, QStringLiteral("butAddFriName")));
  // The click only hands the request on; the host double records the member id it was asked for.
  ASSERT_TRUE(WaitFor([&] { return FHost.FriendRequestFor == QStringLiteral("2"); }));

  TChatWindow *friendForm = Open(QStringLiteral("4"), QStringLiteral("陈志强"));
  ASSERT_TRUE(friendForm);
  EXPECT_FALSE(friendForm->butAddFriName->isVisible());
  EXPECT_EQ(friendForm->WhoPicture, QStringLiteral("friend"));
  // The second window opens 20 pixels right and 30 down of the first.
  EXPECT_EQ(friendForm->pos() - stranger->pos(), QPoint(20, 30));
  EXPECT_EQ(Friends()->ChatFormCount, 2);
  // Asking for the same member again returns the window already open instead of making a third.
  EXPECT_EQ(Open(QStringLiteral("2"), QStringLiteral("张建国")), stranger);

  // Writing to oneself is refused.
  EXPECT_EQ(Open(QStringLiteral("3"), QStringLiteral("sdjy")), nullptr);
  EXPECT_EQ(FDialogs.Last().Text, QStringLiteral("不能给自已发信息！"));
}

TEST_F(ChatFormTest, EveryControlHasAnAccessibleName) {
  LogIn();
  TChatWindow *form = Open(QStringLiteral("2"), QStringLiteral("张建国"));
  ASSERT_TRUE(form);
  // The casts give both pointers one type, which the braced list needs for its element type to be
  // deduced.
  for (QWidget *root : {static_cast<QWidget *>(Friends()), static_cast<QWidget *>(form)}) {
    for (QWidget *w : root->findChildren<QWidget *>()) {
      const bool control = qobject_cast<QAbstractButton *>(w) || qobject_cast<QTextEdit *>(w) ||
                           qobject_cast<QLineEdit *>(w) || qobject_cast<QLabel *>(w) ||
                           qobject_cast<QAbstractItemView *>(w);
      // Names starting with qt_ belong to child widgets that Qt makes itself, such as the viewport
      // of a scroll area. Widgets without an object name are passed over as well, so a new control
      // is checked only once it has a name.
      if (!control || w->objectName().isEmpty() || w->objectName().startsWith(u"qt_")) continue;
      auto *label = qobject_cast<QLabel *>(w);
      if (label && label->text().isEmpty() && label->pixmap().isNull()) continue;  // a blank filler
      QAccessibleInterface *a = QAccessible::queryAccessibleInterface(w);
      ASSERT_TRUE(a);
      EXPECT_FALSE(a->text(QAccessible::Name).isEmpty())
          << root->objectName().toStdString() << "/" << w->objectName().toStdString();
    }
  }
  EXPECT_EQ(Friends()->labOnline->text(), QStringLiteral("在线"));
  EXPECT_EQ(Friends()->size(), QSize(246, 558));
  EXPECT_TRUE(Friends()->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(Friends()->windowFlags() & Qt::WindowStaysOnTopHint);
}

TEST_F(ChatFormTest, ClosingTheFriendsWindowOnlyHidesIt) {
  LogIn();
  Friends()->show();
  ASSERT_TRUE(WaitFor([&] { return Friends()->isVisible(); }));
  EXPECT_EQ(Friends()->TitleLabel()->text().trimmed(), QStringLiteral("在线聊天"));
  Friends()->close();
  EXPECT_FALSE(Friends()->isVisible());
  // The receive timer has to outlive the closing, or messages would stop arriving while the window
  // is hidden. The hook must also return the same window, not a new one.
  EXPECT_TRUE(Friends()->Session().ReceiveTimer()->isActive());
  ASSERT_TRUE(FHost.Hooks.FriendsWindow);
  EXPECT_EQ(FHost.Hooks.FriendsWindow(), Friends());
}

}  // namespace
}  // namespace vtl::test
