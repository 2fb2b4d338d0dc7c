#pragma once
// The member's chat session below the windows: it reads the chat server's
// pushed records from the chat client, stores every message in CHATLOGS
// before anything shows it, queues it (pending messages for the
// notification area, messages for chat windows that are open), and keeps
// the set of members online.  The friends window is a view of it: it
// listens to the signals below and asks the session for rows to show.
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <optional>
#include <vector>

#include "client/ChatLogs.h"
#include "client/MsgQueue.h"
#include "protocol/ChatRecords.h"

class QTimer;

namespace vtl {

namespace remote {
class TChatClient;
}

namespace client {

class TChatSession : public QObject {
  Q_OBJECT

 public:
  explicit TChatSession(QObject *Iparent = nullptr);
  ~TChatSession() override;

  // ---- what the windows set ------------------------------------------------
  // Whether a chat window with the member is open: its messages are stored
  // as shown and queued for that window.
  std::function<bool(const QString &IuserId)> IsChatOpen;
  // The stored form of a message text (CHATLOGS.TopicBody); plain UTF-8
  // when unset.
  std::function<QByteArray(const QString &Itext)> EncodeBody;

  // ---- the receive loop ------------------------------------------------------
  // Starts reading records, and queues the messages still unread in
  // CHATLOGS; without a chat connection of the log-in it stops instead.
  void Start();
  void Stop();
  bool Reading() const;
  // The log-in asks for the online list itself: no request on the first tick.
  void MarkLinkUp() { FWasUp = true; }
  // One step of the fall-back tick: the link's state, then at most one record.
  void Tick();
  // The records waiting now, stored in one transaction.
  void Drain();
  // The loop's fall-back timer (tmr_rcv).
  QTimer *ReceiveTimer() const { return FReceiveTimer; }

  // ---- messages ----------------------------------------------------------------
  // Stores a received message and queues it for its chat window or the
  // notification area.
  void Receive(const QString &IsenderId, const QString &IsenderName, const QString &Itext, const QString &Idatetime);
  void QueuePending(const TMessageRecord &Irecord);
  void QueueForOpenChat(const TMessageRecord &Irecord);
  // The stored row of a queued message (held in memory when CHATLOGS refused it).
  std::optional<TChatLogRow> LoadRow(int ItopicId);
  // Marks a message shown and its sender a recent contact; false when the
  // message was held in memory only.
  bool MarkShown(int ItopicId, const QString &IotherId, const QString &Iname);
  // Lets go of a message held in memory.
  void Forget(int ItopicId) { FUnstored.remove(ItopicId); }

  TMsgQueue Pending;  // not shown yet
  TMsgQueue Shown;    // for chat windows that are open

  // ---- members online ------------------------------------------------------------
  // Ids of the members the server reported online, compared whole.
  QSet<QString> OnlineIds;
  QString OnlineFriendsName;
  QString NoFriendsName;
  // The friend's display name, or Idefault when the id is no friend.
  QString FriendName(const QString &IuserId, const QString &Idefault) const;
  bool IsFriend(const QString &IuserId) const;

  TChatLogs Logs() const;
  QString OwnId() const;
  // Received messages held in memory because CHATLOGS refused them.
  int UnstoredCount() const { return int(FUnstored.size()); }
  // Records handled since creation (benchmarks and tests watch it).
  qint64 RecordsHandled() const { return FRecordsHandled; }

 signals:
  // The chat link's state, on every tick of the loop.
  void LinkChanged(bool Iup);
  // Back after a drop: the online list is to be asked for again.
  void LinkBack();
  // A line for the window's message log.
  void Notice(const QString &Itext);
  // A line for the debug console.
  void DebugNote(const QString &Itext);
  void OnlineListChanged(const QStringList &Iids);
  void PresenceChanged(const QString &IuserId, bool Ionline);
  // The recent contacts changed (online marks or a touched row).
  void RecentChanged();
  // The member's account logged in elsewhere.
  void LoggedInElsewhere();
  // The server ordered this session out; the loop has stopped.
  void LogoutOrdered();
  void NotKept(const QString &IrecipientId, const QString &Ireason);
  void FileAnswer(const vtl::chatwire::TChatRecord &Irecord);
  void OnlineCount(int Icount);
  // A message waits in Pending.
  void MessagePending();
  // A message waits in Shown.
  void MessageForOpenChat();
  // Messages for open chat windows are to be shown now, before the
  // records of a drain are written to the disk.
  void ShowNow();

 private:
  void WatchClient();
  void ArrivalWake();
  bool ReceiveOne();
  void HandleRecord(const chatwire::TChatRecord &Irecord);
  void HandleOnlineList(const QString &Itext);
  void HandleMessage(const QString &Itext);
  void HandlePresence(int Istate, const QString &IuserId);

  QTimer *FReceiveTimer = nullptr;
  QHash<int, TChatLogRow> FUnstored;
  // Rows stored in the transaction of the records being drained.
  std::vector<TChatLogRow> FBatch;
  bool FInBatch = false;
  bool FReceiving = false;
  int FNextUnstored = -2;
  qint64 FRecordsHandled = 0;
  bool FWasUp = false;
  remote::TChatClient *FWatched = nullptr;
  std::atomic<bool> FWakePosted{false};
};

}  // namespace client
}  // namespace vtl
