/*
 * Gives the friend request window its object name and caption, and starts its global pointer as
 * null.
 */
#include "messaging/FrmSendQQFriends.h"

namespace vtl {

TFrmSendQQFriends *FrmSendQQFriends = nullptr;

TFrmSendQQFriends::TFrmSendQQFriends(QWidget *Iparent) : TFrmPub(Iparent) {
  setObjectName(QStringLiteral("FrmSendQQFriends"));
  setWindowTitle(QStringLiteral("请求加为好友"));
}

}  // namespace vtl
