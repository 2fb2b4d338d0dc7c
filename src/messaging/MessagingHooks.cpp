#include "messaging/MessagingHooks.h"

#include <QCoreApplication>

#include "messaging/ChatForm.h"
#include "messaging/FrmFriends.h"
#include "messaging/FrmSendQQ.h"
#include "platform/ui/MainHost.h"

namespace vtl {

TMessagingHooks &MessagingHooks() {
  static TMessagingHooks hooks;
  return hooks;
}

namespace {

TFrmFriends *Friends() {
  if (!FrmFriends) {
    CreateFrmFriends();
    // Lives until the program ends; its chat windows go with it.
    if (QCoreApplication *app = QCoreApplication::instance())
      QObject::connect(app, &QCoreApplication::aboutToQuit, FrmFriends, [] { delete FrmFriends; });
  }
  return FrmFriends;
}

}  // namespace

void InstallMessagingHooks(TWindowHooks &Ihooks) {
  InstallDealRequestHook(Ihooks);
  Ihooks.FriendsWindow = []() -> QWidget * { return Friends(); };
  Ihooks.StartChatSession = [] { Friends()->StartChatSession(); };
  Ihooks.OpenChat = [](const QString &IuserId, const QString &IuserName) {
    Friends()->OpenChatWith(IuserId, IuserName);
  };
}

}  // namespace vtl
