#pragma once
// The friends window "在线聊天": the view of the member's chat session
// (client/ChatSession.h, which reads, stores and queues the messages).  It
// shows the queued messages in chat windows or through the notification
// area, keeps the registry of open chat windows and the recent contacts, and
// slides to the screen edge.  The friends tree, groups and member search
// live on its first and third tabs.
#include <QImage>
#include <QModelIndex>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "client/ChatSession.h"
#include "client/PagedReader.h"
#include "messaging/MsgSound.h"
#include "platform/core/Paging.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/ui/BaseWindow.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QTabWidget;
class QTableView;
class QTimer;
class QToolButton;
class QPushButton;
class QTreeView;

namespace vtl {

class TBackgroundWorker;
namespace ui {
class TTrayIcon;
class TDataSetTableModel;
class TDataSetTreeModel;
}  // namespace ui

class TChatWindow;

struct TChatWindowRecord {
  QString TargetUserId;
  TChatWindow *ChatForm = nullptr;
};

class TFriendsWindow : public TBaseWindow {
  Q_OBJECT

 public:
  explicit TFriendsWindow(QWidget *Iparent = nullptr);
  ~TFriendsWindow() override;

  // The chat session this window shows.
  client::TChatSession &Session() { return FSession; }

  // Shows one pending message; false when a friend request ended the run.
  bool ShowFirstMessages();
  // End of a friends-list load: starts the receive loop and queues the
  // messages still unread in CHATLOGS.
  void UpdateLoginState();

  TChatWindow *GetChatForm(const QString &ITargetUserId) const;
  void AddChatWindow(TChatWindow *IChatWindow, const QString &ITargetUserId);
  void RemoveChatWindow(const QString &ITargetUserId);
  // Opens (or brings to the front) the chat window with a member, as the
  // recent contacts, the friends tree and the listing detail window do.
  TChatWindow *OpenChatWith(const QString &IuserId, const QString &IuserName);

  void HideMainForm();
  void ShowMainForm();
  void AddShow(const QString &Itext);

  // The log-in's chat session is read from now on.
  void StartChatSession();
  // The friend's display name, or Idefault when the id is no friend.
  QString FriendName(const QString &IuserId, const QString &Idefault) const {
    return FSession.FriendName(IuserId, Idefault);
  }
  bool IsFriend(const QString &IuserId) const { return FSession.IsFriend(IuserId); }
  // Where the n-th chat window opens: the desktop centre, 20 pixels right
  // and 30 down per chat window already open.
  QPoint ChatWindowPlace(const QSize &Isize) const;
  void TrayDblClick();
  void ShowHideMainClick();
  // Reads the recent contacts of the member again.
  void ReopenLastChat();

  // ---- friends list, groups, member search, own picture -------------------
  // Starts the background read of the friends list (FReceiveWorker); its end
  // seeds the default groups for a member without any and calls
  // UpdateLoginState.
  void readFriends();
  bool ReadingFriends() const;
  // The first two board levels of the local catalogue as the member's groups,
  // with the boards' keys; false when there was nothing to seed.
  bool SeedDefaultGroups();
  void AddGroup(bool IsubGroup);  // 自加大版块 / 自加小版块
  void DeleteGroup();             // 删除版块
  // The node a click chose: the menu captions follow it.
  void FriendsTreeClick(const QModelIndex &Iindex);
  void FriendsTreeDblClick(const QModelIndex &Iindex);
  // Image of a tree node: 0/1 group closed/open, 2 online, 3 offline, -1 none.
  int NodeImage(const QModelIndex &Iindex) const;
  void SearchClick();  // 搜索
  // The paged member search: a count, then the page; read in the background.
  void readUserInfoList();
  void ShowPageData();
  void PageClick(TPageMove Iwhich);
  // The search's page shown, its counts and its reads.
  client::TPagedReader &Paging() const { return *FPages; }
  void butAddFriendsClick();
  void ResultDblClick();
  void UpdatePicClick();  // 更新头像
  void ClearPicClick();   // 清除头像
  // The member's own picture (the log-in's) in FPicture; the default when none.
  void ShowOwnPicture(const QImage &Ipicture);
  // The tab pictures and the groups button follow the tab shown.
  void TabChanged(int Iindex);

  QString WhereStr;

  std::vector<TChatWindowRecord> ChatForms;
  int ChatFormCount = 0;
  bool s_WithSound = true;

  QTimer *tmr_getlst = nullptr;
  QTimer *MsgTimer = nullptr;
  QTimer *ShowTimer = nullptr;
  QTimer *FreeTimer = nullptr;
  QTimer *MoveTimer = nullptr;

