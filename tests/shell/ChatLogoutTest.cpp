// The forced log-out as it arrives: a second log-in under the same member
// id makes the chat server order the first session out, and the main
// window's forced log-out follows.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <optional>

#include "ShellFixture.h"
#include "platform/core/AppSettings.h"
#include "platform/ui/Guard.h"
#include "remote/ChatClient.h"
#include "remote/ChatRecord.h"
#include "session/SessionState.h"
#include "shell/ForcedLogoutDialog.h"
#include "shell/LoginWindow.h"
#include "shell/MainWindow.h"
#include "support/MemberLogIn.h"
#include "support/Ui.h"

namespace vtl::test {
namespace {

class ChatLogoutTest : public TShellFixture {};

// Polls Iclient for up to Imsecs milliseconds and returns the first forced log-out order. Other
// records read on the way are dropped; when the time is up the result is empty.
std::optional<remote::TChatRecord> WaitForcedLogout(remote::TChatClient &Iclient, int Imsecs) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < Imsecs) {
    // The test blocks its own thread, so the event loop has to be run here for the client to
    // receive anything.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Takes all waiting records before sleeping, since several can arrive in one round.
    while (auto rec = remote::ReadChatRecord(Iclient)) {
      if (rec->Kind == remote::EChatRecordKind::Message && remote::IsForcedLogout(rec->Message)) return rec;
    }
    QThread::msleep(5);
  }
  return std::nullopt;
}

TEST_F(ChatLogoutTest, SecondLogInElsewhereEndsTheSession) {
  CreateMainWindow(SharedServer().DataBasePort());
  ASSERT_TRUE(WaitReady()) << State().toStdString();
  // Set before the log-in, which makes the chat connection.
  GChatSvrPort = SharedServer().ChatPort();
  TypeInto(GLoginWindow, QStringLiteral("UserName"), QStringLiteral("sdjy"));
  TypeInto(GLoginWindow, QStringLiteral("Password"), QStringLiteral("sdjy123"));
  Click(GLoginWindow, QStringLiteral("butLogin"));
  ASSERT_EQ(GUserID, 3);
  ASSERT_TRUE(GChatSvrConned);
  EXPECT_EQ(GGetMsg, 1);
  ASSERT_FALSE(GLoggingIn);

  remote::TChatClient elsewhere;
  // The same member id, 3, with a session key for it: this is what makes the server order the
  // first session out.
  ASSERT_TRUE(elsewhere.ConnToSvr(QStringLiteral("127.0.0.1"), GChatSvrPort, QStringLiteral("3"),
                                  vtl::test::SessionKeyFor(SharedServer().App(), 3)));
  ASSERT_TRUE(WaitForcedLogout(*remote::GChatClient, 5000));

  GForcedLogoutDialog = new TForcedLogoutDialog;
  int terminated = 0;
  auto oldTerminate = TForcedLogoutDialog::Terminate;
  // Counts the call instead of ending the test process.
  TForcedLogoutDialog::Terminate = [&] { ++terminated; };
  // Queued beforehand, because the call below waits in the dialog until a button is clicked.
  QTimer::singleShot(0, GForcedLogoutDialog, [] { GForcedLogoutDialog->FQuit->click(); });
  EXPECT_FALSE(ui::Guard([] { GMainWindow->LabLogNameDblClick(); }));
  // Terminate is shared by all dialogs, so it is put back for later tests.
  TForcedLogoutDialog::Terminate = oldTerminate;
  EXPECT_EQ(terminated, 1);
  EXPECT_EQ(State(), QStringLiteral("您的账户已经在其他地方登录,请重新登录或退出系统!"));
  delete GForcedLogoutDialog;
  GForcedLogoutDialog = nullptr;
}

}  // namespace
}  // namespace vtl::test
