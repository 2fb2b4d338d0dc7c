/*
 * Stores kept messages and presence in PostgreSQL for several chat nodes at once. Every node has a
 * row in vtl_chat_node that names its bus connection, and a row in vtl_chat_presence for each
 * member logged in on it; IsOnline on the member record is derived from the presence rows of all
 * nodes. JoinNodes claims the node's name and sets FBusPid, which later calls use to restore or
 * delete the row. Each write of presence, nodes or messages runs in InTransaction, which bounds
 * its lock waits. Messages go through Keep, Oldest and Forget.
 */
#include "chat/PgChatStore.h"

#include <libpq-fe.h>

#include <QStringList>
#include <limits>
#include <stdexcept>
#include <thread>

#include "db/DbConnection.h"
#include "db/pg/PgConnection.h"
#include "proc/MemberLogIn.h"

namespace vtl::server::chat {

namespace {

// Idle connections kept for the next call.
constexpr size_t kPoolSize = 4;

QString Num(int64_t Iv) { return QString::number(Iv); }

// Member ids are integer columns in the schema.
bool FitsColumn(int64_t Imember) { return Imember > 0 && Imember <= std::numeric_limits<int32_t>::max(); }

// Builds the text form of a PostgreSQL array for a single parameter: ids 3 and 7 give {3,7}, and
// an empty list gives {}.
QString IdArray(const std::vector<int64_t> &Iids) {
  QStringList parts;
  for (int64_t id : Iids) parts << Num(id);
  return u'{' + parts.join(u',') + u'}';
}

// Runs Iwork in a transaction whose lock waits end after Iwait.
template <class TWork>
void InTransaction(TPgConnection &Iconn, std::chrono::milliseconds Iwait, TWork &&Iwork) {
  Iconn.ExecScript(QStringLiteral("BEGIN"));
  try {
    // PostgreSQL reads a lock_timeout of 0 as no limit, so a wait of 0 is raised to 1 ms. The
    // limit applies to each lock separately, not to the whole transaction. LOCAL ends it with the
    // transaction, so the pooled connection keeps no trace of it.
    Iconn.ExecScript(QStringLiteral("SET LOCAL lock_timeout = %1").arg(std::max<int64_t>(1, Iwait.count())));
    // A return inside Iwork leaves only the lambda; the transaction is still committed. Only an
    // exception rolls it back.
    Iwork();
    Iconn.ExecScript(QStringLiteral("COMMIT"));
  } catch (...) {
    try {
      Iconn.ExecScript(QStringLiteral("ROLLBACK"));
    } catch (const std::exception &) {
      // The connection is gone; it is not given back to the pool.
    }
    // Passes on the error that ended the work, even when the rollback failed too.
    throw;
  }
}

// Lock wait for the presence reset and the node calls, whose callers give no wait of their own.
constexpr std::chrono::milliseconds kNodeWait{5000};

}  // namespace

TPgChatStore::TPgChatStore(QString Iconninfo, QString Inode)
    : FConninfo(std::move(Iconninfo)),
      FNode(std::move(Inode)),
      FPool(
          [this] {
            auto conn = std::make_unique<TPgConnection>();
            conn->Open(FConninfo);
            return conn;
          },
          // A connection that broke or was left in a transaction is closed.
          [](TPgConnection &Iconn) {
            return PQstatus(Iconn.Handle()) == CONNECTION_OK && PQtransactionStatus(Iconn.Handle()) == PQTRANS_IDLE;
          },
          kPoolSize) {}

TPgChatStore::~TPgChatStore() = default;

// Puts this node's row back if it has gone, for example because another node's DropDeadNodes
// removed it while the bus was down. An existing row is left alone, and nothing is inserted when
// no backend with the bus pid is running.
void TPgChatStore::EnsureNodeRow(TPgConnection &Iconn) {
  Iconn.Query(QStringLiteral("INSERT INTO vtl_chat_node(Node, BusPid, BusStart) SELECT $1, pid, backend_start "
                             "FROM pg_stat_activity WHERE pid = $2 ON CONFLICT (Node) DO NOTHING"),
              {FNode, Num(FBusPid.load())});
}

// Clears the online mark of members who have no presence row on any node. It must run after the
// presence rows in question were deleted, in the same transaction, or it would still count them.
void TPgChatStore::FixIsOnline(TPgConnection &Iconn) {
  Iconn.Query(
      QStringLiteral("UPDATE WL_UserInfo u SET IsOnline = 0, LastLogoutTime = localtimestamp(0) "
                     "WHERE IsOnline <> 0 AND NOT EXISTS "
                     "(SELECT 1 FROM vtl_chat_presence p WHERE p.UserId = u.UserId)"));
}

void TPgChatStore::ResetPresence() {
  auto conn = FPool.Acquire();
  InTransaction(*conn, kNodeWait, [&] {
    // Only this node's rows go. A member who is also logged in on another node keeps a presence
    // row there and so stays marked online.
    conn->Query(QStringLiteral("DELETE FROM vtl_chat_presence WHERE Node = $1"), {FNode});
    FixIsOnline(*conn);
  });
}

bool TPgChatStore::MemberExists(int64_t Imember) {
  // An id outside 1 to 2147483647 can't belong to a member, so it is answered without asking the
  // database, where it would not fit the integer column.
  if (!FitsColumn(Imember)) return false;
  auto conn = FPool.Acquire();
  return !conn->Scalar(QStringLiteral("SELECT 1 FROM WL_UserInfo WHERE UserId = $1"), {Num(Imember)}).isEmpty();
}

bool TPgChatStore::HoldsSessionKey(int64_t Imember, const QString &Idigest) {
  if (!FitsColumn(Imember)) return false;
  const qint64 now = NowSeconds();
  auto conn = FPool.Acquire();
  // The holder comes back as text and is compared with the member id as text. A missing key
  // doesn't match either, so only the key's own holder gets its life extended.
  if (conn->Scalar(SessionKeySql(true), {Idigest, QString::number(now)}) != Num(Imember)) return false;
  conn->Query(SessionKeyExtendSql(true), {Idigest, QString::number(now + kSessionKeySeconds)});
  return true;
}

void TPgChatStore::RecordLogin(int64_t Imember, std::chrono::milliseconds IbusyWait) {
  auto conn = FPool.Acquire();
  InTransaction(*conn, IbusyWait, [&] {
    EnsureNodeRow(*conn);
    // A member has one row per node, so a second log-in on the same node renews Since instead of
    // adding a row. clock_timestamp() gives the actual time, not the start of the transaction, so
    // time spent waiting for locks above is included.
    conn->Query(QStringLiteral("INSERT INTO vtl_chat_presence(UserId, Node) VALUES ($1, $2) "
                               "ON CONFLICT (UserId, Node) DO UPDATE SET Since = clock_timestamp()"),
                {Num(Imember), FNode});
    conn->Query(QStringLiteral("UPDATE WL_UserInfo SET IsOnline = 1, LastLoginTime = localtimestamp(0) "
                               "WHERE UserId = $1"),
                {Num(Imember)});
  });
}

void TPgChatStore::RecordSessionEnd(int64_t Imember, double Ihours, bool IstillOnline,
                                    std::chrono::milliseconds IbusyWait) {
  auto conn = FPool.Acquire();
  InTransaction(*conn, IbusyWait, [&] {
    // While a newer session of the member goes on here, the presence row belongs to that session
    // and must stay.
    if (!IstillOnline)
      conn->Query(QStringLiteral("DELETE FROM vtl_chat_presence WHERE UserId = $1 AND Node = $2"),
                  {Num(Imember), FNode});
    // IsOnline is worked out from the remaining rows, so the delete has to come first. If a member
    // is on nodes A and B and the session on A ends, B's row keeps the mark at 1. The hours are
    // sent with 17 significant digits, enough to restore the same double.
    conn->Query(QStringLiteral("UPDATE WL_UserInfo SET IsOnline = CASE WHEN EXISTS "
                               "(SELECT 1 FROM vtl_chat_presence p WHERE p.UserId = $1) THEN 1 ELSE 0 END, "
                               "LastLogoutTime = localtimestamp(0), LastOnlineTimes = $2, "
                               "onlineTimes = coalesce(onlineTimes, 0) + $2 WHERE UserId = $1"),
                {Num(Imember), QString::number(Ihours, 'g', 17)});
  });
}

bool TPgChatStore::Keep(const TKeptMessage &Imessage, std::chrono::milliseconds IbusyWait, int64_t ImaxMessages,
                        int64_t ImaxBytes) {
  // Ids that don't fit the columns are reported like a full quota: false, with nothing stored.
  if (!FitsColumn(Imessage.To) || !FitsColumn(Imessage.From)) return false;
  auto conn = FPool.Acquire();
  bool kept = false;
  InTransaction(*conn, IbusyWait, [&] {
    // Nodes keeping for the same member take turns: the quota holds.
    conn->Query(QStringLiteral("SELECT pg_advisory_xact_lock(hashtext('vtl_chat_keep'), $1::integer)"),
                {Num(Imessage.To)});
    const TPgRows used = conn->Query(QStringLiteral("SELECT count(*), coalesce(sum(length(Content)), 0) "
                                                    "FROM WL_ChatMessage WHERE ToUserId = $1 AND Delivered = 0"),
                                     {Num(Imessage.To)});
    const int64_t count = used.Rows[0][0]->toLongLong();
    const int64_t bytes = used.Rows[0][1]->toLongLong();
    // Both limits may be reached but not passed: with 100 bytes allowed and 60 kept, a message of
    // 40 is stored and one of 41 refused.
    if (count + 1 > ImaxMessages || bytes + Imessage.Content.size() > ImaxBytes) return;
    const QString hex = QString::fromLatin1(Imessage.Content.toHex());
    const QString time = QString::fromLatin1(Imessage.Time);
    // A message that had an id keeps it, and if the row is still in the table the insert does
    // nothing and the message counts as kept. Otherwise the table assigns the id. Content travels
    // as hex text and is decoded back to the same bytes by the server.
    if (Imessage.MsgId > 0)
      conn->Query(QStringLiteral("INSERT INTO WL_ChatMessage(MsgId, FromUserId, ToUserId, SendTime, Content, "
                                 "Delivered) VALUES ($1, $2, $3, $4, decode($5, 'hex'), 0) "
                                 "ON CONFLICT (MsgId) DO NOTHING"),
                  {Num(Imessage.MsgId), Num(Imessage.From), Num(Imessage.To), time, hex});
    else
      conn->Query(QStringLiteral("INSERT INTO WL_ChatMessage(FromUserId, ToUserId, SendTime, Content, Delivered) "
                                 "VALUES ($1, $2, $3, decode($4, 'hex'), 0)"),
                  {Num(Imessage.From), Num(Imessage.To), time, hex});
    kept = true;
  });
  return kept;
}

// Returns the longest run of oldest messages whose summed content fits the budget, at most 1000.
// With a budget of 100 and sizes 60, 30 and 50 the running sums are 60, 90 and 140, so two are
// returned. The condition n = 1 lets the first through even when it alone is over the budget, so
// the queue can't get stuck.
std::vector<TKeptMessage> TPgChatStore::Oldest(int64_t Imember, int64_t IafterId, int64_t IbyteBudget) {
  std::vector<TKeptMessage> out;
  if (!FitsColumn(Imember)) return out;
  auto conn = FPool.Acquire();
  // The running sum keeps the batch within the budget without reading the
  // content of the messages past it.
  const TPgRows rows = conn->Query(
      QStringLiteral("SELECT MsgId, FromUserId, to_char(SendTime, 'YYYY-MM-DD HH24:MI:SS'), encode(Content, 'hex') "
                     "FROM (SELECT MsgId, FromUserId, SendTime, Content, "
                     "row_number() OVER (ORDER BY MsgId) AS n, sum(length(Content)) OVER (ORDER BY MsgId) AS upto "
                     "FROM WL_ChatMessage WHERE ToUserId = $1 AND Delivered = 0 AND MsgId > $2) t "
                     "WHERE n = 1 OR upto <= $3 ORDER BY MsgId LIMIT 1000"),
      {Num(Imember), Num(IafterId), Num(IbyteBudget)});
  for (const auto &r : rows.Rows) {
    TKeptMessage m;
    m.MsgId = r[0]->toLongLong();
    m.From = r[1]->toLongLong();
    m.To = Imember;
    m.Time = r[2]->toLatin1();
    m.Content = QByteArray::fromHex(r[3]->toLatin1());
    out.push_back(std::move(m));
  }
  return out;
}

void TPgChatStore::Forget(const std::vector<int64_t> &Iids, std::chrono::milliseconds IbusyWait) {
  if (Iids.empty()) return;
  auto conn = FPool.Acquire();
  InTransaction(*conn, IbusyWait, [&] {
    // One statement deletes the whole batch; ids that are no longer in the table are simply not
    // matched.
    conn->Query(QStringLiteral("DELETE FROM WL_ChatMessage WHERE MsgId = ANY($1::bigint[])"), {IdArray(Iids)});
  });
}

int64_t TPgChatStore::KeptCount(int64_t Imember) {
  if (!FitsColumn(Imember)) return 0;
  auto conn = FPool.Acquire();
  return conn
      ->Scalar(QStringLiteral("SELECT count(*) FROM WL_ChatMessage WHERE ToUserId = $1 AND Delivered = 0"),
               {Num(Imember)})
      .toLongLong();
}

// Claims the node name for this process. The name counts as held while the backend in its row is
// alive and isn't this bus connection; a row left by a dead backend is taken over.
void TPgChatStore::JoinNodes(int IbusPid) {
  // A node that ended a moment ago (a crash, then a restart) leaves a
  // backend that is still on its way out: a few tries before giving up.
  for (int attempt = 0;; ++attempt) {
    bool held = false;
    auto conn = FPool.Acquire();
    InTransaction(*conn, kNodeWait, [&] {
      const TPgRows rows =
          conn->Query(QStringLiteral("SELECT BusPid FROM vtl_chat_node n WHERE Node = $1 AND EXISTS (SELECT 1 FROM "
                                     "pg_stat_activity a WHERE a.pid = n.BusPid AND "
                                     "(a.backend_start IS NULL OR a.backend_start = n.BusStart)) FOR UPDATE"),
                      {FNode});
      // The query returns a row only if the registered backend is still running. FOR UPDATE locks
      // that row until the transaction ends, so it can't change between this check and the update
      // below.
      held = !rows.Rows.empty() && rows.Rows[0][0]->toInt() != IbusPid;
      if (held) return;
      conn->Query(QStringLiteral("INSERT INTO vtl_chat_node(Node, BusPid, BusStart) SELECT $1, pid, backend_start "
                                 "FROM pg_stat_activity WHERE pid = $2 ON CONFLICT (Node) DO UPDATE "
                                 "SET BusPid = EXCLUDED.BusPid, BusStart = EXCLUDED.BusStart"),
                  {FNode, Num(IbusPid)});
    });
    if (!held) break;
    // Attempts 0 to 30 make 31 tries with 30 pauses of 100 ms, so a name that stays held fails
    // after about three seconds plus the time of the queries.
    if (attempt >= 30)
      throw std::runtime_error("the chat node name " + FNode.toStdString() +
                               " is held by a running node: give each node its own --node");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // Set only once the row is ours, since EnsureNodeRow and LeaveNodes act on this pid.
  FBusPid = IbusPid;
}

// Registers the new bus connection after the old one was lost, and restores the presence of the
// members given. Unlike JoinNodes it takes the row without checking who holds it.
void TPgChatStore::Rejoin(int IbusPid, const std::vector<int64_t> &Imembers) {
  FBusPid = IbusPid;
  auto conn = FPool.Acquire();
  InTransaction(*conn, kNodeWait, [&] {
    conn->Query(QStringLiteral("INSERT INTO vtl_chat_node(Node, BusPid, BusStart) SELECT $1, pid, backend_start "
                               "FROM pg_stat_activity WHERE pid = $2 ON CONFLICT (Node) DO UPDATE "
                               "SET BusPid = EXCLUDED.BusPid, BusStart = EXCLUDED.BusStart"),
                {FNode, Num(IbusPid)});
    // Without members the node row is still committed; only the presence part is skipped.
    if (Imembers.empty()) return;
    // Rows that survived keep their Since, because the sessions went on and this is no new log-in.
    conn->Query(QStringLiteral("INSERT INTO vtl_chat_presence(UserId, Node) SELECT unnest($1::bigint[]), $2 "
                               "ON CONFLICT (UserId, Node) DO NOTHING"),
                {IdArray(Imembers), FNode});
    conn->Query(QStringLiteral("UPDATE WL_UserInfo SET IsOnline = 1 WHERE UserId = ANY($1::bigint[])"),
                {IdArray(Imembers)});
  });
}

void TPgChatStore::LeaveNodes() {
  auto conn = FPool.Acquire();
  InTransaction(*conn, kNodeWait, [&] {
    // The pid condition spares the row if another process has taken over this node name in the
    // meantime.
    conn->Query(QStringLiteral("DELETE FROM vtl_chat_node WHERE Node = $1 AND BusPid = $2"),
                {FNode, Num(FBusPid.load())});
    FixIsOnline(*conn);
  });
}

// Gives one pair per member and node, so a member logged in on two other nodes appears twice.
std::vector<std::pair<int64_t, QString>> TPgChatStore::OthersOnline() {
  auto conn = FPool.Acquire();
  const TPgRows rows =
      conn->Query(QStringLiteral("SELECT UserId, Node FROM vtl_chat_presence WHERE Node <> $1"), {FNode});
  std::vector<std::pair<int64_t, QString>> out;
  for (const auto &r : rows.Rows) out.emplace_back(r[0]->toLongLong(), *r[1]);
  return out;
}

// A node is alive while a backend with its bus connection's pid runs and
// started when that connection did.  The start time guards against a pid
// used again; PostgreSQL shows it only for sessions of the same role (or to
// pg_read_all_stats), and where it is hidden the pid alone decides.
QStringList TPgChatStore::DropDeadNodes() {
  auto conn = FPool.Acquire();
  QStringList gone;
  InTransaction(*conn, kNodeWait, [&] {
    // RETURNING names the rows this call deleted. When several nodes sweep at once, a dead node is
    // therefore reported by only one of them.
    const TPgRows rows =
        conn->Query(QStringLiteral("DELETE FROM vtl_chat_node n WHERE Node <> $1 AND NOT EXISTS (SELECT 1 FROM "
                                   "pg_stat_activity a WHERE a.pid = n.BusPid AND "
                                   "(a.backend_start IS NULL OR a.backend_start = n.BusStart)) RETURNING Node"),
                    {FNode});
    for (const auto &r : rows.Rows) gone << *r[0];
    // Online marks are corrected in the same transaction, and only if a node was dropped, which
    // spares the usual sweep an update over the member table.
    if (!gone.isEmpty()) FixIsOnline(*conn);
  });
  return gone;
}

}  // namespace vtl::server::chat
