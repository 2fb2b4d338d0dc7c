/*
 * Carries out the data requests on SQLite, taking a connection from FDb for each. A statement text
 * is first turned into a plan (nothing to do, a procedure call or SQL), which then runs. Packed
 * reads go from OpenPacked through OpenPackedPlan to CachedRead, which may answer from the result
 * cache. The paths that write client data raise FVersion afterwards, and a cached block serves
 * only under the version read before it was made, so a new write path must raise it too.
 */
#include "proc/DataService.h"

#include <sqlite3.h>

#include "db/AccessModeScope.h"
#include "db/MemberSession.h"
#include "db/Passwords.h"
#include "db/RequestLimits.h"
#include "db/Schema.h"
#include "db/ServerDb.h"
#include "net/PacketEncoder.h"
#include "proc/KeptByText.h"
#include "proc/MemberLogIn.h"
#include "protocol/PackStream.h"
#include "sql/SqlDialect.h"
#include "sql/SqlTokenizer.h"

namespace vtl::server {

namespace {
// Bounds the size a packed blob may announce; a larger one is stored packed, as sent.
constexpr qint64 kMaxBlob = 16 * 1024 * 1024;
}

QByteArray UnpackIfPacked(const QByteArray &Ibytes) {
  // A packed block has 8 bytes before its zlib stream, whose usual first byte is 0x78; anything
  // shorter than 10 bytes is taken as plain.
  if (Ibytes.size() < 10 || uchar(Ibytes[8]) != 0x78) return Ibytes;
  const quint64 n = AnnouncedSize(Ibytes);
  // Tested before unpacking, so that a few bytes announcing a huge size are not unpacked at all.
  if (n == 0 || n > quint64(kMaxBlob)) return Ibytes;
  // Unpacking works in place, so it is done on a copy and Ibytes stays whole for the fallbacks.
  QByteArray copy = Ibytes;
  try {
    UnpackStream(copy);
  } catch (const EDecompress &) {
    return Ibytes;  // bytes that only look packed are a blob of their own, stored as sent
  }
  // A result of another length than announced means the bytes were no packed block after all.
  return quint64(copy.size()) == n ? copy : Ibytes;
}

qint64 TDataService::ExecOne(TDbConnection &Iconn, const QString &Isql) {
  const TStatementPlan plan = PlanStatement(Isql);
  if (plan.Kind == EStatementKind::NoOp) return 0;
  if (plan.Kind == EStatementKind::Proc) {
    FProcs.Call(Iconn, plan.Call);
    if (!LeavesResultsUnchanged(plan.Call)) ++FVersion;  // after the write: readers then see it
    return 0;
  }
  qint64 changes = 0;
  QString rest = plan.Text;
  // One text may hold several statements: each round prepares the first and leaves the remainder
  // in tail. Two updates of 2 and 3 rows return 5.
  while (!rest.trimmed().isEmpty()) {
    QString tail;
    TStatement st = Iconn.PrepareNext(rest, tail);
    // A piece without a statement, such as a lone comment, prepares to null and is passed over.
    if (st.get()) {
      changes += Iconn.Run(st.get());
      if (!sqlite3_stmt_readonly(st.get())) ++FVersion;
    }
    rest = tail;
  }
  return changes;
}

qint64 TDataService::ExecSql(const QString &Isql) {
  auto conn = FDb.Acquire();
  return ExecOne(*conn, Isql);
}

std::optional<TResultSet> TDataService::OpenPlan(TDbConnection &Iconn, const TStatementPlan &Iplan, bool IskipMark) {
  if (Iplan.Kind == EStatementKind::NoOp) return std::nullopt;
  if (Iplan.Kind == EStatementKind::Proc) {
    if (IskipMark && IsGetPage(Iplan.Call)) return FProcs.GetPage(Iconn, Iplan.Call);
    // Asked before the call runs, while nothing has been changed yet.
    TRequestScope::GiveWayIf(!OnlyReads(Iplan.Call));
    auto rs = FProcs.Call(Iconn, Iplan.Call);
    if (!LeavesResultsUnchanged(Iplan.Call)) ++FVersion;
    return rs;
  }
  TStatement st = Iconn.Prepare(Iplan.Text);
  const bool writes = !sqlite3_stmt_readonly(st.get());
  TRequestScope::GiveWayIf(writes);
  std::optional<TResultSet> rs;
  // Columns and writing are judged apart: an UPDATE with RETURNING is fetched like a read and
  // still raises FVersion.
  if (sqlite3_column_count(st.get()) == 0)
    Iconn.Run(st.get());
  else
    rs = Iconn.Fetch(st.get());
  if (writes) ++FVersion;
  return rs;
}

std::optional<TResultSet> TDataService::Open(const QString &Isql) {
  auto conn = FDb.Acquire();
  return OpenPlan(*conn, PlanStatement(Isql), false);
}

// Pages and plain SELECTs are cached by their text; the member id of a
// page read only drives its side effect, so it is left out of the key.
QString ReadCacheKey(const TStatementPlan &Iplan) {
  if (Iplan.Kind == EStatementKind::Proc && IsGetPage(Iplan.Call)) {
    // Arguments named Page = 2 and UserId = 7 give "GetPage", the separator and "page=2". Names
    // are lowercased but the order is kept, so the same arguments in another order make a second
    // entry.
    QString key = QStringLiteral("GetPage");
    for (const auto &[name, value] : Iplan.Call.Args)
      if (name.compare(QLatin1String("UserId"), Qt::CaseInsensitive) != 0)
        key += QLatin1Char('\x1f') + name.toLower() + QLatin1Char('=') + value.toString();
    return key;
  }
  if (Iplan.Kind == EStatementKind::Sql) {
    // Only a text whose first word is SELECT qualifies; one that starts with WITH gets no key and
    // is run each time.
    const auto t = Significant(Tokenize(Iplan.Text));
    if (!t.empty() && t[0].IsWord("select")) return QStringLiteral("SQL\x1f") + Iplan.Text;
  }
  return {};
}

QString CacheKeyForSession(const QString &Ikey) {
  if (Ikey.isEmpty() || !NobodyLoggedIn()) return Ikey;
  return QStringLiteral("anonymous\x1f") + Ikey;
}

// A plan depends on the text and the target alone.
TStatementPlan KeptPlan(const QString &Isql, ESqlTarget Itarget) {
  // One store per thread needs no lock; the comparison below picks index 0 for SQLite and 1 for
  // Postgres.
  static thread_local TKeptByText<TStatementPlan> kept[2];
  return KeptByText(kept[Itarget == ESqlTarget::Postgres], Isql,
                    [Itarget](const QString &Itext) { return PlanStatement(Itext, Itarget); });
}

QByteArray TCachingDataService::OpenPacked(const QString &Isql, bool *IreportsChange) {
  const TStatementPlan plan = KeptPlan(Isql, FTarget);
  // Taken before the plan runs, so that for plain SQL a difference afterwards shows a write.
  // Procedures are judged by their call instead.
  const quint64 before = FVersion.load();
  QByteArray block = OpenPackedPlan(Isql, plan);
  // A write elsewhere meanwhile may make this true for a plain read: its
  // reply then only counts as one that reports a change.
  if (IreportsChange)
    *IreportsChange = plan.Kind == EStatementKind::Proc
                          ? !LeavesResultsUnchanged(plan.Call) || MovesNewInfoBase(plan.Call)
                          : FVersion.load() != before;
  return block;
}

namespace {

// A request on the network thread does not wait for another connection's
// lock: it gives way to a worker at once.
class TNoBusyWait {
 public:
  // Off the network thread FConn stays null and both ends do nothing. On it a timeout of 0 makes
  // SQLite report a held lock at once; the destructor must put the usual timeout back, as the
  // connection is used again by later requests.
  explicit TNoBusyWait(TDbConnection &Iconn) : FConn(TRequestScope::OnNetworkThread() ? &Iconn : nullptr) {
    if (FConn) sqlite3_busy_timeout(FConn->Handle(), 0);
  }
  ~TNoBusyWait() {
    if (FConn) sqlite3_busy_timeout(FConn->Handle(), TDbConnection::kBusyTimeoutMs);
  }
  TNoBusyWait(const TNoBusyWait &) = delete;
  TNoBusyWait &operator=(const TNoBusyWait &) = delete;

