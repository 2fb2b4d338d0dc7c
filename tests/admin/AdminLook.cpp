// Pictures of the administration windows for a person to look at: starts a
// demo server in process, logs in as the administrator through the log-in
// window, opens each window through the main window's hooks and saves what
// it shows as PNG files into the folder given as the first argument.  Not a
// test: nothing is checked.
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

#include "admin/MemberListWindow.h"
#include "admin/MemberWindow.h"
#include "local/DataModule.h"
#include "local/DataSetPool.h"
#include "messaging/FileManagerWindow.h"
#include "platform/core/AppSettings.h"
#include "platform/core/BackgroundWorker.h"
#include "platform/core/Dialogs.h"
#include "platform/core/Utils.h"
#include "platform/ui/MainHost.h"
#include "remote/QueryFacade.h"
#include "session/SessionState.h"
#include "shell/AppForms.h"
#include "shell/LoginWindow.h"
#include "shell/MainWindow.h"
#include "shell/ShellSettings.h"
#include "support/TestServer.h"
#include "support/Wait.h"

using namespace vtl;

namespace {

QString GOut;

void Save(QWidget *Iwidget, const char *Iname) {
  // Lets pending layout and updates happen before the picture is taken.
  QApplication::processEvents();
  const QString path = GOut + QLatin1Char('/') + QLatin1String(Iname) + QStringLiteral(".png");
  Iwidget->grab().save(path);
  std::printf("%s\n", qPrintable(path));
}

// Saves the next modal window after it showed, then closes it.
void SaveModal(const char *Iname, const std::function<void(QWidget *)> &Ibefore = {}) {
  // Call this before opening the modal window: the opener blocks in the window's own event loop,
  // and the timer fires inside that loop. If no modal window is up after 500 ms, nothing is saved.
  // Iname is kept as a bare pointer, so it must outlive the timer, as a literal does.
  QTimer::singleShot(500, [Iname, Ibefore] {
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal) return;
    // Runs before the picture, so it can bring the window into the state to be shown.
    if (Ibefore) Ibefore(modal);
    Save(modal, Iname);
    modal->close();
  });
}

}  // namespace

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  GOut = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
  QDir().mkpath(GOut);
  // Locals are destroyed in reverse order, so the server object is gone before its folder is
  // removed.
  QTemporaryDir dir, serverDir;
  // Set before AppPath and DataModuleCreate, so that the demo works in the temporary folder.
  qputenv("VTL_APP_DIR", dir.path().toUtf8());
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path() + QStringLiteral("/config"));
  test::TTestServer server(serverDir.path(), test::TTestServerOptions{.Chat = false});
  TScriptedDialogs dialogs;
  TDialogsScope scope(dialogs);
  GShellSettings().LocaleOverride = QStringLiteral("zh_CN");
  // The port is known only once the server object exists.
  GShellSettings().DataBasePort = server.DataBasePort();
  GDataModule = new TDataModule;
  GAppDir = AppPath();
  GDataModule->DataModuleCreate();
  CreateAppForms();
  GMainWindow->resize(1200, 760);
  GMainWindow->show();
  ShowLoginWindow();
  GMainWindow->WaitSync(20000);
  // Runs the log-in window's connection check at once instead of waiting for its timer.
  GLoginWindow->ConnectTimerTimeout();

  // Registration from the log-in window.
  GLoginWindow->ButReg->click();
  test::WaitFor([] { return GMemberWindow && GMemberWindow->isVisible(); });
  Save(GMainWindow, "registration");
  GMemberWindow->close();
  // Waits until the pointer is null; otherwise a later wait for GMemberWindow could be met by this
  // old window.
  test::WaitFor([] { return !GMemberWindow; });

  GLoginWindow->UserName->setText(QStringLiteral("admin"));
  GLoginWindow->Password->setText(QStringLiteral("admin888"));
  GLoginWindow->butLogin->click();
  test::WaitFor([] { return !GLoginWindow; });
  // No condition is tested here: a fixed second gives the main window time to fill after the
  // log-in.
  test::Pause(1000);

  TWindowHooks &hooks = MainHost()->Hooks;
  // Reads GMemberListWindow without a null check, so it is called only after ShowMemberList. The
  // result is ignored below: after 20 seconds the picture is taken anyway.
  const auto idle = [] { return test::WaitFor([] { return !GMemberListWindow->Reading(); }, 20000); };
  hooks.ShowMemberList(TMemberListFace::Administration);
  idle();
  Save(GMainWindow, "administration");
  GMemberListWindow->butEdit->click();
  test::WaitFor([] { return GMemberWindow && GMemberWindow->isVisible(); });
  Save(GMemberWindow, "edit");
  GMemberWindow->FPages->setCurrentIndex(1);
  Save(GMemberWindow, "edit-advanced");
  GMemberWindow->close();
  test::WaitFor([] { return !GMemberWindow; });

  hooks.ShowMemberList(TMemberListFace::Directory);
  idle();
  Save(GMainWindow, "directory");
  GMemberListWindow->butUserInfo->click();
  test::WaitFor([] { return GMemberWindow && GMemberWindow->isVisible(); });
  Save(GMemberWindow, "card");
  GMemberWindow->close();
  GMemberListWindow->CloseList();

  hooks.ShowMemberList(TMemberListFace::Statistics);
  idle();
  // The statistics have a worker of their own, which Reading() going false does not account for.
  test::WaitFor([] { return !GMemberListWindow->StatisticsWorker()->Running(); });
  Save(GMainWindow, "statistics");
  GMemberListWindow->CloseList();

  GFormCaption = QStringLiteral("会员类型");
  SaveModal("member-types");
  hooks.ShowMemberTypes();
  SaveModal("member-type-edit", [](QWidget *Iw) {
    // Looked up by object name; if there is no such button, the window is saved as it opened.
    if (auto *edit = Iw->findChild<QPushButton *>(QStringLiteral("butEdit"))) edit->click();
  });
  hooks.ShowMemberTypes();
  SaveModal("password", [](QWidget *Iw) {
    if (auto *old = Iw->findChild<QLineEdit *>(QStringLiteral("OldPassword"))) old->setText(QStringLiteral("admin888"));
  });
  hooks.ShowPasswordChange();

  SaveModal("font-colours", [](QWidget *Iw) {
    if (auto *defaults = Iw->findChild<QPushButton *>(QStringLiteral("RzBitBtn1"))) defaults->click();
  });
  hooks.ShowFontColours();

  // The listing is handed in directly, as the server was started with Chat off. Each entry is a
  // file name closed by a question mark, then a padded number and a line end.
  GFileManagerWindow->RfFileInfo(QStringLiteral("运单模板.xls?     24576\r\n价格表.pdf?    102400\r\n"));
  GFileManagerWindow->show();
  Save(GFileManagerWindow, "file-manager");
  GFileManagerWindow->close();

  // The windows go first and the data module last, because it holds the connection. The server is
  // a local of main and outlives them all.
  FreeAppForms();
  remote::GQueryFacade.reset();
  FreeGDataSetPool();
  delete GDataModule;
  return 0;
}
