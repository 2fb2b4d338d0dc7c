/*
 * Builds and takes down the surroundings of a messaging test. SetUp resets the session globals,
 * opens and empties the local store and installs the messaging hooks, putting the test host's
 * recorders over some of them. LogIn then connects the global chat client and starts the session
 * through those hooks, which creates the friends window. The remaining helpers play other members
 * and read the store and the windows. TearDown removes the window first, then the client, the
 * hooks and the store.
 */
#include "MessagingFixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTextEdit>
#include <QThread>

#include "local/DataModule.h"
#include "local/LocalQuery.h"
#include "messaging/MessagingHooks.h"
#include "platform/core/AppSettings.h"
#include "platform/ui/DebugConsole.h"
#include "session/SessionState.h"
#include "support/MemberLogIn.h"
#include "support/Ui.h"

namespace vtl::test {

QApplication &MessagingApp() { return AppInTempFolder("test_messaging"); }

TTestServer &ChatServer() {
  // Declared before the server so that it is destroyed after it; the folder outlasts the server
  // that works in it.
  static QTemporaryDir dir;
  static TTestServer server(dir.path());
  return server;
}

void TMessagingFixture::SetUp() {
  MessagingApp();
  ChatServer();
  // The reset has to come before the assignments below, or it would undo them.
  ResetSessionState();
  GAppDir = qEnvironmentVariable("VTL_APP_DIR") + u'/';
  GUserID = kMe;
  GUserName = QStringLiteral("sdjy");
  GChatSvrIp = QStringLiteral("127.0.0.1");
  GChatSvrPort = ChatServer().ChatPort();
  FDialogsScope = std::make_unique<TDialogsScope>(FDialogs);
  GDataModule = new TDataModule;
  GDataModule->DataModuleCreate();
  ASSERT_TRUE(GDataModule->conn.Connected());
  // The store stays in the program folder between tests, so rows and the blocking trigger of an
  // earlier one are removed here.
  GDataModule->conn.ExecSQL(
      QStringLiteral("DROP TRIGGER IF EXISTS chatlogs_readonly; DELETE FROM CHATLOGS;"
                     " DELETE FROM WL_LastChat;"));
  SetFriends({});
  FHost.Hooks = {};
  InstallMessagingHooks(FHost.Hooks);
  // Assigned after InstallMessagingHooks, so that the recorders have the last word.
  FHost.Hooks.ChatLogout = [this] { ++FHost.Logouts; };
  FHost.Hooks.ShowOnlineCount = [this](int Icount) { FHost.OnlineCount = Icount; };
  FHost.Hooks.MainBalloon = [this](const QString &, const QString &Itext) { FHost.Balloon = Itext; };
  FHost.Hooks.OpenFriendRequest = [this](const QString &Iid) { FHost.FriendRequestFor = Iid; };
  SetMainHost(&FHost);
  FSounds = 0;
}

void TMessagingFixture::TearDown() {
  delete GFriendsWindow;
  GFriendsWindow = nullptr;
  remote::GChatClient.reset();
  MessagingHooks() = {};
  SetMainHost(nullptr);
  delete GDataModule;
  GDataModule = nullptr;
  FDialogsScope.reset();
  // An unknown record opened the debug console: it goes before the
  // application does.
  ui::FreeDeBug();
  // The server ends the session of a closed connection on its own loop.
  Pause(50);
}

QString TMessagingFixture::KeyFor(int Iid) { return vtl::test::SessionKeyFor(ChatServer().App(), Iid); }

void TMessagingFixture::LogIn() {
  remote::GChatClient = std::make_unique<remote::TChatClient>();
  ASSERT_TRUE(remote::GChatClient->ConnToSvr(GChatSvrIp, GChatSvrPort, QString::number(kMe), KeyFor(kMe)));
  GChatSvrConned = true;
  GGetMsg = 1;
  // Calling an empty std::function would throw, so a hook that was not installed fails the test
  // here.
  ASSERT_TRUE(FHost.Hooks.StartChatSession);
  FHost.Hooks.StartChatSession();
  GLoggingIn = false;
  ASSERT_TRUE(GFriendsWindow);
  GFriendsWindow->OnSound = [this] { ++FSounds; };
  ASSERT_TRUE(WaitFor([] { return GFriendsWindow->labOnline->text() == QStringLiteral("在线"); }));
}

std::unique_ptr<remote::TChatClient> TMessagingFixture::Member(int Iid) {
  auto c = std::make_unique<remote::TChatClient>();
  // EXPECT, since the ASSERT macros return without a value and cannot be used in a function that
  // returns a client.
  EXPECT_TRUE(c->ConnToSvr(GChatSvrIp, GChatSvrPort, QString::number(Iid), KeyFor(Iid)));
  return c;
}

void TMessagingFixture::SetFriends(const std::vector<std::pair<QString, QString>> &Ifriends) {
  TClientDataSet &f = GDataModule->CDS_Friends;
  f.Close();
  f.ClearFields();
  f.AddField(QStringLiteral("FriendsID"), ftInteger);
  f.AddField(QStringLiteral("ParentID"), ftInteger);
  f.AddField(QStringLiteral("FriendsName"), ftString, 50);
  f.AddField(QStringLiteral("FriendsUserId"), ftString, 50);
  f.AddField(QStringLiteral("Pic"), ftBlob);
  f.CreateDataSet();
  // The group is row 1 with parent -1 and no user id. Friends follow from key 2 with parent 1, so
  // 12 and 123 get the keys 2 and 3.
  f.AppendRow({1, -1, QStringLiteral("陆运"), QVariant(), QVariant()});
  int key = 2;
  for (const auto &[id, name] : Ifriends) f.AppendRow({key++, 1, name, id, QVariant()});
}

std::optional<remote::TChatRecord> TMessagingFixture::NextMessage(remote::TChatClient &Iclient, int Ims) {
  QElapsedTimer t;
  t.start();
  // The inner loop takes the records that are already there and drops the other kinds; the pause
  // lets new ones arrive. Nothing is returned once Ims has passed.
  while (t.elapsed() < Ims) {
    while (auto rec = remote::ReadChatRecord(Iclient))
      if (rec->Kind == remote::EChatRecordKind::Message) return rec;
    Pause(5);
  }
  return std::nullopt;
}

QVariant TMessagingFixture::Scalar(const QString &Isql) {
  TLocalStatement s(GDataModule->conn, Isql);
  // The first column of the first row, or an invalid QVariant without a row, which reads as 0 or
  // as empty text.
  return s.Step() ? s.Column(0) : QVariant();
}

int TMessagingFixture::Count(const QString &Iwhere) {
  return Scalar(QStringLiteral("SELECT count(*) FROM CHATLOGS WHERE ") + Iwhere).toInt();
}

void TMessagingFixture::Type(QWidget *Icontrol, const QString &Itext) {
  ASSERT_TRUE(Icontrol);
  Icontrol->setFocus(Qt::OtherFocusReason);
  // Goes by UTF-16 units, so a character outside the basic plane is sent as two halves.
  for (QChar c : Itext) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QCoreApplication::sendEvent(Icontrol, &press);
    QCoreApplication::sendEvent(Icontrol, &release);
  }
  QCoreApplication::processEvents();
}

QString TMessagingFixture::Shown(TChatWindow *Iform) { return Iform ? Iform->ShowEdit->toPlainText() : QString(); }

}  // namespace vtl::test
