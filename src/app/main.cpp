// The client's program entry: the splash, the application's title and
// formats, the data module, the windows in their order, the message loop.
#include <QCommandLineParser>
#include <QDebug>
#include <QElapsedTimer>
#include <QLabel>
#include <QTextStream>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "local/DataModule.h"
#include "local/DataSetPool.h"
#include "platform/core/AppSettings.h"
#include "platform/core/BackgroundWorker.h"
#include "platform/core/Dialogs.h"
#include "platform/core/Utils.h"
#include "platform/data/FormatSettings.h"
#include "platform/ui/Guard.h"
#include "platform/ui/QtDialogs.h"
#include "platform/ui/Translations.h"
#include "remote/QueryFacade.h"
#include "session/SessionState.h"
#include "shell/AppForms.h"
#include "shell/ChatLink.h"
#include "shell/DebugWindow.h"
#include "shell/ForcedLogoutDialog.h"
#include "shell/MainWindow.h"
#include "shell/ShellSettings.h"
#include "shell/SplashWindow.h"

namespace {

// --exit-when-ready: print the milliseconds from process start to the end
// of the start-up synchronisation and to "系统准备就绪...", then quit.  Exit
// code 2 when the client cannot become ready (no server, wrong locale).
void WatchReadiness(const QElapsedTimer &Iclock) {
  auto *poll = new QTimer(qApp);
  poll->setInterval(5);
  QObject::connect(vtl::GMainWindow->SyncWorker(), &vtl::TBackgroundWorker::Finished, qApp, [&Iclock] {
    std::printf("synced_ms=%lld\n", static_cast<long long>(Iclock.elapsed()));
    std::fflush(stdout);
  });
  QObject::connect(poll, &QTimer::timeout, qApp, [&Iclock] {
    const QString state = vtl::GMainWindow->labState->text();
    if (state == QStringLiteral("系统准备就绪...")) {
      std::printf("ready_ms=%lld\n", static_cast<long long>(Iclock.elapsed()));
      std::fflush(stdout);
      QCoreApplication::exit(0);
    } else if (state == QStringLiteral("连接服务器失败，稍候再试...") ||
               state == QStringLiteral("请在简体操作系统下使用本系统！")) {
      std::printf("failed: %s\n", state.toUtf8().constData());
      std::fflush(stdout);
      QCoreApplication::exit(2);
    }
  });
  poll->start();
}

}  // namespace

int main(int argc, char *argv[]) {
  QElapsedTimer clock;
  clock.start();
  // The web view of the map and help windows shares the windows' OpenGL
  // contexts; this must be said before the application exists.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  vtl::ui::TGuardedApplication app(argc, argv);
  // Qt's own texts (the buttons of every message box) in Chinese.
  vtl::ui::InstallQtTranslations();
  QCommandLineParser options;
  options.addHelpOption();
  options.addOption({QStringLiteral("exit-when-ready"),
                     QStringLiteral("Print the start-up times and quit once log-in is possible.")});
  const QCommandLineOption restartOf(
      QLatin1String(vtl::kRestartOfOption),
      QStringLiteral("Replace the client process <pid>: wait for it to end before compacting."), QStringLiteral("pid"));
  options.addOption(restartOf);
  options.process(app);

  // The splash first, painted at once.
  auto *splash = new vtl::TSplashWindow;
  splash->show();
  splash->repaint();
  QCoreApplication::processEvents();

  QApplication::setApplicationDisplayName(QStringLiteral("Vantrel物流信息平台"));
  QApplication::setApplicationName(QStringLiteral("VTLClient"));
  vtl::TFormatSettings &formats = vtl::GFormatSettings();
  formats.LongDateFormat = QStringLiteral("yyyy年MM月dd日");
  formats.ShortDateFormat = QStringLiteral("yyyy-MM-dd");
  formats.ShortTimeFormat = QStringLiteral("HH:mm");
  formats.LongTimeFormat = QStringLiteral("HH:mm");

  vtl::ui::TQtDialogs dialogs;
  vtl::TDialogsScope dialogsScope(dialogs);
  const QString iniPath = vtl::AppPath() + QStringLiteral("config.ini");
  const vtl::TConfigFile ini(iniPath);
  vtl::GSettings().Load(ini);
  vtl::GShellSettings().Load(ini);

  vtl::GDebugWindow = new vtl::TDebugWindow;
  vtl::GDataModule = new vtl::TDataModule;
  if (options.isSet(restartOf)) {
    // "重新登录" started this process while the old one was still ending.
    qInfo().noquote() << QStringLiteral("replacing process %1: waiting for it to end").arg(options.value(restartOf));
    vtl::GDataModule->LockWaitMs = vtl::kRestartLockWaitMs;
  }
  vtl::GAppDir = vtl::AppPath();
  vtl::GDataModule->DataModuleCreate();

  vtl::CreateAppForms();
  vtl::GDebugWindow->SetMainWindow(vtl::GMainWindow);
  vtl::GMainWindow->show();
  if (splash == vtl::GSplashWindow) splash->raise();
  if (options.isSet(QStringLiteral("exit-when-ready"))) WatchReadiness(clock);

  const int code = app.exec();
  vtl::FreeApplication();
  delete vtl::GDebugWindow;
  return code;
}
