/*
 * Reads and writes the message rows and the recent contacts through one shared connection, with a
 * fresh statement for each query. Append gives a row its key, and Row and MarkRead later find it
 * by that key together with its owner. The contact methods judge by the connection's change count
 * whether their last update touched a row, so no other statement may run between the update and
 * that check.
 */
#include "client/ChatLogs.h"

#include <QStringList>

#include "client/ChatFields.h"
#include "local/LocalConnection.h"

namespace vtl {

namespace {

// Columns are read by position, so their order here must match kRowColumns; a column added there
// in the middle shifts the ones after it.
TChatLogRow ReadRow(const TLocalStatement &Is) {
  TChatLogRow r;
  r.TopicId = Is.Column(0).toInt();
  r.TopicType = Is.Column(1).toInt();
  r.IsRead = Is.Column(2).toInt();
  r.TopicDateTime = Is.Column(3).toString();
  r.SenderId = Is.Column(4).toString();
  r.SenderName = Is.Column(5).toString();
  r.TopicBody = Is.Column(6).toByteArray();
  return r;
}

const char *const kRowColumns =
    "SELECT TopicId, TopicType, isRead, TopicDateTime, SenderId, SenderName, TopicBody FROM CHATLOGS ";

}  // namespace

int TChatLogs::NextTopicId() {
  // There is no filter on UserId: the keys are shared by all users in the table, so a largest key
  // of 41 gives 42 whoever owns that row.
  TLocalStatement s(FConn, QStringLiteral("SELECT TopicId FROM CHATLOGS ORDER BY TopicId DESC LIMIT 1"));
  return s.Step() ? s.Column(0).toInt() + 1 : 1;
}

int TChatLogs::Append(const QString &IuserId, const QString &IloginName, const TChatLogRow &Irow) {
  const int key = NextTopicId();
  TLocalStatement s(FConn, QStringLiteral("INSERT INTO CHATLOGS(TopicId, UserId, TopicType, isRead, TopicDateTime,"
                                          " TopicFrom, SenderId, SenderName, TopicBody) VALUES(?,?,?,?,?,?,?,?,?)"));
  const QVariantList values{key,        IuserId,       Irow.TopicType,  Irow.IsRead,   Irow.TopicDateTime,
                            IloginName, Irow.SenderId, Irow.SenderName, Irow.TopicBody};
  // Parameters count from 1 and the list from 0. The list must keep the order of the columns named
  // in the INSERT.
  for (int i = 0; i < values.size(); ++i) s.Bind(i + 1, values[i]);
  s.Exec();
  return key;
}

std::optional<TChatLogRow> TChatLogs::Row(const QString &IuserId, int ItopicId) {
  TLocalStatement s(FConn, QString::fromLatin1(kRowColumns) + QStringLiteral("WHERE UserId = ? AND TopicId = ?"));
  s.Bind(1, IuserId);
  s.Bind(2, ItopicId);
  if (!s.Step()) return std::nullopt;
  return ReadRow(s);
}

void TChatLogs::MarkRead(const QString &IuserId, int ItopicId) {
  TLocalStatement s(FConn, QStringLiteral("UPDATE CHATLOGS SET isRead = 1 WHERE UserId = ? AND TopicId = ?"));
  s.Bind(1, IuserId);
  s.Bind(2, ItopicId);
  s.Exec();
}

// Fills only the key, kind and sender; the other fields keep their defaults, and Row gives the
// complete message. Sent rows carry isRead 2 and so do not appear.
std::vector<TChatLogRow> TChatLogs::Unread(const QString &IuserId) {
  TLocalStatement s(FConn, QStringLiteral("SELECT TopicId, TopicType, SenderId FROM CHATLOGS"
                                          " WHERE UserId = ? AND isRead = 0"));
  s.Bind(1, IuserId);
  std::vector<TChatLogRow> out;
  while (s.Step()) {
    TChatLogRow r;
    r.TopicId = s.Column(0).toInt();
    r.TopicType = s.Column(1).toInt();
    r.SenderId = s.Column(2).toString();
    out.push_back(std::move(r));
  }
  return out;
}

std::vector<TChatLogRow> TChatLogs::History(const QString &IuserId, const QString &IotherId, int Ilimit) {
  TLocalStatement s(FConn, QString::fromLatin1(kRowColumns) +
                               QStringLiteral("WHERE UserId = ? AND SenderId = ? ORDER BY rowid LIMIT ?"));
  s.Bind(1, IuserId);
  s.Bind(2, IotherId);
  s.Bind(3, Ilimit);
  std::vector<TChatLogRow> out;
  while (s.Step()) out.push_back(ReadRow(s));
  return out;
}

void TChatLogs::TouchLastChat(int IuserId, const QString &IfriendId, const QString &IfriendName) {
  TLocalStatement u(FConn,
                    QStringLiteral("UPDATE WL_LastChat SET Chattime = ? WHERE UserId = ? AND FriendsUserId = ?"));
  u.Bind(1, ChatNow());
  u.Bind(2, IuserId);
  u.Bind(3, IfriendId);
  u.Exec();
  // No row matched means this contact is new to the owner, and the INSERT below adds it. An
  // existing row keeps its stored name, since the UPDATE sets only the time.
  if (FConn.Changes() > 0) return;
  TLocalStatement i(FConn, QStringLiteral("INSERT INTO WL_LastChat(UserId, FriendsUserId, FriendsUserName, Chattime,"
                                          " imIndex) VALUES(?,?,?,?,0)"));
  i.Bind(1, IuserId);
  i.Bind(2, IfriendId);
  i.Bind(3, IfriendName);
  i.Bind(4, ChatNow());
  i.Exec();
}

bool TChatLogs::SetOnlineMarks(int IuserId, const QStringList &Ionline) {
  bool changed = false;
  // The ids are collected first, and the inner scope ends the SELECT before the updates change the
  // same table.
  std::vector<QString> ids;
  {
    TLocalStatement s(FConn, QStringLiteral("SELECT FriendsUserId FROM WL_LastChat WHERE UserId = ?"));
    s.Bind(1, IuserId);
    while (s.Step()) ids.push_back(s.Column(0).toString());
  }
  // The |= calls SetOnlineMark for every contact, where a short-circuiting || would stop updating
  // after the first change.
  for (const QString &id : ids) changed |= SetOnlineMark(IuserId, id, Ionline.contains(id));
  return changed;
}

bool TChatLogs::SetOnlineMark(int IuserId, const QString &IfriendId, bool Ionline) {
  // Rows that already hold the wanted mark are left out, so the change count tells of real changes
  // only. The NULL test is needed because a comparison with NULL is never true in SQL, and an
  // unset mark would otherwise stay unset.
  TLocalStatement s(FConn, QStringLiteral("UPDATE WL_LastChat SET imIndex = ? WHERE UserId = ? AND FriendsUserId = ?"
                                          " AND (imIndex IS NULL OR imIndex <> ?)"));
  s.Bind(1, Ionline ? 1 : 0);
  s.Bind(2, IuserId);
  s.Bind(3, IfriendId);
  s.Bind(4, Ionline ? 1 : 0);
  s.Exec();
  return FConn.Changes() > 0;
}

}  // namespace vtl
