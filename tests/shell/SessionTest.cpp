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
  auto server = StartServer(dir.path(), server::ESeed::Empty);
  ASSERT_TRUE(server);
  CreateMainWindow(server->DataBasePort());
  ASSERT_TRUE(GLoginSvrConned);
  ASSERT_TRUE(FrmMain->WaitSync(10000));
  EXPECT_TRUE(ui::Guard([] { FrmMain->checkConned(); }));
  EXPECT_FALSE(FrmMain->TrayIcon->LastBalloon());

  server->Stop();
  server.reset();
  WaitFor([] { return !remote::GRmoHelper->FDataClient->IsConnected(); }, 5000);
  EXPECT_FALSE(ui::Guard([] { FrmMain->checkConned(); }));
  auto balloon = FrmMain->TrayIcon->LastBalloon();
  ASSERT_TRUE(balloon);
  EXPECT_EQ(balloon->Title, QStringLiteral("Vantrel温馨提示"));
  EXPECT_EQ(balloon->Text, QStringLiteral("网络已断开，请重新登录或退出系统！"));
  EXPECT_EQ(balloon->Msecs, 10000);
  EXPECT_EQ(balloon->Icon, ui::TBalloonIcon::Info);
  EXPECT_EQ(FDialogs.Count(), 0);  // the abort is silent
}

TEST_F(SessionTest, ForcedLogoutOffersRestart) {
  CreateMainWindow(SharedServer().DataBasePort());
  ASSERT_TRUE(FrmMain->WaitSync(10000));
  FrmLogout = new TFrmLogout;
  for (QToolButton *b : FrmMain->FToolButtons) b->setEnabled(true);
  QString started;
  QStringList arguments;
  int terminated = 0;
  auto oldStart = TFrmLogout::StartProgram;
  auto oldTerminate = TFrmLogout::Terminate;
  TFrmLogout::StartProgram = [&](const QString &Ip, const QStringList &Iargs) {
    started = Ip;
    arguments = Iargs;
    return true;
  };
  TFrmLogout::Terminate = [&] { ++terminated; };
  FrmMain->TimerReadInfo->start(100000);
  QTimer::singleShot(0, FrmLogout, [] { FrmLogout->butClose->click(); });
  EXPECT_FALSE(ui::Guard([] { FrmMain->LabLogNameDblClick(); }));
  TFrmLogout::StartProgram = oldStart;
  TFrmLogout::Terminate = oldTerminate;

  EXPECT_TRUE(started.endsWith(QStringLiteral("VTLClient"))) << started.toStdString();
  // The new client learns which process it replaces, to wait for it.
  EXPECT_EQ(arguments,
            QStringList({QStringLiteral("--restart-of"), QString::number(QCoreApplication::applicationPid())}));
  EXPECT_EQ(terminated, 1);
  EXPECT_EQ(State(), QStringLiteral("您的账户已经在其他地方登录,请重新登录或退出系统!"));
  EXPECT_FALSE(FrmMain->TimerReadInfo->isActive());
  for (QToolButton *b : FrmMain->FToolButtons) EXPECT_FALSE(b->isEnabled()) << b->text().toStdString();
  auto balloon = FrmMain->TrayIcon->LastBalloon();
  ASSERT_TRUE(balloon);
  EXPECT_EQ(balloon->Text, QStringLiteral("您的账户已经在其他地方登录，请重新登录或退出系统！"));
  // The exit question is not asked on the way out.
  EXPECT_EQ(FDialogs.Count(), 0);
  delete FrmLogout;
  FrmLogout = nullptr;
}

TEST_F(SessionTest, ExitAsksAndCancelKeepsTheWindow) {
  TFrmMain main;
  main.show();
  FDialogs.PushAnswer(false);
  EXPECT_FALSE(main.close());
  EXPECT_EQ(FDialogs.Last().Text, QStringLiteral("确认退出系统吗？"));
  EXPECT_EQ(FDialogs.Last().Caption, QStringLiteral("Vantrel"));
  EXPECT_TRUE(main.isVisible());
  EXPECT_FALSE(GAppClosing);
}

TEST_F(SessionTest, MainWindowToggleBetweenFullAndNormal) {
  TFrmMain main;
  main.show();  // the first show fills the screen
  const QRect screen = main.screen()->geometry();
  EXPECT_EQ(main.geometry(), QRect(0, 0, screen.width(), screen.height() - 30));
  Click(&main, QStringLiteral("butMaxFrm"));
  EXPECT_EQ(main.geometry(), QRect(20, 20, 800, 600));
  Click(&main, QStringLiteral("butMaxFrm"));
  EXPECT_EQ(main.geometry(), QRect(0, 0, screen.width(), screen.height() - 30));
}

TEST_F(SessionTest, BaseWindowTitleFollowsTheLogInWindow) {
  TFrmAbout about;
  about.show();
  EXPECT_EQ(about.TitleLabel()->text(), QStringLiteral("  关于Vantrel..."));
  EXPECT_TRUE(about.TitlePanel()->isVisible());
  about.hide();
  // Shown while the log-in window is up: no title panel.
  TFrmLogin login;
  FrmLogin = &login;
  login.show();
  GFormCaption = QStringLiteral("用户资料");
  TFrmPub pub;
  pub.show();
  EXPECT_FALSE(pub.TitlePanel()->isVisible());
  EXPECT_EQ(pub.TitleLabel()->text(), QStringLiteral("  用户资料"));
  login.hide();
  FrmLogin = nullptr;
  // A normal window stays normal on a title double-click.
  pub.hide();
  pub.show();
  EXPECT_TRUE(pub.TitlePanel()->isVisible());
  const QRect before = pub.geometry();
  QTest::mouseDClick(pub.TitleLabel(), Qt::LeftButton);
  EXPECT_EQ(pub.geometry(), before);
}

}  // namespace
}  // namespace vtl::test
