#include "messaging/MessagingHooks.h"

#include <QCoreApplication>
#include <QPlainTextEdit>

#include "messaging/ChatWindow.h"
#include "messaging/DealRequestDialog.h"
#include "messaging/FriendGroupChooser.h"
#include "messaging/FriendRequestAnswerDialog.h"
#include "messaging/FriendRequestDialog.h"
#include "messaging/FriendsWindow.h"
#include "platform/ui/MainHost.h"
#include "session/SessionState.h"

namespace vtl {

TMessagingHooks &MessagingHooks() {
  static TMessagingHooks hooks;
  return hooks;
}

namespace {

TFriendsWindow *Friends() {
  if (!GFriendsWindow) {
    CreateFriendsWindow();
    // Lives until the program ends; its chat windows go with it.
    if (QCoreApplication *app = QCoreApplication::instance())
      QObject::connect(app, &QCoreApplication::aboutToQuit, GFriendsWindow, [] { delete GFriendsWindow; });
  }
  return GFriendsWindow;
}

// Windows made on first use live until the program ends.
template <typename T>
T *Made(T *&Iwindow) {
  if (!Iwindow) {
    Iwindow = new T;
    if (QCoreApplication *app = QCoreApplication::instance())
      QObject::connect(app, &QCoreApplication::aboutToQuit, Iwindow, [&Iwindow] {
        delete Iwindow;
        Iwindow = nullptr;
      });
  }
  return Iwindow;
}

// A friend request shown from the pending messages: the answer window.
void ShowReceivedRequest(const QString &IfriendsId, const QString &Itext) {
  TFriendRequestAnswerDialog *w = Made(GFriendRequestAnswerDialog);
  if (w->isMinimized()) w->showNormal();
  w->txtSendtxt->setPlainText(Itext);
  w->FriendsId = IfriendsId.toInt();
  w->show();
  w->raise();
  w->activateWindow();
}

// An accepted request: the group chooser files the member who accepted.
void ShowAcceptedRequest(const QString &IfriendsId, const QString &) {
  TFriendGroupChooser *w = Made(GFriendGroupChooser);
  ReadNewFriend(IfriendsId.toInt());
  w->show();
  w->raise();
  w->activateWindow();
}

}  // namespace

void InstallMessagingHooks(TWindowHooks &Ihooks) {
  MessagingHooks().ReceivedFriendRequest = ShowReceivedRequest;
  MessagingHooks().FriendRequestAccepted = ShowAcceptedRequest;
  // The callers have refused existing friends and the member himself.
  Ihooks.OpenFriendRequest = [](const QString &IfriendsId) {
    TFriendRequestDialog *w = Made(GFriendRequestDialog);
    w->FriendsId = IfriendsId.toInt();
    GFormCaption = QStringLiteral("请求加为好友");
    w->exec();
  };
  InstallDealRequestHook(Ihooks);
  Ihooks.FriendsWindow = []() -> QWidget * { return Friends(); };
  Ihooks.StartChatSession = [] { Friends()->StartChatSession(); };
  Ihooks.OpenChat = [](const QString &IuserId, const QString &IuserName) {
    Friends()->OpenChatWith(IuserId, IuserName);
  };
}

}  // namespace vtl
