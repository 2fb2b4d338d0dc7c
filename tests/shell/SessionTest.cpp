// The connection check, the forced log-out and the base windows' title.
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include "ShellFixture.h"
#include "platform/core/Dialogs.h"
#include "platform/ui/BaseWindow.h"
#include "platform/ui/Guard.h"
#include "platform/ui/TrayIcon.h"
#include "remote/QueryFacade.h"
#include "session/SessionState.h"
#include "shell/AboutBox.h"
#include "shell/ForcedLogoutDialog.h"
#include "shell/LoginWindow.h"
#include "shell/MainWindow.h"
#include "support/Ui.h"
#include "support/Wait.h"

namespace vtl::test {
namespace {

class SessionTest : public TShellFixture {};

TEST_F(SessionTest, CheckConnedPassesThenWarnsAfterTheServerStops) {
  QTemporaryDir dir;
  // The test stops this server, so it cannot use the shared one. It is declared after its folder
  // and thus destroyed before it, also when an assertion leaves the body early.
  auto server = StartServer(dir.path(), server::ESeed::Empty);
  ASSERT_TRUE(server);
  CreateMainWindow(server->DataBasePort());
  ASSERT_TRUE(GLoginSvrConned);
  ASSERT_TRUE(GMainWindow->WaitSync(10000));
  // Guard returns true when the call runs to its end and false when the call was aborted, which is
  // how a failed check stops the action that asked for it.
  EXPECT_TRUE(ui::Guard([] { GMainWindow->checkConned(); }));
  EXPECT_FALSE(GMainWindow->TrayIcon->LastBalloon());

  server->Stop();
  server.reset();
  // The client learns of the closed connection through events, so it gets up to five seconds to
  // notice before the check is repeated.
  WaitFor([] { return !remote::GQueryFacade->FDataClient->IsConnected(); }, 5000);
  EXPECT_FALSE(ui::Guard([] { GMainWindow->checkConned(); }));
  auto balloon = GMainWindow->TrayIcon->LastBalloon();
  ASSERT_TRUE(balloon);
  EXPECT_EQ(balloon->Title, QStringLiteral("Vantrel温馨提示"));
  EXPECT_EQ(balloon->Text, QStringLiteral("网络已断开，请重新登录或退出系统！"));
  EXPECT_EQ(balloon->Msecs, 10000);
  EXPECT_EQ(balloon->Icon, ui::TBalloonIcon::Info);
  EXPECT_EQ(FDialogs.Count(), 0);  // the abort is silent
}

TEST_F(SessionTest, ForcedLogoutOffersRestart) {
  CreateMainWindow(SharedServer().DataBasePort());
  ASSERT_TRUE(GMainWindow->WaitSync(10000));
  // The handler works with the global dialog, so the test creates it here and deletes and clears
  // it at the end.
  GForcedLogoutDialog = new TForcedLogoutDialog;
  // All tool buttons are switched on first; otherwise finding them disabled afterwards would prove
  // nothing.
  for (QToolButton *b : GMainWindow->FToolButtons) b->setEnabled(true);
  QString started;
  QStringList arguments;
  int terminated = 0;
  // Both functions are static members and outlive the test. They are saved here and put back
  // straight after the call, before any assertion, since the replacements refer to local
  // variables.
  auto oldStart = TForcedLogoutDialog::StartProgram;
  auto oldTerminate = TForcedLogoutDialog::Terminate;
  TForcedLogoutDialog::StartProgram = [&](const QString &Ip, const QStringList &Iargs) {
    started = Ip;
    arguments = Iargs;
    return true;
  };
  TForcedLogoutDialog::Terminate = [&] { ++terminated; };
  // The long interval keeps the timer from firing during the test; what matters is that the forced
  // log-out stops it.
  GMainWindow->TimerReadInfo->start(100000);
  // Queued beforehand, because the click has to arrive from the event loop while the call below is
  // still running with the dialog open.
  QTimer::singleShot(0, GForcedLogoutDialog, [] { GForcedLogoutDialog->butClose->click(); });
  EXPECT_FALSE(ui::Guard([] { GMainWindow->LabLogNameDblClick(); }));
  TForcedLogoutDialog::StartProgram = oldStart;
  TForcedLogoutDialog::Terminate = oldTerminate;

  EXPECT_TRUE(started.endsWith(QStringLiteral("VTLClient"))) << started.toStdString();
  // The new client learns which process it replaces, to wait for it.
  EXPECT_EQ(arguments,
            QStringList({QStringLiteral("--restart-of"), QString::number(QCoreApplication::applicationPid())}));
  EXPECT_EQ(terminated, 1);
  // The status line uses ASCII punctuation and the balloon full-width punctuation, so these are
  // two separate texts and both must be kept.
  EXPECT_EQ(State(), QStringLiteral("您的账户已经在其他地方登录,请重新登录或退出系统!"));
  EXPECT_FALSE(GMainWindow->TimerReadInfo->isActive());
  for (QToolButton *b : GMainWindow->FToolButtons) EXPECT_FALSE(b->isEnabled()) << b->text().toStdString();
  auto balloon = GMainWindow->TrayIcon->LastBalloon();
  ASSERT_TRUE(balloon);
  EXPECT_EQ(balloon->Text, QStringLiteral("您的账户已经在其他地方登录，请重新登录或退出系统！"));
  // The exit question is not asked on the way out.
  EXPECT_EQ(FDialogs.Count(), 0);
  delete GForcedLogoutDialog;
  GForcedLogoutDialog = nullptr;
}

TEST_F(SessionTest, ExitAsksAndCancelKeepsTheWindow) {
  TMainWindow main;
  main.show();
  // The answer has to be queued before close(), which asks the question while it runs. A refusal
  // makes close() return false and leaves the closing flag unset.
  FDialogs.PushAnswer(false);
  EXPECT_FALSE(main.close());
  EXPECT_EQ(FDialogs.Last().Text, QStringLiteral("确认退出系统吗？"));
  EXPECT_EQ(FDialogs.Last().Caption, QStringLiteral("Vantrel"));
  EXPECT_TRUE(main.isVisible());
  EXPECT_FALSE(GAppClosing);
}

TEST_F(SessionTest, MainWindowToggleBetweenFullAndNormal) {
  // FormCreate is not run here, so filling the screen belongs to the first showing and not to the
  // creation step.
  TMainWindow main;
  main.show();  // the first show fills the screen
  const QRect screen = main.screen()->geometry();
  EXPECT_EQ(main.geometry(), QRect(0, 0, screen.width(), screen.height() - 30));
  Click(&main, QStringLiteral("butMaxFrm"));
  EXPECT_EQ(main.geometry(), QRect(20, 20, 800, 600));
  Click(&main, QStringLiteral("butMaxFrm"));
  EXPECT_EQ(main.geometry(), QRect(0, 0, screen.width(), screen.height() - 30));
}

TEST_F(SessionTest, BaseWindowTitleFollowsTheLogInWindow) {
  TAboutBox about;
  about.show();
  EXPECT_EQ(about.TitleLabel()->text(), QStringLiteral("  关于Vantrel..."));
  EXPECT_TRUE(about.TitlePanel()->isVisible());
  about.hide();
  // Shown while the log-in window is up: no title panel.
  TLoginWindow login;
  // The base window looks at this global to learn whether a log-in window is up. It points to a
  // local object here and must be cleared before that object goes away.
  GLoginWindow = &login;
  login.show();
  // Set before the window exists, as its title is taken from this global, with two spaces put in
  // front.
  GFormCaption = QStringLiteral("用户资料");
  TBaseWindow pub;
  pub.show();
  EXPECT_FALSE(pub.TitlePanel()->isVisible());
  EXPECT_EQ(pub.TitleLabel()->text(), QStringLiteral("  用户资料"));
  login.hide();
  GLoginWindow = nullptr;
  // A normal window stays normal on a title double-click.
  pub.hide();
  pub.show();
  // The panel is decided anew at each showing: the same window that had none gets it once the
  // log-in window is gone.
  EXPECT_TRUE(pub.TitlePanel()->isVisible());
  const QRect before = pub.geometry();
  // Unlike the main window, a base window does not treat this double-click as a toggle.
  QTest::mouseDClick(pub.TitleLabel(), Qt::LeftButton);
  EXPECT_EQ(pub.geometry(), before);
}

}  // namespace
}  // namespace vtl::test
