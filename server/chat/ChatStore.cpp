/*
 * Stores members' presence marks and undelivered messages in SQLite. Each call borrows a
 * connection from FDb, runs its statements and gives it back, with no state held between calls. A
 * message passes through Keep, which checks the recipient's quota and inserts a row, then Oldest,
 * which reads batches in id order and leaves them stored, then Forget, which deletes rows by id.
 * Calls with a wait time put a TBusyWaitScope on the connection first, so that a lock held
 * elsewhere makes them fail after that time.
 */
#include "chat/ChatStore.h"

#include <sqlite3.h>

#include <QString>

#include "chat/ChatRecords.h"
#include "db/AccessModeScope.h"
#include "db/ServerDb.h"
#include "proc/MemberLogIn.h"

// Every statement of the store is the chat server's own: each runs in server
// mode, under a TAccessModeScope.
namespace vtl::server::chat {

namespace {

QString NowString() { return QString::fromLatin1(NowText()); }

// Content is kept as the sender's ANSI bytes, so that a byte sequence the
// code page cannot decode still reaches the recipient unchanged.
void BindContent(sqlite3_stmt *Istmt, int Iidx, const QByteArray &Icontent) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so the array need not outlive
  // the statement.
  sqlite3_bind_blob64(Istmt, Iidx, Icontent.constData(), sqlite3_uint64(Icontent.size()), SQLITE_TRANSIENT);
}

// The blob is fetched before its size, the order SQLite advises. A NULL or zero-length value gives
// a null pointer with size 0, which becomes an empty array.
QByteArray ColumnBytes(sqlite3_stmt *Istmt, int Icol) {
  const void *p = sqlite3_column_blob(Istmt, Icol);
  return QByteArray(static_cast<const char *>(p), sqlite3_column_bytes(Istmt, Icol));
}

// A shorter wait for the write lock on a pooled connection, for the time of
// one call; the connection goes back to the pool with the usual wait.
class TBusyWaitScope {
 public:
  TBusyWaitScope(TDbConnection &Iconn, std::chrono::milliseconds Iwait) : FConn(Iconn) {
    // A wait of 0 removes the busy handler: a locked database then fails the statement at once.
    sqlite3_busy_timeout(FConn.Handle(), int(Iwait.count()));
  }
  // A scope must be declared after the connection it changes. Locals are destroyed in reverse
  // order, so the usual wait is back before the connection returns to the pool.
  ~TBusyWaitScope() { sqlite3_busy_timeout(FConn.Handle(), TDbConnection::kBusyTimeoutMs); }
  TBusyWaitScope(const TBusyWaitScope &) = delete;
  TBusyWaitScope &operator=(const TBusyWaitScope &) = delete;

 private:
  TDbConnection &FConn;
};

}  // namespace

void TChatStore::ResetPresence() {
  auto conn = FDb.Acquire();
  TAccessModeScope server(*conn, EAccessMode::Server);
  conn->Exec(QStringLiteral("UPDATE WL_UserInfo SET IsOnline = 0 WHERE IsOnline <> 0"));
}

bool TChatStore::MemberExists(int64_t Imember) {
  auto conn = FDb.Acquire();
  TAccessModeScope server(*conn, EAccessMode::Server);
  return conn->Scalar(QStringLiteral("SELECT 1 FROM WL_UserInfo WHERE UserId = ?"), {QVariant(qint64(Imember))})
      .isValid();
}

bool TChatStore::HoldsSessionKey(int64_t Imember, const QString &Idigest) {
  auto conn = FDb.Acquire();
  TAccessModeScope server(*conn, EAccessMode::Server);
  const qint64 now = NowSeconds();
  const QVariant holder = conn->Scalar(SessionKeySql(false), {QVariant(Idigest), QVariant(now)});
  // A key that is unknown, expired or held by another member is refused here, before its life is
  // extended.
  if (!holder.isValid() || holder.toLongLong() != Imember) return false;
  // The log-in runs on the chat loop, which never waits for a lock: a key
  // that cannot be extended now is extended at its next use.
  try {
    // Only the extension runs without waiting. If it fails, the error is dropped and the log-in
    // still succeeds, since the key was already found valid above.
    TBusyWaitScope noWait(*conn, std::chrono::milliseconds(0));
    conn->Exec(SessionKeyExtendSql(false), {QVariant(Idigest), QVariant(now + kSessionKeySeconds)});
  } catch (const ESqlError &) {
  }
  return true;
}

void TChatStore::RecordLogin(int64_t Imember, std::chrono::milliseconds IbusyWait) {
  auto conn = FDb.Acquire();
  TAccessModeScope server(*conn, EAccessMode::Server);
  TBusyWaitScope wait(*conn, IbusyWait);
  conn->Exec(QStringLiteral("UPDATE WL_UserInfo SET IsOnline = 1, LastLoginTime = ? WHERE UserId = ?"),
             {NowString(), QVariant(qint64(Imember))});
}

void TChatStore::RecordSessionEnd(int64_t Imember, double Ihours, bool IstillOnline,
                                  std::chrono::milliseconds IbusyWait) {
  auto conn = FDb.Acquire();
  TAccessModeScope server(*conn, EAccessMode::Server);
  TBusyWaitScope wait(*conn, IbusyWait);
  // LastOnlineTimes is replaced while onlineTimes accumulates: after a session of 1.5 hours, a
  // total of 10.5 becomes 12. COALESCE starts a NULL total at 0, because NULL plus a number would
  // stay NULL.
  conn->Exec(
      QStringLiteral("UPDATE WL_UserInfo SET IsOnline = ?, LastLogoutTime = ?, LastOnlineTimes = ?, "
                     "onlineTimes = COALESCE(onlineTimes, 0) + ? WHERE UserId = ?"),
      {QVariant(IstillOnline ? 1 : 0), NowString(), QVariant(Ihours), QVariant(Ihours), QVariant(qint64(Imember))});
}

