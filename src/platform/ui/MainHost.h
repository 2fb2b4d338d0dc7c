#pragma once
// What the windows of the board, messaging and administration folders may
// ask of the main window.  The shell implements it and installs it when the
// main window is created; a window never includes the shell.
//
// The named window hooks let one folder's window open another folder's
// window without linking it: the folder that owns the window fills its hook
// at start-up, and a hook nobody filled yet does nothing.
#include <QByteArray>
#include <QString>
#include <functional>

class QMenu;
class QWidget;

namespace vtl {

// The two host pages of the main window that windows dock on.
enum class THostPage {
  SubInfo,  // tabSubInfo, beside the listing board
  SubMain,  // tabSubMain, the whole client area
};

// Which face of the member list a toolbar or menu item asks for.
enum class TMemberListFace {
  Administration,  // 会员管理, on tabSubInfo
  Directory,       // 企业库, on tabSubInfo
  Statistics,      // 会员在线统计, on tabSubMain
};

// What the publishing window is filled with when a listing is published
// again from its detail window.
struct TPublishPrefill {
  int Foruminfo1 = 0, Foruminfo2 = 0, Foruminfo3 = 0;
  QString DepartureName, DestinationName, Info, ReceiverUserName;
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

  // Windows the toolbar, the settings menu and the log-in open.  Each folder
  // fills its own in its Install...Hooks function; the shell only calls them.
  // board
  std::function<void()> ShowPublish;                        // 发布信息
  std::function<void()> ShowBoardMaintenance;               // 版块管理
  std::function<void(int IaddrType)> ShowPlaceMaintenance;  // 出发地管理 (0), 目的地管理 (1)
  std::function<void()> ShowHelp;                           // 帮助
  std::function<void(QMenu *Imenu)> FillFavouritesMenu;     // 我的收藏's drop-down
  // messaging
  std::function<QWidget *()> FriendsWindow;  // 好友: the friends window, created on first use
  std::function<void()> StartChatSession;    // the log-in's chat session, read from then on
  // administration
  std::function<void(TMemberListFace Iface)> ShowMemberList;  // 会员管理, 企业库, 会员在线统计
  std::function<void()> RefreshStatistics;                    // a click on the statistics panel
  std::function<void()> ShowMemberTypes;                      // 会员类型
  std::function<void()> ShowPasswordChange;                   // 修改密码
  std::function<void()> ShowOwnProfile;                       // 修改用户资料
  std::function<void()> ShowRegistration;                     // the log-in window's registration
  std::function<void()> ShowReceivedDeals;                    // 我的成交
  std::function<void()> ShowAdverts;                          // 广告管理
  std::function<void()> ShowUpgrade;                          // 自动升级客户端
  std::function<void()> ShowFontColours;                      // 字体/颜色
  // board: the publishing window filled from a listing (重新发布)
  std::function<void(const TPublishPrefill &Iprefill)> ShowPublishAgain;
  std::function<void()> ReadOwnListings;  // after a publish: 我的发布 read again while its list shows (shell)
  std::function<void()> ChatLogout;       // shell: the forced log-out the chat server orders (LabLogNameDblClick)
  std::function<void(int Icount)> ShowOnlineCount;  // shell: totalUsers reads its caption + ", 在线人数:" + count
  std::function<void(const QString &Ititle, const QString &Itext)> MainBalloon;  // shell: the main window's balloon
  std::function<void()> ShowTotalUsers;  // the shell shows GInfoNum, GInfoOldNum, GRegNum in totalUsers
  std::function<void(const QString &Ipassword)> PasswordChanged;  // the shell keeps a changed log-in password
  std::function<void()> PlayMsgSound;  // shell: the message sound (MsgSound), for the saved routes' alerts
  std::function<bool(const QString &, int, int, int, QByteArray &)> CompressPicture;  // shell: CompressMainFun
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
