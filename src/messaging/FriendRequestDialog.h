#pragma once
// The outgoing friend request "请求加为好友": the member writes a request to
// FriendsId; it travels as a chat message ending in "addfriends" and is kept
// in CHATLOGS as a sent row.
#include <QString>

#include "platform/ui/BaseWindow.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace vtl {

class TFriendRequestDialog : public TBaseWindow {
  Q_OBJECT

 public:
  explicit TFriendRequestDialog(QWidget *Iparent = nullptr);

  void butSentClick();

  int FriendsId = 0;
  QLabel *FPrompt = nullptr;
  QPlainTextEdit *txtSendQQ = nullptr;
  QPushButton *butSent = nullptr;
  QPushButton *butClose = nullptr;

 protected:
  void FormShow() override;
};

extern TFriendRequestDialog *GFriendRequestDialog;

// Sends Icontent to the member IfriendsId through the chat server; throws
// when the chat connection is down.
void SendFriendMessage(int IfriendsId, const QString &Icontent);
// Keeps a sent request or answer in CHATLOGS: a sent row with Ibody (the
// text box's text, without the name and marker) for IfriendsId.
void StoreSentRequest(int IfriendsId, const QString &Ibody);

}  // namespace vtl
