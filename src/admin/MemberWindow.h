#pragma once
// The member window "用户资料": one member record of WL_UserInfo, shown and
// edited for self-registration, a new member entered by an administrator,
// the editing of a member or of one's own record, and the read-only member
// card.  It also holds the administrators' bulk copy.  Every opening creates
// a fresh window, which frees itself when it closes.
#include <QPointer>

#include "platform/ui/BaseWindow.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QWidget;

namespace vtl {

namespace ui {
class TDBEdit;
class TDBLookupCombo;
class TDBMemo;
}  // namespace ui

enum class TUserInfoMode { Registration, NewMember, Edit, Card, OwnProfile };

class TMemberWindow : public TBaseWindow {
  Q_OBJECT

 public:
  explicit TMemberWindow(QWidget *Iparent = nullptr);
  ~TMemberWindow() override;

  // The set-ups; the record is the current row of GDataModule's CDS_VUserInfo.
  void SetupRegistration();
  void SetupNewMember();
  // False (after telling the user) when the read found no member.
  bool SetupEdit();
  void SetupCard();
  void SetupOwnProfile();
  TUserInfoMode Mode() const { return FMode; }

  void FormShow() override;
  // The save of butSave, butSave2 and the toolbar's "注册"; IfromButton: one
  // of the two save buttons.
  void Save(bool IfromButton);
  void butCancelClick();
  // The bulk copy: Icount copies of the record named name0, name1, ...
  void butAdd100UserClick();
  static constexpr int kBulkCopies = 100;

  QWidget *rzToolMain = nullptr;
  QPushButton *butToolReg = nullptr;
  QTabWidget *FPages = nullptr;
  QWidget *FBasicPage = nullptr, *FPicturePage = nullptr;
  QWidget *PanReg = nullptr, *pnlPicN = nullptr, *panBut = nullptr;
  ui::TDBEdit *txtUserName = nullptr;
  QLineEdit *txtPassword = nullptr, *txtPassword2 = nullptr;
  ui::TDBEdit *txtCorporatenName = nullptr, *txtcontactperson = nullptr, *txtContact = nullptr;
  ui::TDBEdit *txtMobile = nullptr, *txtFax = nullptr, *TxtEmil = nullptr, *txtAddr = nullptr;
  ui::TDBLookupCombo *cbForuminfo1 = nullptr, *cbForuminfo2 = nullptr;
  ui::TDBLookupCombo *FRegion = nullptr;
  ui::TDBMemo *txtCorpNote = nullptr;
  QCheckBox *chkTongYi = nullptr;
  QLabel *labTongYi = nullptr;
  QPushButton *butSave = nullptr, *butCancel = nullptr, *butAdd100User = nullptr;
  ui::TDBLookupCombo *cbVipID = nullptr, *cbVipType = nullptr;
  ui::TDBEdit *txtRegDate = nullptr, *txtVIPEndTime = nullptr, *txtLeiJiJE = nullptr;
  ui::TDBEdit *txtLastLoginTime = nullptr, *txtonlineTimes = nullptr, *txtbargainNum = nullptr, *txtInfoNum = nullptr;
  ui::TDBEdit *txtbusiness = nullptr, *txtRoute1 = nullptr, *txtRoute2 = nullptr, *txtRoute3 = nullptr;
  QComboBox *cbFee = nullptr, *cbIsAdmin = nullptr, *cbSex = nullptr;
  QLineEdit *txtprivilege = nullptr;
  QPushButton *butSave2 = nullptr, *FCancelPicture = nullptr;

 protected:
  void closeEvent(QCloseEvent *Ievent) override;
  bool eventFilter(QObject *Iobj, QEvent *Ievent) override;

 private:
  void BuildBasicPage();
  void BuildAdvancedPage();
  void ShowBoards();
  void ShowPasswordFromRecord();
  void ShowAdvancedChoices();
  void ShowPrivilege();
  void SetTabsVisible(bool Ion);
  bool CheckSave();
  void WriteRecord();
  int RecordUserId() const;

  TUserInfoMode FMode = TUserInfoMode::Card;
};

// The window set up last; null once it closed.
extern TMemberWindow *GMemberWindow;

// Openers.  Each reads the record into CDS_VUserInfo, creates a fresh
// window, sets it up and shows it.
// The log-in window's registration, docked in the main window.
void OpenRegistration();
// The member list's "新增", modal.
void OpenNewMember();
// The member list's "修改"; the list selects the member again afterwards.
void OpenMemberEdit(int IuserId);
// The card of the current row of CDS_VUserInfo (the member list's page).
void OpenMemberCard();
// The card of a member read by id (the friends window's member search).
void OpenMemberCardById(int IuserId);
// "修改用户资料": the logged-in member's own record.
void OpenOwnProfile();

}  // namespace vtl
