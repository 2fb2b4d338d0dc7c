#include "client/ChatSession.h"

#include <QElapsedTimer>
#include <QTimer>

#include "client/ChatFields.h"
#include "local/DataModule.h"
#include "local/LocalConnection.h"
#include "platform/core/Guard.h"
#include "platform/core/LogCaught.h"
#include "protocol/ChatRecords.h"
#include "remote/ChatClient.h"
#include "remote/ChatRecord.h"
#include "session/SessionState.h"

namespace vtl::client {

namespace {

// The fall-back tick of the loop; records normally wake it on arrival.
constexpr int kTickMs = 10;
// A wake-up handles records for at most this long before it lets the
// event loop run again.
constexpr int kDrainBudgetMs = 8;

// Sets a flag for the length of a scope.
class TBusy {
 public:
  explicit TBusy(bool &Iflag) : FFlag(Iflag) { FFlag = true; }
  ~TBusy() { FFlag = false; }

 private:
  bool &FFlag;
};

remote::TChatClient *LiveClient() {
  remote::TChatClient *c = remote::GChatClient.get();
  return c && c->IsConning() && c->SessionUp() ? c : nullptr;
}

}  // namespace

TChatSession::TChatSession(QObject *Iparent) : QObject(Iparent) {
  FReceiveTimer = new QTimer(this);
  FReceiveTimer->setObjectName(QStringLiteral("tmr_rcv"));
  FReceiveTimer->setInterval(kTickMs);
  connect(FReceiveTimer, &QTimer::timeout, this, [this] { Guard([this] { Tick(); }); });
}

TChatSession::~TChatSession() {
  if (FWatched && FWatched == remote::GChatClient.get()) FWatched->SetArrivalWatch({});
}

QString TChatSession::OwnId() const { return QString::number(GUserID); }

TChatLogs TChatSession::Logs() const { return TChatLogs(GDataModule->conn); }

// ---- the receive loop ---------------------------------------------------------

void TChatSession::Start() {
  if (!GChatSvrConned) return Stop();
  FReceiveTimer->start();
  WatchClient();
  try {
    for (const TChatLogRow &r : Logs().Unread(OwnId())) QueuePending({r.TopicId, r.TopicType, r.SenderId, r.SenderId});
  } catch (...) {
    LogCaught("chat session: unread messages");
  }
}

void TChatSession::Stop() { FReceiveTimer->stop(); }

bool TChatSession::Reading() const { return FReceiveTimer->isActive(); }

void TChatSession::Tick() {
  remote::TChatClient *c = LiveClient();
  emit LinkChanged(c != nullptr);
  if (!c) {
    GGetMsg = 1;
    FWasUp = false;
    return;
  }
  if (!FWasUp) {
    // Back after a drop: the online list and the messages kept meanwhile
    // are asked for again.
    FWasUp = true;
    emit LinkBack();
  }
  WatchClient();
  ReceiveOne();
}

void TChatSession::WatchClient() {
  remote::TChatClient *c = remote::GChatClient.get();
  if (!c || c == FWatched) return;
  FWatched = c;
  c->SetArrivalWatch([this] { ArrivalWake(); });
}

void TChatSession::ArrivalWake() {
  // Runs on the client's watch thread: one queued call at a time.
  if (FWakePosted.exchange(true)) return;
  QMetaObject::invokeMethod(
      this,
      [this] {
        FWakePosted = false;
        Guard([this] { Drain(); });
      },
      Qt::QueuedConnection);
}

void TChatSession::Drain() {
  if (!Reading()) return;
  remote::TChatClient *c = LiveClient();
  if (!c) return;
  // The records waiting now are stored in one transaction: one write to
  // the disk for the lot, then they are shown.
  std::optional<TLocalTransaction> tx;
  try {
    if (GDataModule && GDataModule->conn.Connected()) tx.emplace(GDataModule->conn);
  } catch (...) {
    LogCaught("chat session: starting a transaction");
  }
  FBatch.clear();
  FInBatch = tx.has_value();
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < kDrainBudgetMs && ReceiveOne()) {
  }
  FInBatch = false;
  // Open chat windows show their messages before the disk write: the
  // write takes tens of milliseconds, and the rows are in the transaction.
  if (!Shown.Empty) emit ShowNow();
  if (tx) {
    try {
      tx->Commit();
    } catch (...) {
      // Nothing of the batch is on disk: its pending messages are shown
      // from memory.
      LogCaught("chat session: storing received messages");
      for (const TChatLogRow &r : FBatch)
        if (r.IsRead == kChatUnread) FUnstored.insert(r.TopicId, r);
      emit Notice(QStringLiteral("消息未能保存到本地数据库，仍然显示"));
    }
  }
  FBatch.clear();
  // More waiting: go on after the events that queued up meanwhile.
  if (Reading() && c == remote::GChatClient.get() && c->ReceiveLength() > 4) ArrivalWake();
}

