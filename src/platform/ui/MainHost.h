#pragma once
// What the windows of the board, messaging and administration folders may
// ask of the main window.  The shell implements it and installs it when the
// main window is created; a window never includes the shell.
//
// The named window hooks let one folder's window open another folder's
// window without linking it: the folder that owns the window fills its hook
// at start-up, and a hook nobody filled yet does nothing.
#include <QString>
#include <functional>

class QWidget;

namespace vtl {

// The two host pages of the main window that windows dock on.
enum class THostPage {
  SubInfo,  // tabSubInfo, beside the listing board
  SubMain,  // tabSubMain, the whole client area
};

struct TWindowHooks {
  // A chat window with a member (messaging).
  std::function<void(const QString &IuserId, const QString &IuserName)> OpenChat;
  // The friend-request window for a member (messaging).
  std::function<void(const QString &IfriendsId)> OpenFriendRequest;
  // The deal-request window for a listing and its publisher (messaging).
  std::function<void(const QString &IinfoId, const QString &IpublisherUserId)> OpenDealRequest;
  // The detail window of one listing, read by its id (board).
  std::function<void(const QString &IinfoId)> ShowInfoById;
  // The read-only member card (administration).
  std::function<void(const QString &IuserId)> ShowMemberCard;
};

class TMainHost {
 public:
  virtual ~TMainHost() = default;

  // Reads the main listing board again with its current condition.
  virtual void ReadInfo() = 0;
  // Throws EAbort (after telling the user) when the data server is down.
  virtual void checkConned() = 0;
  // Docks a window borderless on a host page, filling it, and shows the page.
  virtual void DockWindow(QWidget *Iwindow, THostPage Ipage) = 0;

  TWindowHooks Hooks;
};

// The installed host; null until the main window exists.
TMainHost *MainHost();
void SetMainHost(TMainHost *Ihost);

}  // namespace vtl
