#pragma once
// The help window ("帮助"): the user manual, or the administrator's manual
// for administrators, in a web view docked on the main window's whole
// client area; its button closes it and returns to the board.
#include "platform/ui/BaseWindow.h"

class QToolButton;

namespace vtl {

namespace board {
class TWebView;
}

class THelpWindow : public TBaseWindow {
  Q_OBJECT

 public:
  explicit THelpWindow(QWidget *Iparent = nullptr);

  // The manual for the logged-in member: by GIsAdmin.
  static QString DocumentPath();
  // Opens the manual in the web view.
  void OpenDocument();
  void butCancelClick() { close(); }

  board::TWebView *WebB = nullptr;
  QToolButton *butCancel = nullptr;

 protected:
  void hideEvent(QHideEvent *Ievent) override;
};

extern THelpWindow *GHelpWindow;

}  // namespace vtl
