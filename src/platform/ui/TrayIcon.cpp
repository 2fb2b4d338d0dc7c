/*
 * Wraps a system tray icon that may not exist: the constructor decides once, and FTray stays null
 * without a tray. Hint, visibility and balloon history are kept here, so they answer the same
 * either way. A balloon enters the history first and then goes to the tray or the log.
 */
#include "platform/ui/TrayIcon.h"

#include <QDebug>

namespace vtl::ui {

namespace {

QSystemTrayIcon::MessageIcon NativeIcon(TBalloonIcon Iicon) {
  switch (Iicon) {
    case TBalloonIcon::Info:
      return QSystemTrayIcon::Information;
    case TBalloonIcon::Warning:
      return QSystemTrayIcon::Warning;
    case TBalloonIcon::Error:
      return QSystemTrayIcon::Critical;
    case TBalloonIcon::None:
      break;
  }
  return QSystemTrayIcon::NoIcon;
}

}  // namespace

TTrayIcon::TTrayIcon(QObject *Iparent) : QObject(Iparent) {
  if (!QSystemTrayIcon::isSystemTrayAvailable()) {
    qInfo().noquote() << "no system tray: notices go to the log";
    return;
  }
  FTray = new QSystemTrayIcon(this);
  FTray->setObjectName(QStringLiteral("trayIcon"));
  connect(FTray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
    emit Activated(r);
    // A double-click emits both signals, Activated first.
    if (r == QSystemTrayIcon::DoubleClick) emit RestoreRequested();
  });
  connect(FTray, &QSystemTrayIcon::messageClicked, this, &TTrayIcon::BalloonClicked);
}

TTrayIcon::~TTrayIcon() = default;

void TTrayIcon::SetIcon(const QIcon &Iicon) {
  if (FTray) FTray->setIcon(Iicon);
}

void TTrayIcon::SetHint(const QString &Ihint) {
  FHint = Ihint;
  if (FTray) FTray->setToolTip(Ihint);
}

void TTrayIcon::SetMenu(QMenu *Imenu) {
  if (FTray) FTray->setContextMenu(Imenu);
}

void TTrayIcon::Show() {
  // Records what was asked for, even when there is no tray to show anything.
  FVisible = true;
  if (FTray) FTray->show();
}

void TTrayIcon::Hide() {
  FVisible = false;
  if (FTray) FTray->hide();
}

void TTrayIcon::ShowBalloon(const QString &Ititle, const QString &Itext, TBalloonIcon Iicon, int Imsecs) {
  FHistory.push_back({Ititle, Itext, Iicon, Imsecs});
  // The 101st balloon pushes out the oldest, so the history stays at 100.
  if (FHistory.size() > HistoryLimit) FHistory.pop_front();
  // A hidden icon or a desktop without message support also sends the notice to the log.
  if (FTray && FTray->isVisible() && QSystemTrayIcon::supportsMessages()) {
    FTray->showMessage(Ititle, Itext, NativeIcon(Iicon), Imsecs);
    return;
  }
  qInfo().noquote() << "[notice]" << Ititle << "-" << Itext;
}

std::optional<TBalloon> TTrayIcon::LastBalloon() const {
  if (FHistory.empty()) return std::nullopt;
  return FHistory.back();
}

}  // namespace vtl::ui