bool TChatStore::Keep(const TKeptMessage &Imessage, std::chrono::milliseconds IbusyWait, int64_t ImaxMessages,
                      int64_t ImaxBytes) {
  auto conn = FDb.Acquire();
  TAccessModeScope server(*conn, EAccessMode::Server);
  TBusyWaitScope wait(*conn, IbusyWait);
  // Set only after the insert ran; the early return inside the lambda leaves it false, which tells
  // the caller that the quota refused the message.
  bool kept = false;
  InTransaction(*conn, [&] {
    // length() of a blob does not read the content.
    TStatement used = conn->Prepare(QStringLiteral(
        "SELECT count(*), coalesce(sum(length(Content)), 0) FROM WL_ChatMessage WHERE ToUserId = ? AND Delivered = 0"));
    sqlite3_bind_int64(used.get(), 1, Imessage.To);
    if (sqlite3_step(used.get()) != SQLITE_ROW) conn->Fail();
    const int64_t count = sqlite3_column_int64(used.get(), 0);
    const int64_t bytes = sqlite3_column_int64(used.get(), 1);
    // Reaching a limit exactly is allowed. With ImaxMessages 10000, a member with 9999 kept
    // messages gets one more, and one with 10000 is refused.
    if (count + 1 > ImaxMessages || bytes + Imessage.Content.size() > ImaxBytes) return;
    TStatement st = conn->Prepare(QStringLiteral(
        "INSERT OR IGNORE INTO WL_ChatMessage(MsgId, FromUserId, ToUserId, SendTime, Content, Delivered) "
        "VALUES (?, ?, ?, ?, ?, 0)"));
    const TKeptMessage &m = Imessage;
    // An id of 0 means not stored yet and is bound as NULL, which leaves the choice of id to the
    // table. A known id is written back as it was, and OR IGNORE leaves a row that already has it
    // untouched; that case still counts as kept.
    if (m.MsgId > 0)
      sqlite3_bind_int64(st.get(), 1, m.MsgId);
    else
      sqlite3_bind_null(st.get(), 1);
    sqlite3_bind_int64(st.get(), 2, m.From);
    sqlite3_bind_int64(st.get(), 3, m.To);
    sqlite3_bind_text64(st.get(), 4, m.Time.constData(), sqlite3_uint64(m.Time.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
    BindContent(st.get(), 5, m.Content);
    conn->Run(st.get());
    kept = true;
  });
  return kept;
}

// Reads only. To get the next batch the caller passes the last id it received as IafterId, because
// the same rows come back until Forget deletes them.
std::vector<TKeptMessage> TChatStore::Oldest(int64_t Imember, int64_t IafterId, int64_t IbyteBudget) {
  std::vector<TKeptMessage> out;
  auto conn = FDb.Acquire();
  TAccessModeScope server(*conn, EAccessMode::Server);
  TStatement st =
      conn->Prepare(QStringLiteral("SELECT MsgId, FromUserId, SendTime, Content FROM WL_ChatMessage "
                                   "WHERE ToUserId = ? AND Delivered = 0 AND MsgId > ? ORDER BY MsgId LIMIT 1000"));
  sqlite3_bind_int64(st.get(), 1, Imember);
  sqlite3_bind_int64(st.get(), 2, IafterId);
  int64_t bytes = 0;
  int rc;
  while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
    TKeptMessage m;
    m.MsgId = sqlite3_column_int64(st.get(), 0);
    m.From = sqlite3_column_int64(st.get(), 1);
    m.To = Imember;
    m.Time = ColumnBytes(st.get(), 2);
    m.Content = ColumnBytes(st.get(), 3);
    // The first message is taken whatever its size, so one larger than the budget cannot block the
    // queue. With a budget of 100 and contents of 60 and 50 bytes, the first is returned and the
    // second (110 in total) is left for the next call.
    if (!out.empty() && bytes + m.Content.size() > IbyteBudget) break;
    bytes += m.Content.size();
    out.push_back(std::move(m));
  }
  // Stopping at the budget leaves rc at SQLITE_ROW, so that value is no error here; anything other
  // than a row or the normal end is.
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) conn->Fail();
  return out;
}

void TChatStore::Forget(const std::vector<int64_t> &Iids, std::chrono::milliseconds IbusyWait) {
  if (Iids.empty()) return;
  auto conn = FDb.Acquire();
  TAccessModeScope server(*conn, EAccessMode::Server);
  TBusyWaitScope wait(*conn, IbusyWait);
  InTransaction(*conn, [&] {
    TStatement del = conn->Prepare(QStringLiteral("DELETE FROM WL_ChatMessage WHERE MsgId = ?"));
    for (int64_t id : Iids) {
      // A statement that has been stepped must be reset before it takes a new binding; without
      // this the second id could not be bound.
      sqlite3_reset(del.get());
      sqlite3_bind_int64(del.get(), 1, id);
      conn->Run(del.get());
    }
  });
}

int64_t TChatStore::KeptCount(int64_t Imember) {
  auto conn = FDb.Acquire();
  TAccessModeScope server(*conn, EAccessMode::Server);
  return conn
      ->Scalar(QStringLiteral("SELECT count(*) FROM WL_ChatMessage WHERE ToUserId = ? AND Delivered = 0"),
               {QVariant(qint64(Imember))})
      .toLongLong();
}

}  // namespace vtl::server::chat
