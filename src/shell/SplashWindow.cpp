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
  Image1 = new QLabel(this);
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setGeometry(3, 3, 601, 361);
  Image1->setScaledContents(true);
  Image1->setPixmap(VantrelPicture(QSize(601, 361)));
  Image1->setAccessibleName(QStringLiteral("Vantrel物流信息平台"));
  Image1->installEventFilter(this);
  Label1 = new QLabel(this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setStyleSheet(QStringLiteral("color: white;"));
  Label1->setGeometry(10, 361 - 20, 60, 16);
  Label1->hide();
  if (QScreen *screen = QGuiApplication::primaryScreen()) move(screen->geometry().center() - rect().center());
  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  Timer1->setInterval(2000);
  connect(Timer1, &QTimer::timeout, this, &TSplashWindow::Timer1Timer);
  Timer1->start();
  GSplashWindow = this;
}

bool TSplashWindow::eventFilter(QObject *Iobj, QEvent *Ievent) {
  if (Iobj == Image1 && Ievent->type() == QEvent::MouseButtonDblClick) {
    Image1DblClick();
    return true;
  }
  return QWidget::eventFilter(Iobj, Ievent);
}

void TSplashWindow::Image1DblClick() {
  Label1->setVisible(true);
  repaint();
}

void TSplashWindow::ShowPortOffset(int Ioffset) {
  Label1->setText(QString::number(Ioffset));
  Label1->setToolTip(QString::number(Ioffset));
  repaint();
}

void TSplashWindow::Timer1Timer() {
  Timer1->stop();
  hide();
  deleteLater();
  GSplashWindow = nullptr;
  ShowLoginWindow();
}

}  // namespace vtl
