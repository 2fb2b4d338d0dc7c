// Start-up: configuration, the locale check, the connection step over the
// five ports, the start-up synchronisation and the readiness watch.
#include <QAction>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <algorithm>

#include "ShellFixture.h"
#include "local/DataModule.h"
#include "local/LocalConnection.h"
#include "platform/core/AppSettings.h"
#include "proc/DataService.h"
#include "remote/QueryFacade.h"
#include "session/SessionState.h"
#include "shell/AppForms.h"
#include "shell/ConfigIni.h"
#include "shell/DebugWindow.h"
#include "shell/LocaleCheck.h"
#include "shell/LoginWindow.h"
#include "shell/MainWindow.h"
#include "shell/ShellSettings.h"
#include "shell/SplashWindow.h"
#include "support/CapturedWarnings.h"
#include "support/RefusedPorts.h"

namespace vtl::test {
namespace {

// Yields the first column of the first row, or an invalid QVariant when the query finds nothing.
QVariant LocalValue(const QString &Isql) {
  TLocalStatement q(GDataModule->conn, Isql);
  return q.Step() ? q.Column(0) : QVariant();
}

// Read on the server itself: before the log-in the client's connection
// may not read the member records.
QVariant ServerValue(const QString &Isql) {
  const auto rs = SharedServer().App().Service().Open(Isql);
  return rs && !rs->Rows.empty() ? rs->Rows[0][0] : QVariant();
}

struct TLocaleCase {
  const char *Name;
  const char *Abbrev;
};

// A script in the name outranks the territory: zh_HK gives CHT, but zh_Hans_HK gives CHS. The "C"
// locale counts as American English.
TEST(LocaleCheck, AbbreviatedNames) {
  const TLocaleCase cases[] = {{"zh_CN", "CHS"}, {"zh_SG", "CHS"}, {"zh_Hans_HK", "CHS"}, {"zh_TW", "CHT"},
                               {"zh_HK", "CHT"}, {"en_US", "ENU"}, {"en_GB", "ENG"},      {"C", "ENU"},
                               {"de_DE", "DEU"}, {"ja_JP", "JPN"}};
  for (const auto &c : cases)
    EXPECT_EQ(LocaleAbbrevName(QLocale(QString::fromLatin1(c.Name))), QString::fromLatin1(c.Abbrev)) << c.Name;
}

class ConfigIniTest : public TShellFixture {};

TEST_F(ConfigIniTest, MissingFileSectionWithoutKeysAndKeys) {
  // Two different addresses tell the fallbacks apart: NoIniSvrIp serves when the file is missing,
  // DefaultSvrIp when the file exists but lacks the key.
  GShellSettings().DefaultSvrIp = QStringLiteral("10.0.0.1");
  GShellSettings().NoIniSvrIp = QStringLiteral("10.0.0.2");
  const QString path = GAppDir + QStringLiteral("config.ini");
  ReadConfigIni(GAppDir);
  EXPECT_EQ(GLoginSvrIp, QStringLiteral("10.0.0.2"));
  EXPECT_EQ(GChatSvrIp, QStringLiteral("10.0.0.2"));
  EXPECT_EQ(GChatSvrPort, 9951);
  EXPECT_EQ(GLoginSvrPort, 9000);

  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("[VTLClient]\n");
  f.close();
  // Spoils the value left by the first reading, so that 9000 afterwards proves the default was
  // written again and not merely left over.
  GLoginSvrPort = 1;
  ReadConfigIni(GAppDir);
  EXPECT_EQ(GLoginSvrIp, QStringLiteral("10.0.0.1"));
  EXPECT_EQ(GChatSvrIp, QStringLiteral("10.0.0.1"));
  EXPECT_EQ(GLoginSvrPort, 9000);
  EXPECT_EQ(GChatSvrPort, 9951);

  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(
      "[VTLClient]\nLoginSvrIp=vtl.example\nLoginSvrPort=9100\nChatSvrIp=192.168.1.9\nChatSvrPort=x\n"
      "infosql=select 1\n");
  f.close();
  auto ini = ReadConfigIni(GAppDir);
  EXPECT_EQ(GLoginSvrIp, QStringLiteral("vtl.example"));
  // Each key falls back by itself: the valid 9100 is taken although the other port in the same
  // file is unusable.
  EXPECT_EQ(GLoginSvrPort, 9100);
  EXPECT_EQ(GChatSvrIp, QStringLiteral("192.168.1.9"));
  EXPECT_EQ(GChatSvrPort, 9951);  // not a number: the default
  EXPECT_EQ(GInfoSql, QStringLiteral("select 1"));
  ASSERT_TRUE(ini);
  EXPECT_EQ(ini->fileName(), path);
}

class StartupTest : public TShellFixture {};

TEST_F(StartupTest, ReachesReadyWithServerCountsAndCatalogues) {
  CreateMainWindow(SharedServer().DataBasePort());
  ASSERT_TRUE(GLoginSvrConned);
  ASSERT_TRUE(WaitReady()) << State().toStdString();
  auto *login = GLoginWindow.data();
  EXPECT_TRUE(login->butLogin->isEnabled());
  EXPECT_TRUE(login->ButReg->isEnabled());
  EXPECT_TRUE(GMainWindow->butClose->isEnabled());
  // Once log-in is possible the watch has done its work and stops its own timer.
  EXPECT_FALSE(login->FConnectTimer->isActive());
  EXPECT_EQ(GMainWindow->pbstate->value(), 10);
  EXPECT_TRUE(GDataModule->Q_Vdeparture.Active());
  EXPECT_TRUE(GDataModule->Q_VVip.Active());
  // The shown online count is the server's own.
  EXPECT_EQ(GOnlineNum, ServerValue(QStringLiteral("select count(*) from WL_UserInfo where IsOnline = 1")).toString());
  EXPECT_EQ(GMainWindow->labOnlineNum->text(), GOnlineNum);
  EXPECT_EQ(GMainWindow->totalUsers->text(), QStringLiteral("今日信息数") + GInfoNum + QStringLiteral(", 历史信息数") +
                                                 GInfoOldNum + QStringLiteral(", 注册人数:") + GRegNum);
  // The setting is in seconds and the timer in milliseconds, so a value of 30 would give 30000.
  EXPECT_EQ(GMainWindow->TimerReadInfo->interval(), GReadInfoSecs.toInt() * 1000);
  // The catalogues arrived, and the stamp in both columns.
  EXPECT_EQ(LocalValue(QStringLiteral("select count(*) from WL_Addr")),
            ServerValue(QStringLiteral("select count(*) from WL_Addr")));
  EXPECT_EQ(LocalValue(QStringLiteral("select count(*) from WL_Foruminfo")),
            ServerValue(QStringLiteral("select count(*) from WL_Foruminfo")));
  EXPECT_EQ(LocalValue(QStringLiteral("select count(*) from WL_VIP")),
            ServerValue(QStringLiteral("select count(*) from WL_VIP")));
  EXPECT_FALSE(GSysSetStamp.isEmpty());
  // The stamp is kept twice, in the session and in the local database, and both must agree.
  EXPECT_EQ(LocalValue(QStringLiteral("select updateSysSet from WL_SysSet")).toString(), GSysSetStamp);
  // The watch started the place refresh for the new places.
  EXPECT_EQ(GMainWindow->panInfo->text(), QStringLiteral("正在更新地址信息..."));
  // The refresh runs beside the test and may have finished already, so either a running refresh or
  // a text that has moved on is accepted.
  ASSERT_TRUE(GMainWindow->AddrRefreshRunning() ||
              GMainWindow->panInfo->text() != QStringLiteral("正在更新地址信息..."));
}

// A server that accepts the connection and never answers the log-in: each
// port gives up after the log-in answer's own limit (not the two-minute
// limit of replies), and the windows go on answering events meanwhile.
TEST_F(StartupTest, SilentServerIsGivenUpWithinTheLogInAnswerLimit) {
  TSilentPorts silent;
  ASSERT_GT(silent.Base(), 0);
  // This setting is shared by the whole process, so it is put back right after the measured call,
  // before an assertion can leave the body.
  const int saved = GSettings().LoginAnswerTimeoutMs;
  GSettings().LoginAnswerTimeoutMs = 300;
  int ticks = 0;
  QTimer tick;
  // Five ports at 300 ms make about 1.5 seconds, or some 75 ticks at 20 ms. The bound of 5 below
  // leaves ample room for a slow machine and still fails if events are blocked.
  tick.setInterval(20);
  QObject::connect(&tick, &QTimer::timeout, [&ticks] { ++ticks; });
  tick.start();
  QElapsedTimer clock;
  clock.start();
  // The creation step returns after the last port has been given up, so the clock around it
  // measures the whole connection attempt.
  CreateMainWindow(silent.Base());
  const qint64 elapsed = clock.elapsed();
  GSettings().LoginAnswerTimeoutMs = saved;
  EXPECT_FALSE(GLoginSvrConned);
  EXPECT_EQ(GMainWindow->TriedPortOffsets().size(), 5u);
  EXPECT_EQ(State(), QStringLiteral("连接服务器失败，稍候再试..."));
  EXPECT_LT(elapsed, 60000) << "five ports at 300 ms each; the reply limit would take ten minutes";
  EXPECT_GT(ticks, 5) << "no events ran while the log-in answers were awaited";
}

// A start-up synchronisation that fails keeps the step's text in the status
// line with "失败" after it, and says why in the debug log.
TEST_F(StartupTest, FailedSynchronisationIsShownAndLogged) {
  QTemporaryDir dir;
  // The test damages the database, so it needs a server of its own.
  auto server = StartServer(dir.path(), server::ESeed::Demo);
  {
    // Dropping a table is done in server mode. The mode is set back and the lease released at the
    // end of the block, so the connection goes back as it came.
    auto lease = server->Db().Acquire();
    lease->SetMode(server::EAccessMode::Server);
    lease->Exec(QStringLiteral("DROP TABLE WL_SysStamp"));
    lease->SetMode(server::EAccessMode::Client);
  }
  // Begins capturing before the window exists, so that a warning from the first step is not
  // missed.
  TCapturedWarnings warnings;
  CreateMainWindow(server->DataBasePort());
  ASSERT_TRUE(GLoginSvrConned);
  GMainWindow->WaitSync(10000);
  // The dropped table stops the first of the four steps, hence "(1/4)" in the text that remains.
  EXPECT_TRUE(WaitState(QStringLiteral("正在初始化系统...(1/4)失败"), 5000)) << State().toStdString();
  EXPECT_TRUE(warnings.WaitFor(QStringLiteral("start-up synchronisation stopped")));
  // The same message must reach the debug window as well, whose text box is found by type.
  auto *memo = GMainWindow->Gob_Debug->Form()->findChild<QPlainTextEdit *>();
  ASSERT_TRUE(memo);
  EXPECT_TRUE(memo->toPlainText().contains(QStringLiteral("start-up synchronisation stopped at")))
      << memo->toPlainText().toStdString();
}

TEST_F(StartupTest, RefusedPortsAreEachTriedOnce) {
  TRefusedPorts refused;
  const int base = refused.Base();
  ASSERT_GT(base, 0);
  // The new window is reached through GSplashWindow afterwards, so the pointer is not kept here.
  new TSplashWindow;
  CreateMainWindow(base);
  std::vector<int> tried = GMainWindow->TriedPortOffsets();
  ASSERT_EQ(tried.size(), 5u);
  // The splash shows the offset tried last, so this has to be read before the list is sorted.
  EXPECT_EQ(GSplashWindow->FStatus->text(), QString::number(tried.back()));
  std::sort(tried.begin(), tried.end());
  // The order of the ports is left open; sorted, the list must hold each offset from 0 to 4 once,
  // with none repeated or skipped.
  EXPECT_EQ(tried, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_FALSE(GLoginSvrConned);
  EXPECT_EQ(State(), QStringLiteral("连接服务器失败，稍候再试..."));
  EXPECT_TRUE(GMainWindow->butClose->isEnabled());
  OpenLoginWindow();
  // Running the watch by hand shows that it neither enables the buttons nor overwrites the failure
  // text while there is no connection.
  GLoginWindow->ConnectTimerTimeout();
  EXPECT_FALSE(GLoginWindow->butLogin->isEnabled());
  EXPECT_FALSE(GLoginWindow->ButReg->isEnabled());
  EXPECT_EQ(State(), QStringLiteral("连接服务器失败，稍候再试..."));
}

TEST_F(StartupTest, PortOrderHoldsEveryOffsetOnce) {
  // The order may differ from call to call, so several results are drawn and each is compared
  // after sorting.
  for (int run = 0; run < 50; ++run) {
    std::vector<int> order = TMainWindow::PortOrder();
    std::sort(order.begin(), order.end());
    ASSERT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
  }
}

TEST_F(StartupTest, NonSimplifiedChineseSystemNeverConnects) {
  for (const char *locale : {"zh_TW", "en_US"}) {
    GShellSettings().LocaleOverride = QString::fromLatin1(locale);
    CreateMainWindow(SharedServer().DataBasePort());
    EXPECT_EQ(State(), QStringLiteral("请在简体操作系统下使用本系统！")) << locale;
    EXPECT_TRUE(GMainWindow->TriedPortOffsets().empty());
    EXPECT_FALSE(GLoginSvrConned);
    // The refusal comes before the remote access is set up, so there is no facade at all, not
    // merely an unconnected one.
    EXPECT_FALSE(remote::GQueryFacade);
    EXPECT_TRUE(GMainWindow->butClose->isEnabled());
    // CreateMainWindow overwrites the global pointer, so each pass deletes its window before the
    // next one is created.
    delete GMainWindow;
  }
}

TEST_F(StartupTest, WindowsAreCreatedInOrder) {
  // CreateAppForms creates the main window itself, so the port is set here directly instead of
  // through the fixture's CreateMainWindow.
  GShellSettings().DataBasePort = SharedServer().DataBasePort();
  CreateAppForms();
  const QStringList expected{"FrmMain",          "FrmGif",          "Frm_VIPType", "FrmAddr",      "FrmInfo",
                             "FrmVInfo",         "FrmUserInfoList", "FrmUserInfo", "FrmForuminfo", "FrmPassWord",
                             "FrmSendBargain",   "view_FileMM",     "FrmYanSe",    "FrmPub",       "FrmUserOnline",
                             "FrmShouCang",      "FrmAbout",        "FrmGuangGao", "FrmLogout",    "FrmSendQQFriends",
                             "FrmReceQQFriends", "FrmHelp",         "FrmDiTu",     "FrmAddrList",  "TempForm"};
  EXPECT_EQ(CreatedFormNames(), expected);
  EXPECT_EQ(GMainWindow->windowTitle(), QStringLiteral("Vantrel物流信息平台"));
  // Creating the windows has also started the synchronisation; it is waited for, so that TearDown
  // does not begin in the middle of it.
  ASSERT_TRUE(GMainWindow->WaitSync(10000));
}

}  // namespace
}  // namespace vtl::test
