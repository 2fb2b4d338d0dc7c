#pragma once
// The log-in window, embedded in the main window's sub-screen page above
// the status panel: waits for the start-up synchronisation, checks name and
// password against the member record, fills the session and hands over to
// the main window.  Registration opens the member window in its place.
#include <QPointer>
#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace vtl {

class TFrmLogin : public QWidget {
  Q_OBJECT

 public:
  explicit TFrmLogin(QWidget *Iparent = nullptr);
  ~TFrmLogin() override;

  void FormCreate();
  void FormShow();
  void FormClose();
  // The readiness watch, once a second.
  void Timer1Timer();
  void butLoginClick();
  void butCancelClick();
  void ButRegClick();
  void chkAutoRunClick();

  QLineEdit *UserName = nullptr;
  QLineEdit *Password = nullptr;
  QCheckBox *chkAutoRun = nullptr;
  QCheckBox *ChkSavePass = nullptr;
  QPushButton *butLogin = nullptr;
  QPushButton *butCancel = nullptr;
  QPushButton *ButReg = nullptr;
  QTimer *Timer1 = nullptr;
  QString AppKey = QStringLiteral("/Software/VTLClient");

 signals:
  // The watch saw "系统准备就绪..." and enabled the log-in.
  void Ready();
  // A log-in completed and the window is about to close.
  void LoggedIn();

 protected:
  bool eventFilter(QObject *Iobj, QEvent *Ievent) override;

 private:
  void OpenCatalogs();
  void ApplyMemberRecord();
  void LoadDefaultBoard();
  void LoadPhoto();
  void ConnectChat();
  void Remember();
  void CheckUpgrade();
  void ShowAdvert();
  void Place();

  bool IsOk = false;
  int ErrorCode = 0;
  QString ErrorText;
};

// From the splash's end until a successful log-in closes it.
extern QPointer<TFrmLogin> FrmLogin;
bool LoginWindowShowing();
// The splash's last step: create the log-in window, put it in the main
// window's sub-screen page and show it.
void ShowLoginWindow();

}  // namespace vtl
