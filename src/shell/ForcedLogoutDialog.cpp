/*
 * Tells the user that the account was taken over elsewhere and ends this client, either outright
 * or after starting a replacement. Both buttons finish in QuitClick; butCloseClick first launches
 * the program found by ClientProgramPath with the arguments from RestartArguments. Starting and
 * ending go through the static StartProgram and Terminate functions.
 */
#include "shell/ForcedLogoutDialog.h"

#include <QApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "session/SessionState.h"
#include "shell/MainWindow.h"

namespace vtl {

TForcedLogoutDialog *GForcedLogoutDialog = nullptr;

std::function<bool(const QString &, const QStringList &)> TForcedLogoutDialog::StartProgram =
    [](const QString &Iprogram, const QStringList &Iarguments) {
      // A detached process goes on running after this one has ended, which the restart depends on.
      return QProcess::startDetached(Iprogram, Iarguments);
    };
// This asks the event loop to return and does not stop the program on the spot, so code after the
// call still runs.
std::function<void()> TForcedLogoutDialog::Terminate = [] { QCoreApplication::exit(0); };

QString ClientProgramPath() {
  // GAppDir may be moved by VTL_APP_DIR; the program itself is where it runs.
  const QString here = QCoreApplication::applicationDirPath() + QStringLiteral("/VTLClient");
  if (QFileInfo::exists(here)) return here;
  // The parts are joined without a separator, so GAppDir must end in a slash. This path is
  // returned without checking that the program exists.
  return GAppDir + QStringLiteral("VTLClient");
}

QStringList RestartArguments() {
  // Option and id are two separate arguments: process 4321 passes "--restart-of" and "4321".
  return {QStringLiteral("--") + QLatin1String(kRestartOfOption), QString::number(QCoreApplication::applicationPid())};
}

TForcedLogoutDialog::TForcedLogoutDialog(QWidget *Iparent) : QDialog(Iparent) {
  setObjectName(QStringLiteral("FrmLogout"));
  setWindowTitle(QStringLiteral("退出系统"));
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  setFixedSize(360, 223);
  // The selector matches the object name set above, so the two must change together. It also keeps
  // the border and background off the labels and buttons.
  setStyleSheet(QStringLiteral("#FrmLogout { background: rgb(255,248,220); border: 1px solid rgb(200,180,120); }"));
  auto *layout = new QVBoxLayout(this);
  auto *l1 = new QLabel(QStringLiteral("您的账号在另一地点登录，您被迫下线!"), this);
  l1->setObjectName(QStringLiteral("Label1"));
  l1->setAccessibleName(l1->text());
  QFont f = l1->font();
  f.setBold(true);
  l1->setFont(f);
  auto *l2 = new QLabel(QStringLiteral("如果这不是您本人的操作，那么您的密码很可能已经泄露。建议您修改密码。"), this);
  l2->setObjectName(QStringLiteral("Label2"));
  l2->setAccessibleName(l2->text());
  l2->setWordWrap(true);
  layout->addWidget(l1);
  layout->addWidget(l2, 1);
  auto *buttons = new QHBoxLayout;
  butClose = new QPushButton(QStringLiteral("重新登录"), this);
  butClose->setObjectName(QStringLiteral("butClose"));
  butClose->setAccessibleName(butClose->text());
  FQuit = new QPushButton(QStringLiteral("退出系统"), this);
  FQuit->setObjectName(QStringLiteral("Button1"));
  FQuit->setAccessibleName(FQuit->text());
  buttons->addStretch();
  buttons->addWidget(butClose);
  buttons->addWidget(FQuit);
  layout->addLayout(buttons);
  // The fixed size set earlier makes rect() final here, before the dialog is shown.
  if (QScreen *screen = QGuiApplication::primaryScreen()) move(screen->geometry().center() - rect().center());
  connect(butClose, &QPushButton::clicked, this, &TForcedLogoutDialog::butCloseClick);
  connect(FQuit, &QPushButton::clicked, this, &TForcedLogoutDialog::QuitClick);
}

void TForcedLogoutDialog::butCloseClick() {
  // The new client starts while this one is still ending: it must not compact
  // the local database before this process has let go of it.
  StartProgram(ClientProgramPath(), RestartArguments());
  QuitClick();
}

void TForcedLogoutDialog::QuitClick() {
  // The stay-on-top notice is closed before the main window is, and Terminate comes last.
  accept();
  // The application ends whatever the main window's close would ask.
  if (GMainWindow) GMainWindow->CloseWithoutAsking();
  Terminate();
}

}  // namespace vtl