bool TChatSession::ReceiveOne() {
  if (FReceiving) return false;
  remote::TChatClient *c = remote::GChatClient.get();
  if (!c || c->ReceiveLength() <= 4) return false;
  TBusy guard(FReceiving);
  std::optional<remote::TChatRecord> rec = remote::ReadChatRecord(*c);
  if (!rec) return false;
  ++FRecordsHandled;
  HandleRecord(*rec);
  return true;
}

void TChatSession::HandleRecord(const chatwire::TChatRecord &Irecord) {
  using K = chatwire::EChatRecordKind;
  switch (Irecord.Kind) {
    case K::OnlineList:
      return HandleOnlineList(Irecord.Text);
    case K::Message:
      return HandleMessage(Irecord.Text);
    case K::FileAnswer:
      emit FileAnswer(Irecord);
      return;
    case K::Presence:
      return HandlePresence(Irecord.State, Irecord.Text);
    case K::OnlineCount:
      emit OnlineCount(Irecord.Count);
      return;
    case K::Unknown:
      emit DebugNote(QStringLiteral("异常数据，客户端解析数据包是发现不认识的数据头"));
      return;
    case K::Malformed:
      emit Notice(QStringLiteral("聊天服务器的数据长度不对，连接已断开"));
      return;
  }
}

void TChatSession::HandleOnlineList(const QString &Itext) {
  const QStringList ids = Itext.trimmed().split(u',', Qt::SkipEmptyParts);
  OnlineIds = QSet<QString>(ids.begin(), ids.end());
  OnlineFriendsName.clear();
  NoFriendsName.clear();
  if (GDataModule && GDataModule->CDS_Friends.Active()) {
    const TDataSet &f = GDataModule->CDS_Friends;
    const int idCol = f.FieldIndex(QStringLiteral("FriendsUserId"));
    const int nameCol = f.FieldIndex(QStringLiteral("FriendsName"));
    if (idCol >= 0 && nameCol >= 0) {
      for (int r = 0; r < f.RecordCount(); ++r) {
        const QString id = f.CellValue(r, idCol).toString().trimmed();
        const QString name = f.CellValue(r, nameCol).toString();
        if (id.isEmpty())
          NoFriendsName += u',' + name;
        else if (OnlineIds.contains(id))
          OnlineFriendsName += u',' + name;
      }
    }
  }
  emit OnlineListChanged(ids);
  try {
    if (Logs().SetOnlineMarks(GUserID, ids)) emit RecentChanged();
  } catch (...) {
    LogCaught("chat session: online marks");
  }
}

void TChatSession::HandlePresence(int Istate, const QString &IuserId) {
  const QString id = IuserId.trimmed();
  if (Istate == 1) {
    emit Notice(QStringLiteral("有新用户上线"));
  } else if (Istate == 2) {
    emit Notice(QStringLiteral("有用户离线"));
  } else {
    emit LoggedInElsewhere();
    return;
  }
  const bool on = Istate == 1;
  if (on)
    OnlineIds.insert(id);
  else
    OnlineIds.remove(id);
  // The names are rebuilt from the ids: a name inside another is no match.
  OnlineFriendsName.clear();
  if (GDataModule && GDataModule->CDS_Friends.Active())
    for (const QString &i : std::as_const(OnlineIds))
      if (IsFriend(i)) OnlineFriendsName += u',' + FriendName(i, i);
  emit PresenceChanged(id, on);
  try {
    if (Logs().SetOnlineMark(GUserID, id, on)) emit RecentChanged();
  } catch (...) {
    LogCaught("chat session: presence mark");
  }
}

void TChatSession::HandleMessage(const QString &Itext) {
  if (Itext.isEmpty()) return;
  const TChatFields f = ParseChatFields(Itext);
  if (f.SenderId == OwnId()) return;
  emit Notice(QStringLiteral("%1对你说%2").arg(f.SenderId, f.Content));
  if (f.SenderId == QStringView(kServerId)) {
    TNotKept answer;
    if (ParseNotKept(f, answer)) {
      emit NotKept(answer.RecipientId, answer.Reason);
      return;
    }
    if (f.Content == u"logout") {
      if (GLoggingIn) return;
      Stop();
      // The session is over: a reconnect would log in again and order the
      // newer session out in turn.
      if (remote::TChatClient *c = remote::GChatClient.get()) c->DisConn();
      emit LogoutOrdered();
      return;
    }
  }
  if (f.Content == u"logout") return;
  if (f.FieldCount < 3) {
    emit Notice(QStringLiteral("收到的消息不完整，已忽略：") + Itext);
    return;
  }
  Receive(f.SenderId, FriendName(f.SenderId, QStringLiteral("陌生人")), f.Content, f.DateTime);
}

