#pragma once
// The outgoing friend request window: created once at start-up and shown and hidden
// afterwards.  Its controls and actions come with the window's own work;
// for now it carries its caption and name so that the start-up order holds.
#include "platform/ui/FrmPub.h"

namespace vtl {

class TFrmSendQQFriends : public TFrmPub {
  Q_OBJECT

 public:
  explicit TFrmSendQQFriends(QWidget *Iparent = nullptr);
};

extern TFrmSendQQFriends *FrmSendQQFriends;

}  // namespace vtl
