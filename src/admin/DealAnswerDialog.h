#pragma once
// The reply window "收到成交信息请求": the current row of the deal list
// (the request, the sender's company data) and the answer to it.  Agreeing
// or refusing records the reply and the listing's outcome in one batch,
// tells the sender through the chat server and re-reads the deal list.
#include "platform/ui/BaseWindow.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace vtl {

namespace ui {
class TDBLabel;
class TDBMemo;
}  // namespace ui

class TDealAnswerDialog : public TBaseWindow {
  Q_OBJECT

 public:
  explicit TDealAnswerDialog(QWidget *Iparent = nullptr);
  ~TDealAnswerDialog() override;

  void FormShow() override;
  void butOkClick();
  void butCancelClick();

  ui::TDBMemo *SendNote = nullptr;
  ui::TDBLabel *corporatename = nullptr, *contact = nullptr, *FAX = nullptr, *contactperson = nullptr;
  ui::TDBLabel *mobile = nullptr, *Route1 = nullptr;
  QLabel *VipType = nullptr;  // the member type's name, looked up locally
  QPlainTextEdit *ReceDemo = nullptr;
  QPushButton *butOk = nullptr, *butCancel = nullptr, *butClose = nullptr;

 private:
  // Sends the answer: Isqls as one batch, then the success box, the chat
  // message to the sender, the close and the list's re-read.
  void Answer(const QStringList &Isqls, const QString &Imessage);
  void ShowVipType();
};

extern TDealAnswerDialog *GDealAnswerDialog;

}  // namespace vtl
