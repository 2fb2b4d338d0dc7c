#include "ShellFixture.h"
#include "chat/ChatServer.h"
#include "shell/ChatLink.h"
#include "platform/core/Utils.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QToolButton>
#include <QStackedWidget>
#include <QPointer>
#include <QRandomGenerator>
#include <QSettings>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "local/DBMrg.h"
#include "local/DmMain.h"
#include "platform/core/AppSettings.h"
#include "platform/data/FormatSettings.h"
#include "platform/ui/Guard.h"
#include "remote/RmoHelper.h"
#include "shell/AppForms.h"
#include "shell/BaseDebug.h"
#include "shell/FrmLogin.h"
#include "shell/FrmMain.h"
#include "shell/FrmSplash.h"
#include "shell/GoableVar.h"
#include "shell/ShellSettings.h"

namespace vtl::test {

namespace {

int GArgc = 1;
char GArg0[] = "test_shell";
char *GArgv[] = {GArg0, nullptr};
std::unique_ptr<ui::TGuardedApplication> GApp;
std::unique_ptr<QTemporaryDir> GServerDir;
std::unique_ptr<server::TServerApp> GServer;

class TQtEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
    GApp = std::make_unique<ui::TGuardedApplication>(GArgc, GArgv);
  }
  void TearDown() override {
    GServer.reset();
    GServerDir.reset();
    GApp.reset();
  }
};

[[maybe_unused]] testing::Environment *const GEnv = testing::AddGlobalTestEnvironment(new TQtEnvironment);

bool PortFree(int Iport) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(Iport));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
  ::close(fd);
  return ok;
}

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

int FindFreePortRange(int Icount) {
  for (int attempt = 0; attempt < 200; ++attempt) {
    const int base = 20000 + int(QRandomGenerator::global()->bounded(30000));
    bool all = true;
    for (int i = 0; i < Icount && all; ++i) all = PortFree(base + i);
    if (all) return base;
  }
  return 0;
}

std::unique_ptr<server::TServerApp> StartServer(const QString &Idir, server::ESeed Iseed) {
  for (int attempt = 0; attempt < 5; ++attempt) {
    server::TAppOptions o;
    o.DbPath = Idir + QStringLiteral("/server.db");
    o.DataBasePort = FindFreePortRange();
    o.ChatPort = FindFreePortRange(1);
    o.Seed = Iseed;
    o.Workers = 2;
    o.CacheMillis = 0;
    auto app = std::make_unique<server::TServerApp>(o, [](const QString &) {});
    app->AddListenerFactory(server::chat::MakeChatListener);
    try {
      app->Start();
    } catch (const std::exception &) {
      continue;  // a port was taken in the meantime
    }
    app->Server().RunInBackground();
    return app;
  }
  return nullptr;
}

server::TServerApp &SharedServer() {
  if (!GServer) {
    GServerDir = std::make_unique<QTemporaryDir>();
    GServer = StartServer(GServerDir->path(), server::ESeed::Demo);
  }
  return *GServer;
}

void TShellFixture::SetUp() {
  ASSERT_TRUE(FDir.isValid());
  qputenv("VTL_APP_DIR", FDir.path().toUtf8());
  qputenv("XDG_CONFIG_HOME", (FDir.path() + QStringLiteral("/config")).toUtf8());
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, FDir.path() + QStringLiteral("/config"));
  FDialogsScope = std::make_unique<TDialogsScope>(FDialogs);
  SetCredentialStore(&FStore);
  ResetGoableVar();
  GShellSettings() = TShellSettings{};
  GShellSettings().LocaleOverride = QStringLiteral("zh_CN");
  GFormatSettings() = TFormatSettings{};
  dmMain = new TdmMain;
  GAppDir = AppPath();
  dmMain->DataModuleCreate();
  ASSERT_TRUE(dmMain->conn.Connected());
}

void TShellFixture::TearDown() {
  if (FrmLogin) delete FrmLogin.data();
  if (FrmSplash) delete FrmSplash.data();
  QPointer<TFrmMain> main = FrmMain;
  FreeAppForms();
  delete main.data();
  FrmMain = nullptr;
  FreeChatClient();
  remote::GRmoHelper.reset();
  FreeGDBMrg();
  delete dmMain;
  dmMain = nullptr;
  SetCredentialStore(nullptr);
  FDialogsScope.reset();
}

void TShellFixture::CreateMainWindow(int IbasePort) {
  FBasePort = IbasePort;
  GShellSettings().DataBasePort = IbasePort;
  FrmMain = new TFrmMain;
  FrmMain->FormCreate();
}

void TShellFixture::OpenLoginWindow() { ShowLoginWindow(); }

QString TShellFixture::State() const { return FrmMain ? FrmMain->labState->text() : QString(); }

bool TShellFixture::WaitState(const QString &Itext, int Imsecs) {
  QElapsedTimer t;
  t.start();
  while (State() != Itext) {
    if (t.elapsed() > Imsecs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(1);
  }
  return true;
}

bool TShellFixture::WaitReady(int Imsecs) {
  if (!FrmLogin) OpenLoginWindow();
  if (!FrmMain->WaitSync(Imsecs)) return false;
  // The watch ticks once a second; run it now rather than wait for it.
  FrmLogin->Timer1Timer();
  return State() == QStringLiteral("系统准备就绪...");
}

}  // namespace vtl::test
