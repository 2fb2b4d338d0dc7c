#pragma once
// The base of most windows: borderless, always on top, centred, white, with
// a title panel of its own (caption from GFormCaption, minimise and close)
// and a one-pixel frame that resizes the window.
#include <QDialog>
#include <functional>

class QLabel;
class QToolButton;
class QFrame;

namespace vtl {

namespace ui {
class TFramelessHelper;
}

// What a base window asks of the program around it; the shell installs it
// at start-up.  Without it a window is never docked and does nothing more
// on showing.
struct TBaseWindowEnv {
  // True while the log-in window is up: windows shown then are docked in
  // the main window's pages and show no title panel of their own.
  std::function<bool()> LoginWindowShowing;
  // Runs when a window shows docked in that state.
  std::function<void()> DockedShown;
};
void SetBaseWindowEnv(TBaseWindowEnv Ienv);

class TBaseWindow : public QDialog {
  Q_OBJECT

 public:
  explicit TBaseWindow(QWidget *Iparent = nullptr);

  // Where a derived window puts its own controls, below the title panel.
  QWidget *ClientArea() const { return FClient; }
  QFrame *TitlePanel() const { return FTitleBar; }
  QLabel *TitleLabel() const { return butBiaoTi; }

  // The title panel's show step; a derived window that does work of its
  // own on showing calls it afterwards.
  virtual void FormShow();
  void ButFrmMAXClick();
  void MinimizeClick() { showMinimized(); }
  void CloseButtonClick() { close(); }
  void butMinFrmClick() {}

 protected:
  void showEvent(QShowEvent *Ievent) override;
  void resizeEvent(QResizeEvent *Ievent) override;
  void changeEvent(QEvent *Ievent) override;

 private:
  void FitTitleLabel();

  QFrame *FTitleBar = nullptr;
  QLabel *butBiaoTi = nullptr;
  QLabel *labBiaoTi = nullptr;
  QToolButton *FMinimize = nullptr;
  QToolButton *FCloseButton = nullptr;
  QWidget *FClient = nullptr;
  ui::TFramelessHelper *FFrame = nullptr;
};

// The instance created at start-up (number 14 of the creation order).
extern TBaseWindow *GBaseWindow;

}  // namespace vtl
