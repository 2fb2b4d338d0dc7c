#pragma once
// A received friend request "加为好友": the request's text, a reply, and
// accept (the answer ends in "friendsok" and the group chooser files the new
// friend) or decline (the answer ends in "friendsnotok" and is kept in
// CHATLOGS).
#include "platform/ui/BaseWindow.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace vtl {

class TFriendRequestAnswerDialog : public TBaseWindow {
  Q_OBJECT

 public:
  explicit TFriendRequestAnswerDialog(QWidget *Iparent = nullptr);

  void butOkClick();
  void butCancelClick();

  int FriendsId = 0;
  QPlainTextEdit *txtSendtxt = nullptr;
  QPlainTextEdit *txtSendQQ = nullptr;
  QPushButton *butOk = nullptr;
  QPushButton *butCancel = nullptr;
  QPushButton *butClose = nullptr;

 protected:
  void FormShow() override;
};

extern TFriendRequestAnswerDialog *GFriendRequestAnswerDialog;

// Reads the member IuserId's record into CDS_VUserInfo, the new friend of
// the group chooser.
void ReadNewFriend(int IuserId);

}  // namespace vtl