  QLabel *labOnline = nullptr;
  QLabel *LabMeName = nullptr;
  QLabel *FPicture = nullptr;
  QWidget *FPagingBar = nullptr;
  QToolButton *butFriends = nullptr;
  QToolButton *butLianXiRen = nullptr;
  QToolButton *butFind = nullptr;
  QTabWidget *pgQQ = nullptr;
  QTreeView *FFriendsTree = nullptr;
  QTableView *FRecentGrid = nullptr;
  QWidget *FBottomBar = nullptr;
  QPushButton *FHide = nullptr;
  QPushButton *butNewMsg = nullptr;  // waiting messages, without a notification area
  QListWidget *FOnlineIds = nullptr;
  QPlainTextEdit *mmo_show = nullptr;
  ui::TTrayIcon *TrayIcon = nullptr;
  QMenu *FTrayMenu = nullptr;
  QAction *FShowHideMain = nullptr;
  QAction *FQuitChat = nullptr;
  TMsgSound MsgSound;
  TBackgroundWorker *FReceiveWorker = nullptr;
  ui::TDataSetTreeModel *FFriendsModel = nullptr;
  client::TPagedReader *FPages = nullptr;
  QPushButton *butAddBanKuai = nullptr;
  QMenu *FGroupMenu = nullptr;
  QAction *FAddGroup = nullptr;     // 自加大版块
  QAction *FAddSubgroup = nullptr;  // 自加小版块 / 添加子版块到[...]
  QAction *FDeleteGroup = nullptr;  // 删除版块 / 删除[...]
  QLineEdit *txtVipName = nullptr;
  QLineEdit *txtVipCorp = nullptr;
  QComboBox *comboxOnline = nullptr;
  QPushButton *butSearch = nullptr;
  QPushButton *FFirstPage = nullptr;
  QPushButton *FPreviousPage = nullptr;
  QPushButton *FNextPage = nullptr;
  QPushButton *FLastPage = nullptr;
  QPushButton *butAddFriends = nullptr;
  QLabel *labPage = nullptr;
  QTableView *FSearchGrid = nullptr;
  QMenu *FPictureMenu = nullptr;  // 更新头像 / 清除头像

  // Tray icon animation: running, and the icon shown (0 when still).
  bool TrayAnimating() const;
  int TrayIconIndex() const { return FIconIndex; }
  // The message sound's stand-in for tests: called instead of the sound.
  std::function<void()> OnSound;

 signals:
  // A message text was added to a chat window (after the paint request).
  void MessageShown(const QString &IfromId, const QString &Itext);
  // The friends list was read (or read again): the session may start.
  void FriendsListLoaded();
  // The member asked for a chat with a friend of the tree.
  void ChatAsked(const QString &IuserId, const QString &IuserName);

 protected:
  void FormShow() override;
  void closeEvent(QCloseEvent *Ievent) override;
  void moveEvent(QMoveEvent *Ievent) override;
  bool eventFilter(QObject *Iwatched, QEvent *Ievent) override;

 private:
  void BuildControls();
  void BuildFriendsTab(QWidget *Itab);
  void BuildFindTab(QWidget *Itab);
  void BuildGroupsMenu(QWidget *Ipanel);
  void BuildPictureMenu();
  void WireFriendsReader();
  void FriendsLoaded();
  // The friends list's row of the tree node, -1 when none.
  int RowOf(const QModelIndex &Iindex) const;
  QString FriendsValue(int Irow, const char *Ifield) const;
  void SetPageButtons(bool Ivisible);
  void WireSearchReader();
  void BuildTray();
  void ConnectTimers();
  void WireSession();
  void ShowOnlineList(const QStringList &Iids);
  void ShowElsewhereLogin();
  void HandleNotKept(const QString &IrecipientId, const QString &Ireason);
  void MsgTimerTimer();
  // Ipaint: paint each window at once (before a pending disk write).
  void ShowTimerTimer(bool Ipaint);
  void FreeTimerTimer();
  void MoveTimerTimer();
  void tmr_getlstTimer();
  void SetOnline(bool Ion);
  void MarkShown(int ITopicId, const QString &IotherId, const QString &Iname);
  void AppendToChat(TChatWindow *Iform, const QString &Iheading, const QString &Itext);
  void StartTrayAnimation();
  void StopTrayAnimation();
  void SlideTo(int Itarget, bool Iright);

 public:
  TChatLogs Logs() const { return FSession.Logs(); }
  QString OwnId() const { return FSession.OwnId(); }

 private:
  QTimer *FTrayAnim = nullptr;
  int FIconIndex = 0;
  client::TChatSession FSession;
  bool FSliding = false;
  ui::TDataSetTableModel *FLastChatModel = nullptr;
  ui::TDataSetTableModel *FUserListModel = nullptr;
  TClientDataSet FFriendsTemp;  // the worker's copy, handed over to CDS_Friends
  // The members the search found (a page of them), and the member's picture.
  TClientDataSet FFound;
  TDataSource FFoundSource;
  TClientDataSet FPictureRow;
  bool FReadFriendsAgain = false;
  QPixmap FDefaultPicture;
  int FSeededFor = 0;          // member whose default groups were sent
  bool FGetlstWaited = false;  // the online-list request waited for a load
};

// The picture of a member online or offline, as the friends tree and the
// recent contacts show it.
QPixmap PresencePicture(bool Ionline);

// The one friends window, created on first use.
extern TFriendsWindow *GFriendsWindow;
TFriendsWindow *CreateFriendsWindow();

}  // namespace vtl
