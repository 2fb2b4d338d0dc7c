#pragma once
// The log-in window, embedded in the main window's sub-screen page above
// the status panel: waits for the start-up synchronisation, checks name and
// password against the member record, fills the session and hands over to
// the main window.  Registration opens the member window in its place.
#include <QPointer>
#include <QWidget>

#include "platform/data/ClientDataSet.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace vtl {

class TLoginWindow : public QWidget {
  Q_OBJECT

 public:
  explicit TLoginWindow(QWidget *Iparent = nullptr);
  ~TLoginWindow() override;

  void FormCreate();
  void FormShow();
  void FormClose();
  // The readiness watch, once a second.
  void ConnectTimerTimeout();
  void butLoginClick();
  void butCancelClick();
  void ButRegClick();
  void chkAutoRunClick();
  // The text of labSavePass and of the tooltip of "记住密码" when no store answers.
  static QString NoCredentialStoreText();

  QLineEdit *UserName = nullptr;
  QLineEdit *Password = nullptr;
  QCheckBox *chkAutoRun = nullptr;
  QCheckBox *ChkSavePass = nullptr;
  QPushButton *butLogin = nullptr;
  QPushButton *butCancel = nullptr;
  QPushButton *ButReg = nullptr;
  // Says, next to "记住密码", that no credential store keeps the password.
  QLabel *labSavePass = nullptr;
  QTimer *FConnectTimer = nullptr;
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
  // Asks the credential store for the remembered password, without waiting;
  // Ifill: put it into the password box when it comes.
  void AskCredentialStore(bool Ifill);
  void ShowCredentialStore(bool Iavailable);

  bool IsOk = false;
  int ErrorCode = 0;
  QString ErrorText;
  // The user typed in the password box: a late answer of the store must not
  // overwrite it.
  bool FPasswordEdited = false;
  // The member's record as GetUserInfo answers it.
  TClientDataSet FMember;
};

// From the splash's end until a successful log-in closes it.
extern QPointer<TLoginWindow> GLoginWindow;
bool LoginWindowShowing();
// The splash's last step: create the log-in window, put it in the main
// window's sub-screen page and show it.
void ShowLoginWindow();

}  // namespace vtl
