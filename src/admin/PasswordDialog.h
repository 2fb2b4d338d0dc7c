#pragma once
// The password window "修改密码": the logged-in member changes the own
// password; the session and the remembered log-in follow the change.
#include "platform/ui/BaseWindow.h"

class QLineEdit;
class QPushButton;

namespace vtl {

class TPasswordDialog : public TBaseWindow {
  Q_OBJECT

 public:
  explicit TPasswordDialog(QWidget *Iparent = nullptr);
  ~TPasswordDialog() override;

  void FormShow() override;
  void butOkClick();

  QLineEdit *UserName = nullptr;
  QLineEdit *OldPassword = nullptr;
  QLineEdit *NewPassWord = nullptr;
  QLineEdit *FConfirmPassword = nullptr;
  QPushButton *butOk = nullptr;
  QPushButton *butCancel = nullptr;
};

extern TPasswordDialog *GPasswordDialog;

}  // namespace vtl
