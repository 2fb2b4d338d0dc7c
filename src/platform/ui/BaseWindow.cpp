/*
 * Builds a borderless dialog whose title panel, client area and resizing frame are made in the
 * constructor, and sets its title each time it is shown. showEvent centres a top-level window and
 * then calls FormShow, which asks the installed environment whether the title panel should be
 * hidden and copies GFormCaption into the title. The environment is one object shared by all base
 * windows, so SetBaseWindowEnv must run before the first window that depends on it is shown.
 * FitTitleLabel runs on showing and on resizing.
 */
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

// Built on first use, so it exists whichever of SetBaseWindowEnv and FormShow comes first; until
// it is set both callbacks are empty, which is why FormShow tests them before calling.
TBaseWindowEnv &Env() {
  static TBaseWindowEnv env;
  return env;
}

}  // namespace

void SetBaseWindowEnv(TBaseWindowEnv Ienv) { Env() = std::move(Ienv); }

TBaseWindow::TBaseWindow(QWidget *Iparent) : QDialog(Iparent) {
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  // Needed once the dialog is embedded as a child: a child widget does not paint its palette's
  // window colour unless it fills its own background.
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(1, 1, 1, 1);
  layout->setSpacing(0);

  FTitleBar = new QFrame(this);
  FTitleBar->setObjectName(QStringLiteral("RzPanel1000"));
  FTitleBar->setFixedHeight(32);
  // The selector matches the object name set above, so the two must change together; the QLabel
  // rule reaches both title labels because they are children of the panel.
  FTitleBar->setStyleSheet(
      QStringLiteral("#RzPanel1000 { background: rgb(62,129,78); }"
                     "QLabel { color: white; font-weight: bold; }"));
  auto *bar = new QHBoxLayout(FTitleBar);
  bar->setContentsMargins(4, 0, 4, 0);
  butBiaoTi = new QLabel(FTitleBar);
  butBiaoTi->setObjectName(QStringLiteral("butBiaoTi"));
  labBiaoTi = new QLabel(FTitleBar);
  labBiaoTi->setObjectName(QStringLiteral("labBiaoTi"));
  FMinimize = new QToolButton(FTitleBar);
  FMinimize->setObjectName(QStringLiteral("RzToolButton18000"));
  FMinimize->setText(QStringLiteral("—"));
  FMinimize->setToolTip(QStringLiteral("最小化"));
  FMinimize->setAccessibleName(QStringLiteral("最小化"));
  FMinimize->setAutoRaise(true);
  FCloseButton = new QToolButton(FTitleBar);
  FCloseButton->setObjectName(QStringLiteral("RzToolButton19"));
  FCloseButton->setText(QStringLiteral("×"));
  FCloseButton->setToolTip(QStringLiteral("关闭"));
  FCloseButton->setAccessibleName(QStringLiteral("关闭"));
  FCloseButton->setAutoRaise(true);
  bar->addWidget(butBiaoTi);
  bar->addWidget(labBiaoTi, 1);
  bar->addWidget(FMinimize);
  bar->addWidget(FCloseButton);
  layout->addWidget(FTitleBar);

  FClient = new QWidget(this);
  FClient->setObjectName(QStringLiteral("ClientArea"));
  layout->addWidget(FClient, 1);

  FFrame = new ui::TFramelessHelper(this, 1);
  FFrame->AddTitleWidget(butBiaoTi);
  FFrame->AddTitleWidget(labBiaoTi);
  connect(FFrame, &ui::TFramelessHelper::TitleDoubleClicked, this, &TBaseWindow::ButFrmMAXClick);
  connect(FMinimize, &QToolButton::clicked, this, &TBaseWindow::MinimizeClick);
  connect(FCloseButton, &QToolButton::clicked, this, &TBaseWindow::CloseButtonClick);
}

void TBaseWindow::FitTitleLabel() {
  // The filler takes what the caption and the two buttons leave, and never
  // asks for more: a width it asked for would widen the window, and the
  // next fitting would widen it again.
  labBiaoTi->setSizePolicy(QSizePolicy::Ignored, labBiaoTi->sizePolicy().verticalPolicy());
  labBiaoTi->setMinimumWidth(0);
  // In a window 400 wide with a caption 120 wide the cap is 210; when the window is narrower than
  // the caption plus 70 the difference is negative and qMax makes it 0.
  labBiaoTi->setMaximumWidth(qMax(0, width() - butBiaoTi->width() - 70));
}

void TBaseWindow::FormShow() {
  // Shown inside the main window while the log-in window is up (log-in,
  // registration): the host page gives the context, no title of its own.
  if (Env().LoginWindowShowing && Env().LoginWindowShowing()) {
    FTitleBar->hide();
    if (Env().DockedShown) Env().DockedShown();
  } else {
    // The same window may be shown docked once and on its own later, so the panel hidden then has
    // to come back.
    FTitleBar->show();
  }
  FitTitleLabel();
  if (isMinimized()) showNormal();
  // The global is read at each showing: it must hold this window's caption before the window is
  // shown, and later changes wait for the next FormShow.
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
  // A dialog with a parent is still a window by its flags and gets centred; one embedded as a
  // plain child keeps the place its host gave it. move sets the top-left corner, hence half the
  // window's own size is subtracted.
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
