#pragma once
// The splash window: a picture over the whole window, a hidden diagnostic
// label (the offset of the data-server port being tried; a double-click on
// the picture shows it) and a 2-second timer whose first tick replaces the
// splash by the log-in window.
#include <QPointer>
#include <QWidget>

class QLabel;
class QTimer;

namespace vtl {

class TSplashWindow : public QWidget {
  Q_OBJECT

 public:
  explicit TSplashWindow(QWidget *Iparent = nullptr);

  void CloseTimerTimeout();
  void PictureDblClick();
  // Shows the offset of the port being tried (text and hint).
  void ShowPortOffset(int Ioffset);

  QLabel *FPicture = nullptr;
  QLabel *FStatus = nullptr;
  QTimer *FCloseTimer = nullptr;

 protected:
  bool eventFilter(QObject *Iobj, QEvent *Ievent) override;
};

// From creation until the splash frees itself.
extern QPointer<TSplashWindow> GSplashWindow;

// The splash and about picture, drawn (no picture file is shipped).
QPixmap VantrelPicture(const QSize &Isize);

}  // namespace vtl
