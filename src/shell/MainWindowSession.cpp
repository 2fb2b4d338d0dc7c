// The main window's session steps: creation, the data-server connection,
// the connection check, the forced log-out and the place refresh.
#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QRandomGenerator>
#include <QScreen>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>

#include "admin/UserSql.h"
#include "board/InfoList.h"
#include "local/DataModule.h"
#include "local/DataSetPool.h"
#include "platform/core/AppSettings.h"
#include "platform/core/BackgroundWorker.h"
#include "platform/core/Dialogs.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/ProcessDelay.h"
#include "platform/ui/TrayIcon.h"
#include "remote/QueryFacade.h"
#include "session/SessionState.h"
#include "shell/ConfigIni.h"
#include "shell/DebugWindow.h"
#include "shell/ForcedLogoutDialog.h"
#include "shell/LocaleCheck.h"
#include "shell/MainWindow.h"
#include "shell/ShellSettings.h"
#include "shell/SplashWindow.h"

namespace vtl {

void TMainWindow::FormCreate() {
  // The adverts are copied at every start: the board shows the local copy.
  GSkipAdSync = false;
  GLoggingIn = true;
  GReadInfoSecs = QStringLiteral("10");
  GInfoOldNum = QStringLiteral("0");
  GAddrButtonCount = 1;
  UserTableField = admin::UserTableField();
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  pgMain->setCurrentWidget(tabSubMain);
  lini = ReadConfigIni(GAppDir);
  GForuWhere = QStringLiteral(" Foruminfo1 = 26");
  Foruminfo1ID = 26;
  GForuCaption = QStringLiteral("当前版块:陆运");
  ForuStr1 = GForuWhere;
  ForuText1 = GForuCaption;
  GHistorySpan = QStringLiteral("30天前");
  GAppClosing = false;
  GUserID = 0;
  InfoList->RestoreLayouts();
  resize(qMax(width(), 1000), 641);
  if (QScreen *screen = QGuiApplication::primaryScreen()) move(screen->availableGeometry().center() - rect().center());
  if (!IsSimplifiedChineseSystem()) {
    ui::SetLiveText(labState, QStringLiteral("请在简体操作系统下使用本系统！"));
    butClose->setEnabled(true);
  } else {
    connLoginSvr();
  }
  QGuiApplication::restoreOverrideCursor();
}

std::vector<int> TMainWindow::PortOrder() {
  // Each offset is kept the first time it is drawn.  The draws are bounded;
  // an offset never drawn is appended, so every port is tried once.
  std::vector<int> order;
  for (int draw = 0; draw < 101 && order.size() < 5; ++draw) {
    const int offset = int(QRandomGenerator::global()->bounded(5));
    if (std::find(order.begin(), order.end(), offset) == order.end()) order.push_back(offset);
  }
  for (int offset = 0; offset < 5; ++offset)
    if (std::find(order.begin(), order.end(), offset) == order.end()) order.push_back(offset);
  return order;
}

bool TMainWindow::ConnectWhileAnswering(remote::TQueryFacade &Ihelper) {
  // The connection and the log-in answer are waited for on a thread of their
  // own, so that the windows keep painting and their timers keep running.
  const QString host = GLoginSvrIp, account = GSettings().ServiceAccount, password = GSettings().ServicePassword;
  auto done = std::async(std::launch::async, [&Ihelper, host, account, password] {
    return Ihelper.ReConnSvr(host, -1, account, password);
  });
  while (done.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
  return done.get();
}

void TMainWindow::connLoginSvr() {
  FreeGDataSetPool();
  CreateGDataSetPool(5);
  Gob_Debug = std::make_unique<TDebugWindow>();
  Gob_Debug->SetMainWindow(this);
  FTriedPorts.clear();
  const int base = GShellSettings().DataBasePort;
  for (int offset : PortOrder()) {
    remote::GQueryFacade.reset();
    remote::GQueryFacade = std::make_unique<remote::TQueryFacade>(base + offset);
    FTriedPorts.push_back(offset);
    if (GSplashWindow) GSplashWindow->ShowPortOffset(offset);
    if (ConnectWhileAnswering(*remote::GQueryFacade)) {
      GLoginSvrConned = true;
      break;
    }
    ui::SetLiveText(labState, QStringLiteral("连接服务器失败，稍候再试..."));
    GLoginSvrConned = false;
    butClose->setEnabled(true);
  }
  if (!GLoginSvrConned) return;
  if (GInfoOldNum != QLatin1String("0")) ShowCounters();
  ShowTotalUsers();
  RunSync();
  GUserID = 0;
}

void TMainWindow::RunSync() {
  FSync->OnError = [this](const QString &Itext) {
    // The status line keeps the step that failed and says so; the log-in
    // keeps waiting, and the user knows to try again.
    const QString step = labState->text();
    if (!step.endsWith(QStringLiteral("失败"))) ui::SetLiveText(labState, step + QStringLiteral("失败"));
    const QString line = QStringLiteral("start-up synchronisation stopped at \"%1\": %2").arg(step, Itext);
    qWarning().noquote() << line;
    if (Gob_Debug) Gob_Debug->AddLogShower(QVariant(line));
  };
  FSync->Start();
}

bool TMainWindow::WaitSync(int Imsecs) { return FSync->WaitFor(Imsecs); }

void TMainWindow::checkConned() {
  const auto &helper = remote::GQueryFacade;
  if (helper && helper->FDataClient && helper->FDataClient->IsConnected()) return;
  TrayIcon->ShowBalloon(QStringLiteral("Vantrel温馨提示"), QStringLiteral("网络已断开，请重新登录或退出系统！"),
                        ui::TBalloonIcon::Info, 10000);
  throw EAbort();
}

void TMainWindow::LabLogNameDblClick() {
  TrayIcon->ShowBalloon(QStringLiteral("Vantrel温馨提示"),
                        QStringLiteral("您的账户已经在其他地方登录，请重新登录或退出系统！"), ui::TBalloonIcon::Info,
                        10000);
  ui::SetLiveText(labState, QStringLiteral("您的账户已经在其他地方登录,请重新登录或退出系统!"));
  TimerReadInfo->stop();
  for (QToolButton *b : FToolButtons) b->setEnabled(false);
  if (GForcedLogoutDialog) GForcedLogoutDialog->exec();
  throw EAbort();
}

bool TMainWindow::AddrRefreshRunning() const { return FAddrRefresh->Running(); }

void TMainWindow::StartAddrRefresh() {
  panInfo->setText(QStringLiteral("正在更新地址信息..."));
  auto failed = std::make_shared<std::atomic<bool>>(false);
  FAddrRefresh->OnExecute = [this](TBackgroundWorker &Iworker) {
    int shown = -1;
    GDataModule->RunAddrRefresh([&](int Ipos, int Imax) {
      // One hand-over per visible step, not per row.  Posted, not waited
      // for: the refresh holds the file's write lock, and a user-interface
      // thread waiting on that lock must not in turn hold up the refresh.
      const int percent = Imax > 0 ? Ipos * 100 / Imax : 0;
      if (percent == shown || Iworker.Terminated()) return;
      shown = percent;
      QMetaObject::invokeMethod(
          this,
          [this, Ipos, Imax] {
            pbstate->setRange(1, qMax(1, Imax));
            pbstate->setValue(Ipos);
          },
          Qt::QueuedConnection);
    });
  };
  FAddrRefresh->OnError = [this, failed](const QString &Itext) {
    failed->store(true);
    panInfo->setText(Itext);
  };
  FAddrRefresh->OnFinish = [this, failed] {
    if (failed->load() || FAddrRefresh->Terminated()) return;
    GDataModule->FinishAddrRefresh();
    panInfo->setText(QStringLiteral("地址信息更新完畢!"));
  };
  FAddrRefresh->Start();
}

}  // namespace vtl