 private:
  TDbConnection *FConn;
};

}  // namespace

QByteArray TDataService::OpenPackedPlan(const QString &, const TStatementPlan &Iplan) {
  auto conn = FDb.Acquire();
  // Declared after conn, so the timeout is restored before the connection is given back.
  const TNoBusyWait noWait(*conn);
  // Pages, the reads that matter, are written straight from their query.
  const bool getPage = Iplan.Kind == EStatementKind::Proc && IsGetPage(Iplan.Call);
  // The first function makes the page's mark even when the cache then answers. The second gets
  // true when nobody has made the mark yet, as with the cache off, and false after the first has
  // run.
  return CachedRead(
      Iplan, [&] { FProcs.MarkPageRead(*conn, Iplan.Call); },
      [&](bool Imark) {
        if (getPage) {
          // The base before the page: a listing added in between is on the
          // page and counted new once more, rather than on neither.
          if (Imark) FProcs.MarkPageRead(*conn, Iplan.Call);
          return FProcs.GetPagePacket(*conn, Iplan.Call);
        }
        const auto rs = OpenPlan(*conn, Iplan, !Imark);
        return rs ? EncodeResultSet(*rs) : QByteArray();
      });
}

qint64 TDataService::Batch(const QStringList &Istatements) {
  auto conn = FDb.Acquire();
  qint64 changes = 0;
  InTransaction(*conn, [&] {
    for (const QString &s : Istatements)
      if (!s.trimmed().isEmpty()) changes += ExecOne(*conn, s);
  });
  // A reader between those earlier raises and the commit could have cached the old rows under the
  // new version; this last raise retires them.
  ++FVersion;  // the statements bumped it before the commit too
  return changes;
}

std::pair<QString, QString> KeyColumn(const QString &IkeyText,
                                      const std::function<QStringList(const QString &)> &Icolumns) {
  // Split at the first bar: "id | News" gives the field "id" and the table "News", each trimmed.
  const qsizetype bar = IkeyText.indexOf(QLatin1Char('|'));
  if (bar < 0) throw ESqlError(QStringLiteral("the key request must be field|table"));
  const QString field = IkeyText.left(bar).trimmed();
  const QString table = CanonicalTableName(IkeyText.mid(bar + 1).trimmed());
  if (table.isEmpty() || PublicViews().contains(table))
    throw ESqlError(QStringLiteral("Invalid object name '%1'.").arg(IkeyText.mid(bar + 1).trimmed()));
  QString column;
  // Keeps the schema's spelling rather than the client's, so both names returned come from the
  // schema. An empty field matches no column and is refused below.
  for (const QString &c : Icolumns(table))
    if (c.compare(field, Qt::CaseInsensitive) == 0) column = c;
  if (column.isEmpty()) throw ESqlError(QStringLiteral("Invalid column name '%1'.").arg(field));
  return {table, column};
}

qint64 TDataService::NextKey(const QString &IkeyText) {
  auto conn = FDb.Acquire();
  // The columns are read on the same connection that then makes the key.
  const auto [table, column] = KeyColumn(IkeyText, [&](const QString &Itable) { return SourceColumns(*conn, Itable); });
  return FDb.NextKey(*conn, table, column);
}

void TDataService::UpdateBlob(const QString &Isql, const QByteArray &Ibytes) {
  const TStatementPlan plan = PlanStatement(Isql);
  const auto tokens = Significant(Tokenize(plan.Text));
  if (plan.Kind != EStatementKind::Sql || tokens.empty() || !tokens[0].IsWord("update"))
    throw ESqlError(QStringLiteral("a blob can only be written by an UPDATE"));
  auto conn = FDb.Acquire();
  TStatement st = conn->Prepare(plan.Text);
  // With no parameter the bytes would go nowhere, and SQLite treats a second, unbound one as NULL.
  if (sqlite3_bind_parameter_count(st.get()) != 1)
    throw ESqlError(QStringLiteral("the blob statement must have exactly one parameter"));
  const QByteArray bytes = UnpackIfPacked(Ibytes);
  // Empty bytes are stored as NULL. Unpacking never leads here, since a block announcing size 0 is
  // kept as sent.
  if (bytes.isEmpty())
    sqlite3_bind_null(st.get(), 1);
  else
    conn->Bind(st.get(), {QVariant(bytes)});
  conn->Run(st.get());
  ++FVersion;
}

QString TDataService::IssueSessionKey(qint64 Imember) {
  auto conn = FDb.Acquire();
  // The qualified name reaches the free function; without it the member of the same name would
  // hide it.
  return vtl::server::IssueSessionKey(*conn, Imember);
}

std::optional<TMember> TDataService::ResumeSession(const QString &Ikey) {
  auto conn = FDb.Acquire();
  // Lifts this connection to server access for the lookup and the extension; being declared after
  // conn, it ends before the connection is given back.
  TAccessModeScope server(*conn, EAccessMode::Server);
  // The lookup goes by a digest of the key, not by the key itself.
  const QString digest = SessionKeyDigest(Ikey);
  const qint64 now = NowSeconds();
  TStatement st = conn->Prepare(SessionKeySql(false));
  conn->Bind(st.get(), {QVariant(digest), QVariant(now)});
  const TResultSet rs = conn->Fetch(st.get());
  if (rs.Rows.empty()) return std::nullopt;
  // The new end counts from now, not from the old end, so resuming many times does not add up.
  conn->Exec(SessionKeyExtendSql(false), {QVariant(digest), QVariant(now + kSessionKeySeconds)});
  return TMember{rs.Rows[0][0].toLongLong(), rs.Rows[0][1].toLongLong() != 0};
}

}  // namespace vtl::server
