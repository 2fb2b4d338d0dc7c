#pragma once
// The local message store: CHATLOGS (one row per message sent or received
// by a user of this computer) and the recent contacts WL_LastChat.  Every
// value is bound; a failure throws ELocalDbError.
#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

namespace vtl {

class TLocalConnection;

// isRead of a CHATLOGS row.
enum TChatReadState { kChatUnread = 0, kChatShown = 1, kChatSent = 2 };

struct TChatLogRow {
  int TopicId = 0;
  int TopicType = 1;
  int IsRead = kChatUnread;
  QString TopicDateTime;
  QString SenderId;    // the other party
  QString SenderName;  // the other party's name
  QByteArray TopicBody;
};

// Rows of a conversation's history shown at most.
inline constexpr int kHistoryRows = 500;

class TChatLogs {
 public:
  explicit TChatLogs(TLocalConnection &IConn) : FConn(IConn) {}

  // The largest TopicId plus 1, or 1 for an empty table.
  int NextTopicId();
  // Appends a row owned by IuserId (logged in as IloginName); returns its key.
  int Append(const QString &IuserId, const QString &IloginName, const TChatLogRow &Irow);
  std::optional<TChatLogRow> Row(const QString &IuserId, int ItopicId);
  void MarkRead(const QString &IuserId, int ItopicId);
  // Keys, kinds and senders of the owner's unread rows, in table order.
  std::vector<TChatLogRow> Unread(const QString &IuserId);
  // Up to Ilimit rows of the conversation with IotherId, in table order.
  std::vector<TChatLogRow> History(const QString &IuserId, const QString &IotherId, int Ilimit = kHistoryRows);

  // Sets Chattime of the owner's row for IfriendId to now, or adds the row.
  void TouchLastChat(int IuserId, const QString &IfriendId, const QString &IfriendName);
  // imIndex 1 for the friends in Ionline, 0 for the others; true when a row changed.
  bool SetOnlineMarks(int IuserId, const QStringList &Ionline);
  // imIndex of one friend's row; true when a row changed.
  bool SetOnlineMark(int IuserId, const QString &IfriendId, bool Ionline);

 private:
  TLocalConnection &FConn;
};

}  // namespace vtl
