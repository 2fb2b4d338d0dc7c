#pragma once
// The publishing window: a member puts a new listing on the board (board
// path, places from the place picker, text typed or from the keypad, publish
// and expiry times, a repeat schedule, optionally one friend as the only
// receiver).  Created once at start-up and shown and hidden afterwards; it
// keeps its last entries between uses.
#include <QString>
#include <vector>

#include "platform/ui/BaseWindow.h"

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

namespace vtl {

namespace ui {
class TDBLookupCombo;
}

class TPublishWindow : public TBaseWindow {
  Q_OBJECT

 public:
  explicit TPublishWindow(QWidget *Iparent = nullptr);

  static constexpr int kMaxInfoLength = 255;

  void FormShow() override;
  void FriendsOnlyClick();
  void ChooseDepartureClick();    // 选择出发地
  void ChooseDestinationClick();  // 选择目的地
  void KeypadClick();             // 小键盘
  void KeyClick(const QString &Icaption);
  void BackspaceClick();
  void butCancelClick();
  void ButOkClick();
  // Re-reads the receiver chooser from the friends list: "全部" first, then
  // every friend (rows with a FriendsUserId).
  void FillReceivers();

  ui::TDBLookupCombo *cbForuminfo1 = nullptr;
  ui::TDBLookupCombo *cbForuminfo2 = nullptr;
  ui::TDBLookupCombo *cbForuminfo3 = nullptr;
  QPlainTextEdit *MemoInfo = nullptr;
  QLineEdit *txtAddrChuFa = nullptr;
  QLineEdit *txtAddrMuDi = nullptr;
  QLineEdit *LookupDeparture = nullptr;    // hidden: the chosen departure path
  QLineEdit *LookupDestination = nullptr;  // hidden: the chosen destination path
  QDateTimeEdit *txtPublishTime = nullptr;
  QDateTimeEdit *txtInvalidTime = nullptr;
  QSpinBox *txtAutoPublishNum = nullptr;
  QSpinBox *txtAutoSendTime = nullptr;
  QCheckBox *FFriendsOnly = nullptr;
  QComboBox *txtReceiverUserId = nullptr;
  QFrame *panKey = nullptr;
  QPushButton *ButOk = nullptr;
  QPushButton *butCancel = nullptr;
  QPushButton *FChooseDeparture = nullptr;
  QPushButton *FKeypad = nullptr;
  QPushButton *FChooseDestination = nullptr;

 protected:
  bool eventFilter(QObject *Iwatched, QEvent *Ievent) override;

 private:
  void BuildBoards(QWidget *Iclient);
  void BuildPlaces(QWidget *Iclient);
  void BuildText(QWidget *Iclient);
  void BuildTimes(QWidget *Iclient);
  void BuildReceiver(QWidget *Iclient);
  void BuildKeypad(QWidget *Iclient);
  void BuildButtons(QWidget *Iclient);
  void OpenPicker(bool Ideparture);
  bool CheckEntries();
  int ReceiverId() const;
};

extern TPublishWindow *GPublishWindow;

}  // namespace vtl
