#pragma once
// The messaging windows against a real chat server: one application and
// program folder for the run, an in-process VTLServer with chat shared by
// the tests of the program, a fresh local message store per test, a main
// window stand-in that records what the friends window asks of it, and the
// member logged in with the chat client the log-in would make.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QString>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>
#include <memory>

#include "messaging/ChatWindow.h"
#include "messaging/FriendsWindow.h"
#include "platform/core/Dialogs.h"
#include "platform/ui/MainHost.h"
#include "remote/ChatClient.h"
#include "remote/ChatRecord.h"
#include "support/Printers.h"
#include "support/TestServer.h"
#include "support/Wait.h"

namespace vtl::test {

// The main window as the friends window sees it.
class TTestHost : public TMainHost {
 public:
  void ReadInfo() override {}
  void checkConned() override {}
  void DockWindow(QWidget *, THostPage) override {}
  int Logouts = 0;
  int OnlineCount = -1;
  QString Balloon;
  QString FriendRequestFor;
};

// The application of the test program, made on first use.
QApplication &MessagingApp();

// The demo server shared by the tests of the program.
TTestServer &ChatServer();

class TMessagingFixture : public ::testing::Test {
 protected:
  static constexpr int kMe = 3;    // sdjy
  static constexpr int kPeer = 2;  // hbsd, 张建国

  void SetUp() override;
  void TearDown() override;

  // Logs kMe in on the chat server and starts the friends window's session.
  void LogIn();
  // A session key for member Iid, as that member's data log-in makes one.
  static QString KeyFor(int Iid);
  // Another member's client, logged in.
  std::unique_ptr<remote::TChatClient> Member(int Iid);
  // The friends list: one group and the given friends (id, name).
  void SetFriends(const std::vector<std::pair<QString, QString>> &Ifriends);
  // The next message record that reaches a raw member client.
  std::optional<remote::TChatRecord> NextMessage(remote::TChatClient &Iclient, int Ims = 5000);
  // Local store helpers.
  QVariant Scalar(const QString &Isql);
  int Count(const QString &Iwhere);
  // Types Itext into a control key by key, any script (the support
  // library's typing knows Latin keys only).
  static void Type(QWidget *Icontrol, const QString &Itext);
  // The text of a chat window's conversation.
  static QString Shown(TChatWindow *Iform);

  TFriendsWindow *Friends() const { return GFriendsWindow; }

  TTestHost FHost;
  TScriptedDialogs FDialogs;
  std::unique_ptr<TDialogsScope> FDialogsScope;
  int FSounds = 0;
};

}  // namespace vtl::test
