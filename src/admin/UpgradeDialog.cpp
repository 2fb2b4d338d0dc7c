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
  Label1 = NewLabel(this, "Label1", QStringLiteral("升级中，请稍候...(可能需要十几分钟)"));
  Label1->hide();
  Label2 = NewLabel(this, "Label2", QStringLiteral("当前客户端版本号："));
  Label4 = NewLabel(this, "Label4", QStringLiteral("新的客户端版本号："));
  box->addWidget(Label1);
  box->addWidget(Label2);
  box->addWidget(Label4);
  auto *progress = new QHBoxLayout;
  Label3 = new QLabel(QStringLiteral("进度:"), this);
  Label3->setObjectName(QStringLiteral("Label3"));
  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setValue(0);
  ProgressBar1->setAccessibleName(QStringLiteral("进度"));
  Label3->setBuddy(ProgressBar1);
  progress->addWidget(Label3);
  progress->addWidget(ProgressBar1, 1);
  box->addLayout(progress);
  box->addStretch(1);
  auto *buttons = new QHBoxLayout;
  Button1 = new QPushButton(QStringLiteral("开始升级"), this);
  Button1->setObjectName(QStringLiteral("Button1"));
  Button1->setAccessibleName(Button1->text());
  butClose = new QPushButton(QStringLiteral("确定"), this);
  butClose->setObjectName(QStringLiteral("butClose"));
  butClose->setAccessibleName(butClose->text());
  butClose->setEnabled(false);
  butClose->hide();
  buttons->addStretch();
  buttons->addWidget(Button1);
  buttons->addWidget(butClose);
  buttons->addStretch();
  box->addLayout(buttons);

  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  Timer1->setInterval(100);

  AutoUpgraderPro1 = new upgrade::TAutoUpgrader(this);
  AutoUpgraderPro1->setObjectName(QStringLiteral("AutoUpgraderPro1"));
  AutoUpgraderPro1->ApplicationTitle = QStringLiteral("客户端升级");
  connect(AutoUpgraderPro1, &upgrade::TAutoUpgrader::Progress, this,
          [this](const QString &, int Ipercent) { ProgressBar1->setValue(Ipercent); });
  connect(AutoUpgraderPro1, &upgrade::TAutoUpgrader::Aborted, this, [this](const QString &) {
    SetCaption(QStringLiteral("升级中断...."));
    ProgressBar1->setValue(0);
  });
  connect(AutoUpgraderPro1, &upgrade::TAutoUpgrader::NoUpdate, this,
          [this] { SetCaption(QStringLiteral("没有可更新的版本")); });
  connect(AutoUpgraderPro1, &upgrade::TAutoUpgrader::Installing, this, [this] {
    if (EndClient)
      EndClient();
    else
      QCoreApplication::exit(0);
  });
  ui::ConnectGuarded(Button1, &QPushButton::clicked, this, [this](auto &&...) { Button1Click(); });
}

TUpgradeDialog::~TUpgradeDialog() {
  if (GUpgradeDialog == this) GUpgradeDialog = nullptr;
}

void TUpgradeDialog::SetCaption(const QString &Icaption) {
  setWindowTitle(Icaption);
  setAccessibleName(Icaption);
}

void TUpgradeDialog::Configure() {
  AutoUpgraderPro1->CurrentVersion = LocalVersion;
  AutoUpgraderPro1->RemoteVersion = RemoteVersion;
  if (!InfoFileUrl.isEmpty()) AutoUpgraderPro1->InfoFileURL = InfoFileUrl;
  AutoUpgraderPro1->PublicKey = upgrade::KeyFromHex(GSettings().UpdatePublicKey.toLatin1(), upgrade::kPublicKeyBytes);
}

void TUpgradeDialog::FormShow() {
  Configure();
  ui::SetLiveText(Label2, QStringLiteral("当前客户端版本号：") + AutoUpgraderPro1->CurrentVersion);
  ui::SetLiveText(Label4, QStringLiteral("新的客户端版本号：") + AutoUpgraderPro1->RemoteVersion);
  Button1->setEnabled(AutoUpgraderPro1->CurrentVersion != AutoUpgraderPro1->RemoteVersion && !AutoUpgraderPro1->Busy());
  if (const QScreen *screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  Timer1->start();
  // The component's message boxes belong to the active window; on top of
  // everything, this one must be it or they open behind it.
  raise();
  activateWindow();
  repaint();
}

void TUpgradeDialog::Button1Click() {
  Button1->setEnabled(false);
  Configure();
  AutoUpgraderPro1->CheckUpdate();
}

void TUpgradeDialog::StartUpgrade() { Button1Click(); }

void TUpgradeDialog::showEvent(QShowEvent *Ievent) {
  QDialog::showEvent(Ievent);
  FormShow();
}

void TUpgradeDialog::closeEvent(QCloseEvent *Ievent) {
  Timer1->stop();
  QDialog::closeEvent(Ievent);
}

void TUpgradeDialog::hideEvent(QHideEvent *Ievent) {
  Timer1->stop();
  QDialog::hideEvent(Ievent);
}

}  // namespace vtl
