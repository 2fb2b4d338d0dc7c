#pragma once
// The friends window "在线聊天": the hub of instant messaging.  It reads the
// chat server's pushed records from the messaging client, stores every
// message in CHATLOGS before it is shown, queues it (pending messages for
// the notification area, shown messages for open chat windows), keeps the
// registry of open chat windows and the recent contacts, and slides to the
// screen edge.  The friends tree, groups and member search live on its
// first and third tabs.
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QString>
#include <atomic>
#include <functional>
#include <optional>
#include <vector>

#include "messaging/ChatLogs.h"
#include "messaging/MsgQueue.h"
#include "messaging/MsgSound.h"
#include "platform/ui/FrmPub.h"

class QAction;
class QLabel;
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

namespace remote {
struct TChatRecord;
class TfileClient;
}  // namespace remote
namespace ui {
class TTrayIcon;
class TDataSetTableModel;
}  // namespace ui

class TChatForm;

struct TChatFormRecord {
  QString TargetUserId;
  TChatForm *ChatForm = nullptr;
};

class TFrmFriends : public TFrmPub {
  Q_OBJECT

 public:
  explicit TFrmFriends(QWidget *Iparent = nullptr);
  ~TFrmFriends() override;

  void PushMessage(int ITopicId, int ITopicType, const QString &ITopicFrom, const QString &ISenderId);
  void PopMessage(int &ITopicId, int &ITopicType, QString &ITopicFrom, QString &ISenderId);
  void PushShownMessage(int ITopicId, int ITopicType, const QString &ITopicFrom, const QString &ISenderId);
  void PopShownMessage(int &ITopicId, int &ITopicType, QString &ITopicFrom, QString &ISenderId);

  void ReceiverOneUserMessage(const QString &SenderId, const QString &SenderName, const QString &SenderText,
                              const QString &IDatetime);
  // Shows one pending message; false when a friend request ended the run.
  bool ShowFirstMessages();
  // End of a friends-list load: starts the receive loop and queues the
  // messages still unread in CHATLOGS.
  void UpdateLoginState();

  TChatForm *GetChatForm(const QString &ITargetUserId) const;
  void AddChatForm(TChatForm *IChatForm, const QString &ITargetUserId);
  void RemoveChatForm(const QString &ITargetUserId);
  // Opens (or brings to the front) the chat window with a member, as the
  // recent contacts, the friends tree and the listing detail window do.
  TChatForm *OpenChatWith(const QString &IuserId, const QString &IuserName);

  void HideMainForm();
  void ShowMainForm();
  void AddShow(const QString &Itext);

  // The log-in's chat session is read from now on.
  void StartChatSession();
  // One step of the receive loop: at most one record, as a tick of tmr_rcv.
  void tmr_rcvTimer();
  // The friend's display name, or Idefault when the id is no friend.
  QString FriendName(const QString &IuserId, const QString &Idefault) const;
  bool IsFriend(const QString &IuserId) const;
  // Where the n-th chat window opens: the desktop centre, 20 pixels right
  // and 30 down per chat window already open.
  QPoint ChatFormPlace(const QSize &Isize) const;
  void TrayDblClick();
  void MenuItem1Click();
  // Reads the recent contacts of the member again.
  void ReopenLastChat();

  TMsgQueue MsgQueue;
  TMsgQueue sMsgQueue;
  std::vector<TChatFormRecord> ChatForms;
  int ChatFormCount = 0;
  QString OnlineFriendsName;
  // Ids of the members the server reported online, compared whole.
  QSet<QString> OnlineIds;
  QString NoFriendsName;
  bool s_WithSound = true;

  QTimer *tmr_rcv = nullptr;
  QTimer *tmr_getlst = nullptr;
  QTimer *MsgTimer = nullptr;
  QTimer *ShowTimer = nullptr;
  QTimer *FreeTimer = nullptr;
  QTimer *MoveTimer = nullptr;

  QLabel *labOnline = nullptr;
  QLabel *LabMeName = nullptr;
  QLabel *Image1 = nullptr;
  QWidget *RzPanel7 = nullptr;
  QToolButton *butFriends = nullptr;
  QToolButton *butLianXiRen = nullptr;
  QToolButton *butFind = nullptr;
  QTabWidget *pgQQ = nullptr;
  QTreeView *TV = nullptr;
  QTableView *cxGridLastChat = nullptr;
  QWidget *RzPanel2 = nullptr;
  QPushButton *RzBitBtn3 = nullptr;
  QListWidget *ListBox1 = nullptr;
  QPlainTextEdit *mmo_show = nullptr;
  ui::TTrayIcon *TrayIcon = nullptr;
  QMenu *PopupMenu2 = nullptr;
  QAction *MenuItem1 = nullptr;
  QAction *X1 = nullptr;
  TMsgSound MsgSound;

  // Tray icon animation: running, and the icon shown (0 when still).
  bool TrayAnimating() const;
  int TrayIconIndex() const { return FIconIndex; }
  // Received messages held in memory because CHATLOGS refused them, by
  // their (negative) queue key.
  int UnstoredCount() const { return int(FUnstored.size()); }
  // Records handled since creation (benchmarks and tests watch it).
  qint64 RecordsHandled() const { return FRecordsHandled; }
  // The message sound's stand-in for tests: called instead of the sound.
  std::function<void()> OnSound;

 signals:
  // A message text was added to a chat window (after the paint request).
  void MessageShown(const QString &IfromId, const QString &Itext);

 protected:
  void FormShow() override;
  void closeEvent(QCloseEvent *Ievent) override;
  void moveEvent(QMoveEvent *Ievent) override;
  bool eventFilter(QObject *Iwatched, QEvent *Ievent) override;

 private:
  void BuildControls();
  void BuildTray();
  void ConnectTimers();
  bool ReceiveOne();
  void HandleRecord(const remote::TChatRecord &Irecord);
  void HandleOnlineList(const QString &Itext);
  void HandleMessage(const QString &Itext);
  void HandlePresence(int Istate, const QString &IuserId);
  void HandleNotKept(const QString &IrecipientId, const QString &Ireason);
  void MsgTimerTimer();
  // Ipaint: paint each window at once (before a pending disk write).
  void ShowTimerTimer(bool Ipaint);
  void FreeTimerTimer();
  void MoveTimerTimer();
  void tmr_getlstTimer();
  void SetOnline(bool Ion);
  void ArrivalWake();
  void WatchClient();
  void Drain();
  std::optional<TChatLogRow> LoadRow(int ITopicId);
  void MarkShown(int ITopicId, const QString &IotherId, const QString &Iname);
  void AppendToChat(TChatForm *Iform, const QString &Iheading, const QString &Itext);
  void StartTrayAnimation();
  void StopTrayAnimation();
  void SlideTo(int Itarget, bool Iright);

 public:
  TChatLogs Logs() const;
  QString OwnId() const;

 private:
  QTimer *FTrayAnim = nullptr;
  int FIconIndex = 0;
  QHash<int, TChatLogRow> FUnstored;
  // Rows stored in the transaction of the records being drained.
  std::vector<TChatLogRow> FBatch;
  bool FInBatch = false;
  int FNextUnstored = -2;
  qint64 FRecordsHandled = 0;
  bool FWasUp = false;
  bool FSliding = false;
  remote::TfileClient *FWatched = nullptr;
  std::atomic<bool> FWakePosted{false};
  ui::TDataSetTableModel *FLastChatModel = nullptr;
};

// The one friends window, created on first use.
extern TFrmFriends *FrmFriends;
TFrmFriends *CreateFrmFriends();

}  // namespace vtl
