#pragma once
// The password window "修改密码": the logged-in member changes the own
// password; the session and the remembered log-in follow the change.
#include "platform/ui/BaseWindow.h"

class QLineEdit;
class QPushButton;

namespace vtl {

class TFrmPassWord : public TFrmPub {
  Q_OBJECT

 public:
  explicit TFrmPassWord(QWidget *Iparent = nullptr);
  ~TFrmPassWord() override;

  void FormShow() override;
  void butOkClick();

  QLineEdit *UserName = nullptr;
  QLineEdit *OldPassword = nullptr;
  QLineEdit *NewPassWord = nullptr;
  QLineEdit *NewPassWord2 = nullptr;
  QPushButton *butOk = nullptr;
  QPushButton *butCancel = nullptr;
};

extern TFrmPassWord *FrmPassWord;

}  // namespace vtl
