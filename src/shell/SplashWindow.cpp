/*
 * Shows a banner painted in code for two seconds, then hands over to the log-in window. The
 * constructor starts the timer and publishes the window in GSplashWindow, through which the
 * connection loop reports the port offset being tried. The timeout clears that pointer again, so
 * callers have to test it before each use.
 */
#include "shell/SplashWindow.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QTimer>

#include "shell/LoginWindow.h"

namespace vtl {

QPointer<TSplashWindow> GSplashWindow;

QPixmap VantrelPicture(const QSize &Isize) {
  QPixmap pix(Isize);
  QPainter p(&pix);
  QLinearGradient g(0, 0, Isize.width(), Isize.height());
  g.setColorAt(0, QColor(62, 129, 78));
  g.setColorAt(1, QColor(144, 204, 70));
  p.fillRect(pix.rect(), g);
  p.setPen(Qt::white);
  QFont big(QStringLiteral("微软雅黑"));
  big.setPixelSize(qMax(12, Isize.height() / 8));
  big.setBold(true);
  p.setFont(big);
  // Shrinking the rectangle from below lifts the centred title, and shrinking it from above lowers
  // the second line. At height 361 the title moves up 30 pixels (60 / 2) and the other line down
  // 45 (90 / 2).
  p.drawText(pix.rect().adjusted(0, 0, 0, -Isize.height() / 6), Qt::AlignCenter, QStringLiteral("Vantrel物流信息平台"));
  QFont small(QStringLiteral("微软雅黑"));
  small.setPixelSize(qMax(10, Isize.height() / 20));
  p.setFont(small);
  p.drawText(pix.rect().adjusted(0, Isize.height() / 4, 0, 0), Qt::AlignCenter,
             QStringLiteral("货运信息 · 即时沟通 · 诚信交易"));
  return pix;
}

TSplashWindow::TSplashWindow(QWidget *Iparent) : QWidget(Iparent, Qt::SplashScreen | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("FrmSplash"));
  setAccessibleName(QStringLiteral("Vantrel物流信息平台"));
  setFixedSize(601 + 6, 361 + 6);
  setStyleSheet(QStringLiteral("#FrmSplash { background: rgb(62,129,78); }"));
  FPicture = new QLabel(this);
  FPicture->setObjectName(QStringLiteral("Image1"));
  FPicture->setGeometry(3, 3, 601, 361);
  FPicture->setScaledContents(true);
  FPicture->setPixmap(VantrelPicture(QSize(601, 361)));
  FPicture->setAccessibleName(QStringLiteral("Vantrel物流信息平台"));
  FPicture->installEventFilter(this);
  FStatus = new QLabel(this);
  FStatus->setObjectName(QStringLiteral("Label1"));
  FStatus->setStyleSheet(QStringLiteral("color: white;"));
  FStatus->setGeometry(10, 361 - 20, 60, 16);
  FStatus->hide();
  if (QScreen *screen = QGuiApplication::primaryScreen()) move(screen->geometry().center() - rect().center());
  FCloseTimer = new QTimer(this);
  FCloseTimer->setObjectName(QStringLiteral("Timer1"));
  FCloseTimer->setInterval(2000);
  connect(FCloseTimer, &QTimer::timeout, this, &TSplashWindow::CloseTimerTimeout);
  FCloseTimer->start();
  GSplashWindow = this;
}

bool TSplashWindow::eventFilter(QObject *Iobj, QEvent *Ievent) {
  if (Iobj == FPicture && Ievent->type() == QEvent::MouseButtonDblClick) {
    PictureDblClick();
    return true;
  }
  return QWidget::eventFilter(Iobj, Ievent);
}

void TSplashWindow::PictureDblClick() {
  FStatus->setVisible(true);
  repaint();
}

void TSplashWindow::ShowPortOffset(int Ioffset) {
  FStatus->setText(QString::number(Ioffset));
  FStatus->setToolTip(QString::number(Ioffset));
  // repaint() draws at once instead of waiting for the event loop. The number is kept up to date
  // even while FStatus is hidden; a double-click on the picture reveals it.
  repaint();
}

void TSplashWindow::CloseTimerTimeout() {
  FCloseTimer->stop();
  hide();
  // The timer that called this slot is a child of the window, so deleting directly would destroy
  // the sender during its own signal. The object lives on until the event loop runs, hence the
  // pointer is cleared by hand.
  deleteLater();
  GSplashWindow = nullptr;
  ShowLoginWindow();
}

}  // namespace vtl
