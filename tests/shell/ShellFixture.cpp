/*
 * Builds the surroundings in which the shell's tests run, at two levels. A global environment
 * creates the one application object before the first test and, after the last, takes down the
 * shared server, its folder and the application in that order. Around each test, SetUp points
 * paths and settings at a temporary folder, resets the global state and opens the local database,
 * and TearDown frees the program's objects. The helper methods then drive the main window and the
 * log-in window through their start-up steps, which a test must call in that order.
 */
#include "ShellFixture.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QSettings>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <vector>

#include "local/DataModule.h"
#include "local/DataSetPool.h"
#include "platform/core/AppSettings.h"
#include "platform/core/Utils.h"
#include "platform/data/FormatSettings.h"
#include "platform/ui/Guard.h"
#include "remote/QueryFacade.h"
#include "session/SessionState.h"
#include "shell/AppForms.h"
#include "shell/ChatLink.h"
#include "shell/DebugWindow.h"
#include "shell/LoginWindow.h"
#include "shell/MainWindow.h"
#include "shell/ShellSettings.h"
#include "shell/SplashWindow.h"
#include "support/Wait.h"

namespace vtl::test {

namespace {

// QApplication keeps references to argc and argv for its whole life, so these must be static and
// not locals of SetUp.
int GArgc = 1;
char GArg0[] = "test_shell";
char *GArgv[] = {GArg0, nullptr};
std::unique_ptr<ui::TGuardedApplication> GApp;
std::unique_ptr<QTemporaryDir> GServerDir;
std::unique_ptr<TTestServer> GServer;

class TQtEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    // The platform plugin is chosen when the application is constructed, so the variable must be
    // set first. A value given from outside wins.
    if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
    GApp = std::make_unique<ui::TGuardedApplication>(GArgc, GArgv);
  }
  void TearDown() override {
    GServer.reset();
    GServerDir.reset();
    GApp.reset();
  }
};

// Registered during static initialisation, before the tests are run. GoogleTest takes ownership
// and deletes the object itself.
[[maybe_unused]] testing::Environment *const GEnv = testing::AddGlobalTestEnvironment(new TQtEnvironment);

}  // namespace

bool TMemoryCredentialStore::WritePassword(const QString &Ikey, const QString &Ipassword) {
  if (Refuse) return false;
  Items[Ikey] = Ipassword;
  return true;
}

QString TMemoryCredentialStore::ReadPassword(const QString &Ikey) {
  auto it = Items.find(Ikey);
  return it == Items.end() ? QString() : it->second;
}

std::unique_ptr<TTestServer> StartServer(const QString &Idir, server::ESeed Iseed) {
  return std::make_unique<TTestServer>(Idir, TTestServerOptions{.Seed = Iseed});
}

// Started at the first request, so runs that do not need it do not pay for it. Changes made to its
// data by one test remain for the next.
TTestServer &SharedServer() {
  if (!GServer) {
    GServerDir = std::make_unique<QTemporaryDir>();
    GServer = StartServer(GServerDir->path(), server::ESeed::Demo);
  }
  return *GServer;
}

void TShellFixture::SetUp() {
  ASSERT_TRUE(FDir.isValid());
  // These paths come first because the steps below read them: AppPath() supplies GAppDir, and the
  // data module is created after that.
  qputenv("VTL_APP_DIR", FDir.path().toUtf8());
  qputenv("XDG_CONFIG_HOME", (FDir.path() + QStringLiteral("/config")).toUtf8());
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, FDir.path() + QStringLiteral("/config"));
  FDialogsScope = std::make_unique<TDialogsScope>(FDialogs);
  SetCredentialStore(&FStore);
  InstallShellHooks();
  ResetSessionState();
  GShellSettings() = TShellSettings{};
  // The main window refuses to connect unless the system is Simplified Chinese, so the locale of
  // the machine running the tests must not count.
  GShellSettings().LocaleOverride = QStringLiteral("zh_CN");
  GFormatSettings() = TFormatSettings{};
  GDataModule = new TDataModule;
  GAppDir = AppPath();
  GDataModule->DataModuleCreate();
  ASSERT_TRUE(GDataModule->conn.Connected());
}

void TShellFixture::TearDown() {
  // Runs while the credential store and the scripted dialogs are still installed, as the closing
  // program may still turn to them.
  FreeApplication();
  SetCredentialStore(nullptr);
  FDialogsScope.reset();
}

void TShellFixture::CreateMainWindow(int IbasePort) {
  FBasePort = IbasePort;
  GShellSettings().DataBasePort = IbasePort;
  GMainWindow = new TMainWindow;
  GMainWindow->FormCreate();
  // Shown as the program shows it, so that its controls can be clicked.
  GMainWindow->show();
}

void TShellFixture::OpenLoginWindow() { ShowLoginWindow(); }

QString TShellFixture::State() const { return GMainWindow ? GMainWindow->labState->text() : QString(); }

bool TShellFixture::WaitState(const QString &Itext, int Imsecs) {
  return WaitFor([this, &Itext] { return State() == Itext; }, Imsecs);
}

bool TShellFixture::WaitReady(int Imsecs) {
  // The watch belongs to the log-in window, so one is opened if the test has not done so.
  if (!GLoginWindow) OpenLoginWindow();
  if (!GMainWindow->WaitSync(Imsecs)) return false;
  // The watch ticks once a second; run it now rather than wait for it.
  GLoginWindow->ConnectTimerTimeout();
  return State() == QStringLiteral("系统准备就绪...");
}

}  // namespace vtl::test
