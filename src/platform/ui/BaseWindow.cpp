#include "platform/ui/BaseWindow.h"

#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/ui/FramelessHelper.h"
#include "session/SessionState.h"

namespace vtl {

TBaseWindow *GBaseWindow = nullptr;

namespace {

TBaseWindowEnv &Env() {
  static TBaseWindowEnv env;
  return env;
}

}  // namespace

void SetBaseWindowEnv(TBaseWindowEnv Ienv) { Env() = std::move(Ienv); }

TBaseWindow::TBaseWindow(QWidget *Iparent) : QDialog(Iparent) {
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(1, 1, 1, 1);
  layout->setSpacing(0);

  RzPanel1000 = new QFrame(this);
  RzPanel1000->setObjectName(QStringLiteral("RzPanel1000"));
  RzPanel1000->setFixedHeight(32);
  RzPanel1000->setStyleSheet(
      QStringLiteral("#RzPanel1000 { background: rgb(62,129,78); }"
                     "QLabel { color: white; font-weight: bold; }"));
  auto *bar = new QHBoxLayout(RzPanel1000);
  bar->setContentsMargins(4, 0, 4, 0);
  butBiaoTi = new QLabel(RzPanel1000);
  butBiaoTi->setObjectName(QStringLiteral("butBiaoTi"));
  labBiaoTi = new QLabel(RzPanel1000);
  labBiaoTi->setObjectName(QStringLiteral("labBiaoTi"));
  RzToolButton18000 = new QToolButton(RzPanel1000);
  RzToolButton18000->setObjectName(QStringLiteral("RzToolButton18000"));
  RzToolButton18000->setText(QStringLiteral("—"));
  RzToolButton18000->setToolTip(QStringLiteral("最小化"));
  RzToolButton18000->setAccessibleName(QStringLiteral("最小化"));
  RzToolButton18000->setAutoRaise(true);
  RzToolButton19 = new QToolButton(RzPanel1000);
  RzToolButton19->setObjectName(QStringLiteral("RzToolButton19"));
  RzToolButton19->setText(QStringLiteral("×"));
  RzToolButton19->setToolTip(QStringLiteral("关闭"));
  RzToolButton19->setAccessibleName(QStringLiteral("关闭"));
  RzToolButton19->setAutoRaise(true);
  bar->addWidget(butBiaoTi);
  bar->addWidget(labBiaoTi, 1);
  bar->addWidget(RzToolButton18000);
  bar->addWidget(RzToolButton19);
  layout->addWidget(RzPanel1000);

  FClient = new QWidget(this);
  FClient->setObjectName(QStringLiteral("ClientArea"));
  layout->addWidget(FClient, 1);

  FFrame = new ui::TFramelessHelper(this, 1);
  FFrame->AddTitleWidget(butBiaoTi);
  FFrame->AddTitleWidget(labBiaoTi);
  connect(FFrame, &ui::TFramelessHelper::TitleDoubleClicked, this, &TBaseWindow::ButFrmMAXClick);
  connect(RzToolButton18000, &QToolButton::clicked, this, &TBaseWindow::RzToolButton18000Click);
  connect(RzToolButton19, &QToolButton::clicked, this, &TBaseWindow::RzToolButton19Click);
}

void TBaseWindow::FitTitleLabel() {
  // The filler takes what the caption and the two buttons leave, and never
  // asks for more: a width it asked for would widen the window, and the
  // next fitting would widen it again.
  labBiaoTi->setSizePolicy(QSizePolicy::Ignored, labBiaoTi->sizePolicy().verticalPolicy());
  labBiaoTi->setMinimumWidth(0);
  labBiaoTi->setMaximumWidth(qMax(0, width() - butBiaoTi->width() - 70));
}

void TBaseWindow::FormShow() {
  // Shown inside the main window while the log-in window is up (log-in,
  // registration): the host page gives the context, no title of its own.
  if (Env().LoginWindowShowing && Env().LoginWindowShowing()) {
    RzPanel1000->hide();
    if (Env().DockedShown) Env().DockedShown();
  } else {
    RzPanel1000->show();
  }
  FitTitleLabel();
  if (isMinimized()) showNormal();
  butBiaoTi->setText(QStringLiteral("  ") + GFormCaption);
  butBiaoTi->setAccessibleName(GFormCaption);
  setAccessibleName(GFormCaption);
}

void TBaseWindow::ButFrmMAXClick() {
  // Only a maximised window changes: a normal one stays normal.
  if (isMaximized()) showNormal();
}

void TBaseWindow::showEvent(QShowEvent *Ievent) {
  QDialog::showEvent(Ievent);
  if (!parentWidget() || isWindow()) {
    if (QScreen *screen = this->screen()) move(screen->availableGeometry().center() - rect().center());
  }
  FormShow();
}

void TBaseWindow::resizeEvent(QResizeEvent *Ievent) {
  QDialog::resizeEvent(Ievent);
  FitTitleLabel();
}

void TBaseWindow::changeEvent(QEvent *Ievent) {
  QDialog::changeEvent(Ievent);
  if (Ievent->type() == QEvent::ActivationChange && isActiveWindow() && isMinimized()) showNormal();
}

}  // namespace vtl
