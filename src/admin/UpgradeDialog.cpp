/*
 * Shows the installed and the offered client version and drives the updater component from one
 * start button. Each showing runs showEvent into FormShow, which copies the caller's public fields
 * into FUpgrader through Configure, fills the labels, centres the window and brings it to the
 * front. StartClick repeats Configure and calls CheckUpdate; after that the component's signals
 * move the bar, change the caption or end the client. LocalVersion, RemoteVersion and InfoFileUrl
 * have to be set before the window is shown, because the labels are filled at that moment.
 */
#include "admin/UpgradeDialog.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/core/AppSettings.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/Guard.h"
#include "platform/upgrade/AutoUpgrader.h"
#include "platform/upgrade/ReleaseManifest.h"

namespace vtl {

TUpgradeDialog *GUpgradeDialog = nullptr;

namespace {

QLabel *NewLabel(QWidget *Iparent, const char *Iname, const QString &Itext) {
  auto *label = new QLabel(Itext, Iparent);
  label->setObjectName(QLatin1String(Iname));
  ui::SetLiveLabel(label);
  return label;
}

}  // namespace

TUpgradeDialog::TUpgradeDialog(QWidget *Iparent) : QDialog(Iparent) {
  setObjectName(QStringLiteral("FrmGif"));
  setWindowTitle(QStringLiteral("升级客户端"));
  setAccessibleName(windowTitle());
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  setFixedSize(385, 216);
  setStyleSheet(QStringLiteral("#FrmGif { background: #FFFBF0; }"));  // cream

  auto *box = new QVBoxLayout(this);
  box->setContentsMargins(24, 18, 24, 18);
  box->setSpacing(10);
  FWaitText = NewLabel(this, "Label1", QStringLiteral("升级中，请稍候...(可能需要十几分钟)"));
  FWaitText->hide();
  FCurrentVersion = NewLabel(this, "Label2", QStringLiteral("当前客户端版本号："));
  FNewVersion = NewLabel(this, "Label4", QStringLiteral("新的客户端版本号："));
  box->addWidget(FWaitText);
  box->addWidget(FCurrentVersion);
  box->addWidget(FNewVersion);
  auto *progress = new QHBoxLayout;
  FProgressText = new QLabel(QStringLiteral("进度:"), this);
  FProgressText->setObjectName(QStringLiteral("Label3"));
  FProgressBar = new QProgressBar(this);
  FProgressBar->setObjectName(QStringLiteral("ProgressBar1"));
  FProgressBar->setRange(0, 100);
  FProgressBar->setValue(0);
  FProgressBar->setAccessibleName(QStringLiteral("进度"));
  FProgressText->setBuddy(FProgressBar);
  progress->addWidget(FProgressText);
  progress->addWidget(FProgressBar, 1);
  box->addLayout(progress);
  box->addStretch(1);
  auto *buttons = new QHBoxLayout;
  FStart = new QPushButton(QStringLiteral("开始升级"), this);
  FStart->setObjectName(QStringLiteral("Button1"));
  FStart->setAccessibleName(FStart->text());
  butClose = new QPushButton(QStringLiteral("确定"), this);
  butClose->setObjectName(QStringLiteral("butClose"));
  butClose->setAccessibleName(butClose->text());
  butClose->setEnabled(false);
  butClose->hide();
  buttons->addStretch();
  buttons->addWidget(FStart);
  buttons->addWidget(butClose);
  buttons->addStretch();
  box->addLayout(buttons);

  FStartTimer = new QTimer(this);
  FStartTimer->setObjectName(QStringLiteral("Timer1"));
  FStartTimer->setInterval(100);

  FUpgrader = new upgrade::TAutoUpgrader(this);
  FUpgrader->setObjectName(QStringLiteral("AutoUpgraderPro1"));
  FUpgrader->ApplicationTitle = QStringLiteral("客户端升级");
  connect(FUpgrader, &upgrade::TAutoUpgrader::Progress, this,
          [this](const QString &, int Ipercent) { FProgressBar->setValue(Ipercent); });
  // An abort puts the bar back to 0, so a partial download does not stay on display as progress.
  connect(FUpgrader, &upgrade::TAutoUpgrader::Aborted, this, [this](const QString &) {
    SetCaption(QStringLiteral("升级中断...."));
    FProgressBar->setValue(0);
  });
  connect(FUpgrader, &upgrade::TAutoUpgrader::NoUpdate, this,
          [this] { SetCaption(QStringLiteral("没有可更新的版本")); });
  // EndClient is looked up when the signal arrives, not here, so it can be set at any time after
  // construction.
  connect(FUpgrader, &upgrade::TAutoUpgrader::Installing, this, [this] {
    if (EndClient)
      EndClient();
    else
      QCoreApplication::exit(0);
  });
  ui::ConnectGuarded(FStart, &QPushButton::clicked, this, [this](auto &&...) { StartClick(); });
}

// The global is cleared only if it points at this window; destroying a second instance leaves it
// alone.
TUpgradeDialog::~TUpgradeDialog() {
  if (GUpgradeDialog == this) GUpgradeDialog = nullptr;
}

// The window is frameless and draws no title bar, so the caption is also given to screen readers
// as the accessible name.
void TUpgradeDialog::SetCaption(const QString &Icaption) {
  setWindowTitle(Icaption);
  setAccessibleName(Icaption);
}

void TUpgradeDialog::Configure() {
  FUpgrader->CurrentVersion = LocalVersion;
  FUpgrader->RemoteVersion = RemoteVersion;
  // An empty address leaves the component's present InfoFileURL in place instead of wiping it.
  if (!InfoFileUrl.isEmpty()) FUpgrader->InfoFileURL = InfoFileUrl;
  FUpgrader->PublicKey = upgrade::KeyFromHex(GSettings().UpdatePublicKey.toLatin1(), upgrade::kPublicKeyBytes);
}

void TUpgradeDialog::FormShow() {
  Configure();
  ui::SetLiveText(FCurrentVersion, QStringLiteral("当前客户端版本号：") + FUpgrader->CurrentVersion);
  ui::SetLiveText(FNewVersion, QStringLiteral("新的客户端版本号：") + FUpgrader->RemoteVersion);
  // The versions are compared as plain text for inequality, not for order: "1.2" against "1.10"
  // enables the button, and so does an offered version that is older. A run in progress keeps it
  // disabled when the window is shown again.
  FStart->setEnabled(FUpgrader->CurrentVersion != FUpgrader->RemoteVersion && !FUpgrader->Busy());
  // For an available area of 1920 x 1040 at the origin the centre is (959, 519); less the window's
  // own centre (192, 107), the top left corner lands on (767, 412).
  if (const QScreen *screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  FStartTimer->start();
  // The component's message boxes belong to the active window; on top of
  // everything, this one must be it or they open behind it.
  raise();
  activateWindow();
  repaint();
}

void TUpgradeDialog::StartClick() {
  // Disabled before the check starts, so a second click cannot start another one; FormShow decides
  // anew at the next showing.
  FStart->setEnabled(false);
  Configure();
  FUpgrader->CheckUpdate();
}

void TUpgradeDialog::StartUpgrade() { StartClick(); }

void TUpgradeDialog::showEvent(QShowEvent *Ievent) {
  QDialog::showEvent(Ievent);
  FormShow();
}

void TUpgradeDialog::closeEvent(QCloseEvent *Ievent) {
  FStartTimer->stop();
  QDialog::closeEvent(Ievent);
}

// Hiding the window with hide() sends no close event, so the timer is stopped here too; stopping
// it twice does no harm.
void TUpgradeDialog::hideEvent(QHideEvent *Ievent) {
  FStartTimer->stop();
  QDialog::hideEvent(Ievent);
}

}  // namespace vtl
