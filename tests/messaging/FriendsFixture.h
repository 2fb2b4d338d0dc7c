#pragma once
// The friends list, groups, member search and friend requests against a
// fresh VTLServer (data and chat) per test: the tests add members, groups
// and friends.  One member at a time is logged in, as on one computer; a
// flow between two members logs the first out and the second in, and the
// chat server keeps the messages of a member who is away.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QImage>
#include <QModelIndex>
#include <QString>
#include <QTemporaryDir>
#include <memory>

#include "messaging/FriendsWindow.h"
#include "platform/core/Dialogs.h"
#include "platform/ui/MainHost.h"
#include "support/Printers.h"
#include "support/TestServer.h"

class QTreeView;

namespace vtl::test {

class TFriendsHost : public TMainHost {
 public:
  void ReadInfo() override {}
  void checkConned() override {}
  void DockWindow(QWidget *, THostPage) override {}
  QString MemberCard;
};

// What the main window's picture compression was asked for.
struct TCompressCall {
  QString File;
  int Quality = 0, Width = 0, Height = 0;
};

// Clears Icontrol and types Itext key by key, any script.
void TypeText(QWidget *Icontrol, const QString &Itext);

class TFriendsFixture : public ::testing::Test {
 protected:
  static constexpr int kSdjy = 3;  // groups, and hbsd (2) and njcy (10) as friends
  static constexpr int kHbsd = 2;
  static constexpr int kSzpc = 8;  // no friends list at all
  static constexpr int kWhzy = 11;

  void SetUp() override;
  void TearDown() override;

  // Logs the member in on the chat server with the friends window, and waits
  // until the window has read the member's friends list.
  void LogInAs(int Iid);
  // A session key for member Iid, as that member's data log-in makes one.
  QString KeyFor(int Iid);
  // The member goes away: the window and the chat session end.
  void LogOut();
  bool WaitListIdle();
  // A value or a row count read on the server through the client.
  QVariant ServerValue(const QString &Isql);
  int ServerCount(const QString &Itable, const QString &Icondition);
  void Exec(const QString &Isql);
  // The friends tree's node showing Itext; invalid when none.
  QModelIndex Node(const QString &Itext) const;
  // Clicks the node as a user does; false when there is none.
  bool ClickNode(const QString &Itext);
  // Opens the groups menu with its button and clicks the item.
  bool ChooseGroupsMenu(QAction *Iitem);
  // Row of the search grid showing Itext in the member column.
  bool ClickResult(const QString &Iname);
  void DoubleClickTray();
  // Waits until the paged member search has read its count and page.
  bool SearchRead() const;

  TFriendsWindow *Friends() const { return GFriendsWindow; }

  QTemporaryDir FServerDir;
  std::unique_ptr<TTestServer> FServer;
  TFriendsHost FHost;
  TScriptedDialogs FDialogs;
  std::unique_ptr<TDialogsScope> FDialogsScope;
  // The main window's picture stream and own picture, as the shell keeps them.
  QByteArray FPictureStream;
  QImage FOwnJpeg;
  std::vector<TCompressCall> FCompressCalls;
};

}  // namespace vtl::test
