/*
 * Gives a TFrmPub window its object name and add-friend title.
 */
#include "messaging/FrmReceQQFriends.h"

namespace vtl {

// Starts null; constructing a window does not set it.
TFrmReceQQFriends *FrmReceQQFriends = nullptr;

TFrmReceQQFriends::TFrmReceQQFriends(QWidget *Iparent) : TFrmPub(Iparent) {
  setObjectName(QStringLiteral("FrmReceQQFriends"));
  setWindowTitle(QStringLiteral("加为好友"));
}

}  // namespace vtl