// ---- storing and queueing -------------------------------------------------------

void TChatSession::Receive(const QString &IsenderId, const QString &IsenderName, const QString &Itext,
                           const QString &Idatetime) {
  if (IsenderName.isEmpty() || IsenderId.isEmpty() || Itext.isEmpty()) return;
  TChatLogRow row;
  row.TopicType = 1;
  row.IsRead = kChatUnread;
  row.TopicDateTime = Idatetime.isEmpty() ? ChatNow() : Idatetime;
  row.SenderId = IsenderId;
  row.SenderName = IsenderName;
  row.TopicBody = EncodeBody ? EncodeBody(Itext) : Itext.toUtf8();
  // A message for an open chat window is stored as shown: it is shown on
  // this turn of the event loop, and one write covers both.
  const bool open = IsChatOpen && IsChatOpen(IsenderId);
  if (open) row.IsRead = kChatShown;
  int key = 0;
  try {
    TChatLogs logs = Logs();
    key = logs.Append(OwnId(), GUserName, row);
    if (open) logs.TouchLastChat(GUserID, IsenderId, IsenderName.trimmed());
    row.TopicId = key;
    if (FInBatch) FBatch.push_back(row);
  } catch (...) {
    // The server has deleted its copy: the message is shown from memory.
    LogCaught("chat session: storing a received message");
    emit Notice(QStringLiteral("消息未能保存到本地数据库，仍然显示：") + IsenderId);
    key = FNextUnstored--;
    row.TopicId = key;
    FUnstored.insert(key, row);
  }
  if (open)
    QueueForOpenChat({key, 1, IsenderId, IsenderId});
  else
    QueuePending({key, 1, IsenderId, IsenderId});
}

void TChatSession::QueuePending(const TMessageRecord &Irecord) {
  if (!Pending.Push(Irecord) && Irecord.TopicId < -1)
    emit Notice(QStringLiteral("消息队列已满，未保存的消息丢失：") + Irecord.TopicFrom);
  emit MessagePending();
}

void TChatSession::QueueForOpenChat(const TMessageRecord &Irecord) {
  if (!Shown.Push(Irecord) && Irecord.TopicId < -1)
    emit Notice(QStringLiteral("消息队列已满，未保存的消息丢失：") + Irecord.TopicFrom);
  emit MessageForOpenChat();
}

std::optional<TChatLogRow> TChatSession::LoadRow(int ItopicId) {
  auto it = FUnstored.constFind(ItopicId);
  if (it != FUnstored.cend()) return *it;
  if (ItopicId < -1) return std::nullopt;
  try {
    return Logs().Row(OwnId(), ItopicId);
  } catch (...) {
    LogCaught("chat session: reading a message");
    return std::nullopt;
  }
}

bool TChatSession::MarkShown(int ItopicId, const QString &IotherId, const QString &Iname) {
  if (FUnstored.remove(ItopicId) > 0) return false;
  try {
    TChatLogs logs = Logs();
    logs.MarkRead(OwnId(), ItopicId);
    logs.TouchLastChat(GUserID, IotherId, Iname);
    return true;
  } catch (...) {
    LogCaught("chat session: marking a message read");
    return false;
  }
}

// ---- friends ------------------------------------------------------------------------

QString TChatSession::FriendName(const QString &IuserId, const QString &Idefault) const {
  if (!GDataModule || !GDataModule->CDS_Friends.Active()) return Idefault;
  const TDataSet &f = GDataModule->CDS_Friends;
  const int idCol = f.FieldIndex(QStringLiteral("FriendsUserId"));
  const int nameCol = f.FieldIndex(QStringLiteral("FriendsName"));
  if (idCol < 0 || nameCol < 0) return Idefault;
  for (int r = 0; r < f.RecordCount(); ++r)
    if (f.CellValue(r, idCol).toString().trimmed() == IuserId) return f.CellValue(r, nameCol).toString();
  return Idefault;
}

bool TChatSession::IsFriend(const QString &IuserId) const {
  static const QString none = QStringLiteral("\x01");
  return FriendName(IuserId, none) != none;
}

}  // namespace vtl::client
