/*
 * Serves client requests on PostgreSQL by planning each text for both dialects, letting the SQLite
 * mirror judge it, and running the PostgreSQL text on a leased connection. WithLimit wraps the
 * request's work with its time limit, and AsMember wraps client writes in a transaction that
 * carries the member's identity. Writes raise FVersion after they run, which tells readers that
 * earlier results are out of date. FMarked remembers, under its own lock, the version at which
 * each member's base was last moved, so that repeated first pages can skip that work.
 */
#include "proc/PgDataService.h"

#include <libpq-fe.h>

#include "db/MemberSession.h"
#include "db/Passwords.h"
#include "db/RequestLimits.h"
#include "db/Schema.h"
#include "db/pg/PgDataSchema.h"
#include "db/pg/PgDb.h"
#include "net/PacketEncoder.h"
#include "proc/MemberLogIn.h"
#include "proc/PgMirror.h"
#include "proc/PgPacket.h"
#include "proc/PgProcedures.h"
#include "proc/ProcArgs.h"
#include "sql/SqlTokenizer.h"

namespace vtl::server {
namespace {

// The time limit of the request the calling worker serves (0: none).
int RequestTimeoutMs() {
  const TRequestLimits *limits = TRequestScope::Current();
  return limits ? int(limits->Statement.count()) : 0;
}

// Runs Ibody on a leased connection whose session has the request's time
// limit; a statement stopped by it or by the client's leaving reports itself
// as on SQLite.
template <typename TBody>
auto WithLimit(TPgDb &Idb, TBody &&Ibody) {
  const int timeout = RequestTimeoutMs();
  auto lease = Idb.Acquire();
  // Set on every lease, even when it is 0, because a pooled connection may still carry the limit
  // of the request before.
  lease->SetStatementTimeout(timeout);
  try {
    return Ibody(*lease, timeout);
  } catch (const EStatementInterrupted &) {
    // The flags tell why the statement stopped: a closed connection is tested first, then
    // shedding, and the time limit is what remains. Other errors pass through unchanged.
    const TRequestLimits *limits = TRequestScope::Current();
    if (limits && limits->Cancel && limits->Cancel->load())
      throw EStatementInterrupted(QStringLiteral("request cancelled: the connection closed"));
    if (limits && limits->Shed && limits->Shed->load()) throw EStatementInterrupted(QString::fromUtf8(kShedMessage));
    throw EStatementInterrupted(QStringLiteral("statement timed out after %1 ms").arg(timeout));
  }
}

// A client's write runs in a transaction that names the session's member to
// the row rules (db/MemberRules.h) and hashes any password it wrote before
// the commit.  The server's own work (no session) is not held to the rules.
template <typename TBody>
auto AsMember(TPgConnection &Iconn, TBody &&Ibody) {
  // The transaction's callback hands nothing back, so the body's result is carried out through
  // this optional, which also spares its type a default constructor.
  std::optional<decltype(Ibody())> result;
  InPgTransaction(Iconn, [&] {
    if (CurrentSession()) {
      const TMember me = CurrentMember();
      // The last argument, true, makes the settings local to the transaction, so the next user of
      // the pooled connection does not inherit this member's identity.
      Iconn.Query(QStringLiteral("SELECT set_config('vtl.member', $1, true), set_config('vtl.admin', $2, true)"),
                  {QString::number(me.Id), me.Admin ? QStringLiteral("1") : QStringLiteral("0")});
    }
    result.emplace(Ibody());
    HashPendingPgPasswords(Iconn);
  });
  return std::move(*result);
}

// The SQLite text of a client statement, which the mirror judges.
QString SqliteText(const QString &Isql) { return KeptPlan(Isql, ESqlTarget::Sqlite).Text; }

}  // namespace

// Returns the number of changed rows; procedures and no-ops count as 0.
qint64 TPgDataService::ExecOne(TPgConnection &Iconn, const QString &Isql) {
  const TStatementPlan plan = KeptPlan(Isql, ESqlTarget::Postgres);
  if (plan.Kind == EStatementKind::NoOp) return 0;
  if (plan.Kind == EStatementKind::Proc) {
    FProcs.Call(Iconn, plan.Call, RequestTimeoutMs());
    if (!LeavesResultsUnchanged(plan.Call)) ++FVersion;  // after the write: readers then see it
    return 0;
  }
  qint64 changes = 0;
  // Each piece is judged and run by itself: in "UPDATE ...; SELECT ..." only the first goes
  // through AsMember and raises the version. A refusal of a later piece comes after the earlier
  // ones have run, and under ExecSql those are already committed.
  for (const QString &one : SplitStatements(Isql)) {
    const TMirrorShape shape = MirrorShape(SqliteText(one), EAccessMode::Client);
    const QString text = KeptPlan(one, ESqlTarget::Postgres).Text;
    if (shape.Writes) {
      changes += AsMember(Iconn, [&] { return Iconn.Query(text).Changed; });
      ++FVersion;
    } else {
      changes += Iconn.Query(text).Changed;
    }
  }
  return changes;
}

qint64 TPgDataService::ExecSql(const QString &Isql) {
  return WithLimit(FDb, [&](TPgConnection &Iconn, int) { return ExecOne(Iconn, Isql); });
}

// Gives nullopt for a no-op or a statement without a result set; IskipMark matters to GetPage
// alone.
std::optional<TResultSet> TPgDataService::OpenPlan(TPgConnection &Iconn, const QString &Isql,
                                                   const TStatementPlan &Iplan, bool IskipMark) {
  if (Iplan.Kind == EStatementKind::NoOp) return std::nullopt;
  const int timeout = RequestTimeoutMs();
  if (Iplan.Kind == EStatementKind::Proc) {
    if (IsGetPage(Iplan.Call)) return FProcs.GetPage(Iconn, Iplan.Call, timeout, !IskipMark);
    auto rs = FProcs.Call(Iconn, Iplan.Call, timeout);
    if (!LeavesResultsUnchanged(Iplan.Call)) ++FVersion;
    return rs;
  }
  TMirrorShape shape;
  const TPgResult result = RunSql(Iconn, Isql, Iplan, shape);
  if (!result) return std::nullopt;
  return ShapedResult(RowsOf(result.get()), shape);
}

TPgResult TPgDataService::RunSql(TPgConnection &Iconn, const QString &Isql, const TStatementPlan &Iplan,
                                 TMirrorShape &Ishape) {
  // Judged before anything is sent: a statement the mirror refuses throws here and does not reach
  // PostgreSQL.
  Ishape = MirrorShape(SqliteText(Isql), EAccessMode::Client);
  TPgResult result =
      Ishape.Writes ? AsMember(Iconn, [&] { return Iconn.QueryResult(Iplan.Text); }) : Iconn.QueryResult(Iplan.Text);
  if (Ishape.Writes) ++FVersion;
  // Null only when neither side knows a column. A SELECT that matches no row still has columns and
  // gives an empty set, while a plain INSERT gives null.
  if (PQnfields(result.get()) == 0 && Ishape.Columns.empty()) return nullptr;
  return result;
}

std::optional<TResultSet> TPgDataService::Open(const QString &Isql) {
  return WithLimit(FDb, [&](TPgConnection &Iconn, int) {
    return OpenPlan(Iconn, Isql, KeptPlan(Isql, ESqlTarget::Postgres), false);
  });
}

// A member with no record, or one recorded at another version, needs the mark: recorded at 41 with
// the version now 42 gives true.
bool TPgDataService::NeedsMark(const TProcCall &Icall, quint64 Iversion) {
  if (!IsFirstPageForMember(Icall)) return false;
  std::lock_guard<std::mutex> guard(FMarkedLock);
  const auto m = FMarked.find(IntArg(Icall, "UserId", 7, false, 0));
  return m == FMarked.end() || m->second != Iversion;
}

void TPgDataService::MarkDone(const TProcCall &Icall, quint64 Iversion) {
  std::lock_guard<std::mutex> guard(FMarkedLock);
  // Forgetting everyone costs only one repeated mark for each member's next first page; no result
  // depends on the map being complete.
  if (FMarked.size() >= 100000) FMarked.clear();  // members come and go: start over now and then
  FMarked[IntArg(Icall, "UserId", 7, false, 0)] = Iversion;
}

QByteArray TPgDataService::OpenPackedPlan(const QString &Isql, const TStatementPlan &Iplan) {
  // Every request waits on the database server: never on the network thread.
  TRequestScope::GiveWayIf(true);
  return WithLimit(FDb, [&](TPgConnection &Iconn, int) {
    const bool getPage = Iplan.Kind == EStatementKind::Proc && IsGetPage(Iplan.Call);
    return CachedRead(
        Iplan,
        [&] {
          // The version is read before the mark. If it is 7 here and a write raises it to 8
          // meanwhile, MarkDone records 7 and the next first page marks again; reading it
          // afterwards could record 8 for a mark that missed that write.
          const quint64 version = FVersion.load();
          if (!NeedsMark(Iplan.Call, version)) return;
          FProcs.MarkPageRead(Iconn, Iplan.Call);
          MarkDone(Iplan.Call, version);
        },
        // Pages, the reads that matter, are written straight from their
        // result, the member's base moved in the same round trip (unless
        // it is known to be current); the base before the page, as on SQLite.
        [&](bool Imark) {
          if (getPage) {
            const quint64 version = FVersion.load();
            const bool mark = Imark && NeedsMark(Iplan.Call, version);
            QByteArray block = FProcs.GetPagePacket(Iconn, Iplan.Call, RequestTimeoutMs(), mark);
            // Recorded only once the packet is back: if the call throws, the member stays unmarked
            // and the next read tries again.
            if (mark) MarkDone(Iplan.Call, version);
            return block;
          }
          // Packed straight from the PostgreSQL result without building a TResultSet; an empty
          // array stands for no result set.
          if (Iplan.Kind == EStatementKind::Sql) {
            TMirrorShape shape;
            const TPgResult result = RunSql(Iconn, Isql, Iplan, shape);
            return result ? PgPacket(result.get(), shape) : QByteArray();
          }
          // What is left here is no-ops and procedures other than GetPage.
          const auto rs = OpenPlan(Iconn, Isql, Iplan, !Imark);
          return rs ? EncodeResultSet(*rs) : QByteArray();
        });
  });
}

qint64 TPgDataService::Batch(const QStringList &Istatements) {
  const qint64 changes = WithLimit(FDb, [&](TPgConnection &Iconn, int) {
    qint64 n = 0;
    // One transaction around all statements, so a failure in any of them undoes the whole batch.
    InPgTransaction(Iconn, [&] {
      for (const QString &s : Istatements)
        if (!s.trimmed().isEmpty()) n += ExecOne(Iconn, s);
    });
    return n;
  });
  // Suppose a statement raised the version to 6 before the commit: a reader could then keep the
  // old rows under 6. Raising it to 7 after the commit makes such results stale.
  ++FVersion;  // the statements raised it before the commit too
  return changes;
}

qint64 TPgDataService::NextKey(const QString &IkeyText) {
  // The table's columns come from the mirror's schema, so the key text is resolved before a
  // connection is leased.
  const auto [table, column] =
      KeyColumn(IkeyText, [](const QString &Itable) { return SourceColumns(MirrorConnection(), Itable); });
  return WithLimit(FDb, [&](TPgConnection &Iconn, int) { return FDb.NextKey(Iconn, table, column); });
}

void TPgDataService::UpdateBlob(const QString &Isql, const QByteArray &Ibytes) {
  const TStatementPlan plan = KeptPlan(Isql, ESqlTarget::Postgres);
  // The first significant word must be UPDATE, so one that opens with a WITH clause is refused as
  // well.
  const auto tokens = Significant(Tokenize(plan.Text));
  if (plan.Kind != EStatementKind::Sql || tokens.empty() || !tokens[0].IsWord("update"))
    throw ESqlError(QStringLiteral("a blob can only be written by an UPDATE"));
  const TMirrorShape shape = MirrorShape(SqliteText(Isql), EAccessMode::Client);
  if (shape.Parameters != 1) throw ESqlError(QStringLiteral("the blob statement must have exactly one parameter"));
  const QByteArray bytes = UnpackIfPacked(Ibytes);
  std::optional<QString> value;
  // PostgreSQL's hex form of bytea: the bytes 01 FF become "\x01ff". Empty input leaves the value
  // unset instead of sending an empty bytea.
  if (!bytes.isEmpty()) value = QStringLiteral("\\x") + QString::fromLatin1(bytes.toHex());
  WithLimit(
      FDb, [&](TPgConnection &Iconn, int) { return AsMember(Iconn, [&] { return Iconn.Query(plan.Text, {value}); }); });
  ++FVersion;
}

QString TPgDataService::IssueSessionKey(qint64 Imember) {
  auto lease = FDb.Acquire();
  return IssuePgSessionKey(*lease, Imember);
}

std::optional<TMember> TPgDataService::ResumeSession(const QString &Ikey) {
  const QString digest = SessionKeyDigest(Ikey);
  // One reading of the clock serves both the look-up and the extension: a key used at second
  // 1000000 then lasts until 1043200.
  const qint64 now = NowSeconds();
  auto lease = FDb.Acquire();
  const TPgRows rows = lease->Query(SessionKeySql(true), {digest, QString::number(now)});
  // An unknown key and an expired one look the same to the caller, and neither is extended.
  if (rows.Rows.empty() || !rows.Rows[0][0]) return std::nullopt;
  lease->Query(SessionKeyExtendSql(true), {digest, QString::number(now + kSessionKeySeconds)});
  return TMember{rows.Rows[0][0]->toLongLong(), rows.Rows[0][1].value_or(QString()).toLongLong() != 0};
}

}  // namespace vtl::server
