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

class TFrmHelp : public TFrmPub {
  Q_OBJECT

 public:
  explicit TFrmHelp(QWidget *Iparent = nullptr);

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

extern TFrmHelp *FrmHelp;

}  // namespace vtl
