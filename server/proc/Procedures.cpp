#include "proc/Procedures.h"

#include <sqlite3.h>

#include <QHash>
#include <mutex>

#include "db/AccessModeScope.h"
#include "db/DbConnection.h"
#include "db/RequestLimits.h"
#include "db/Schema.h"
#include "net/PacketEncoder.h"
#include "proc/Condition.h"
#include "proc/MemberLogIn.h"
#include "proc/ProcArgs.h"
#include "sql/SqlTokenizer.h"

namespace vtl::server {
namespace {

// A client condition's statement, prepared (page reads repeat the same few
// texts: their prepared form is reused) and bound, once it is known to only
// read and to carry no parameter of its own.  The caller holds the
// connection read-only while it runs.
sqlite3_stmt *PrepareReadOnly(TDbConnection &Iconn, const QString &Isql, const std::vector<QVariant> &Iargs) {
  sqlite3_stmt *st = Iconn.PrepareCached(Isql);
  if (!sqlite3_stmt_readonly(st)) throw ESqlError(QStringLiteral("the condition may only read"));
  // The server binds its own values by position; a parameter the condition
  // slipped in would take one of them or be left unbound.
  bool ownParameters = sqlite3_bind_parameter_count(st) == int(Iargs.size());
  for (int i = 1; ownParameters && i <= int(Iargs.size()); ++i) ownParameters = !sqlite3_bind_parameter_name(st, i);
  if (!ownParameters) throw ESqlError(QStringLiteral("parameters are not allowed in a condition"));
  Iconn.Bind(st, Iargs);
  return st;
}

// Runs a read-only client query: the condition may not change anything.
TResultSet ReadOnlyQuery(TDbConnection &Iconn, const QString &Isql, const std::vector<QVariant> &Iargs) {
  TAccessModeScope readOnly(Iconn, EAccessMode::ClientReadOnly);
  sqlite3_stmt *st = PrepareReadOnly(Iconn, Isql, Iargs);
  TResultSet rs = Iconn.Fetch(st);
  sqlite3_reset(st);
  return rs;
}

// The same as the reply's data packet, written straight from the rows.
QByteArray ReadOnlyPacket(TDbConnection &Iconn, const QString &Isql, const std::vector<QVariant> &Iargs) {
  TAccessModeScope readOnly(Iconn, EAccessMode::ClientReadOnly);
  sqlite3_stmt *st = PrepareReadOnly(Iconn, Isql, Iargs);
  QByteArray packet = EncodeQuery(Iconn, st);
  sqlite3_reset(st);
  return packet;
}

void RunAsServer(TDbConnection &Iconn, const QString &Isql, const std::vector<QVariant> &Iargs) {
  TAccessModeScope server(Iconn, EAccessMode::Server);
  Iconn.Exec(Isql, Iargs);
}

QVariant ScalarAsServer(TDbConnection &Iconn, const QString &Isql, const std::vector<QVariant> &Iargs = {}) {
  TAccessModeScope server(Iconn, EAccessMode::Server);
  return Iconn.Scalar(Isql, Iargs);
}

}  // namespace

QStringList SourceColumns(TDbConnection &Iconn, const QString &Isource) {
  static std::mutex lock;
  static QHash<QString, QStringList> cache;
  {
    std::lock_guard<std::mutex> g(lock);
    auto it = cache.constFind(Isource);
    if (it != cache.constEnd()) return *it;
  }
  QStringList cols;
  {
    TAccessModeScope server(Iconn, EAccessMode::Server);
    TStatement st = Iconn.Prepare(QStringLiteral("SELECT * FROM ") + QuoteName(Isource));
    for (int i = 0; i < sqlite3_column_count(st.get()); ++i)
      cols << QString::fromUtf8(sqlite3_column_name(st.get(), i));
  }
  std::lock_guard<std::mutex> g(lock);
  cache.insert(Isource, cols);
  return cols;
}

TProcedures::TPageQuery TProcedures::PageQuery(TDbConnection &Iconn, const TProcCall &Icall) const {
  const TPageArgs a = PageArgs(Icall, [&](const QString &Isource) { return SourceColumns(Iconn, Isource); });
  const QString where = WhereClause(PrepareCondition(a.Condition));
  if (a.DoCount != 0) return {QStringLiteral("SELECT count(*) AS Total FROM ") + a.Source + where, {}};
  const QString dir = a.Direction();
  QString order = QuoteName(a.Field) + dir;
  const QString tie = TieKey(a.Source);
  if (tie.compare(a.Field, Qt::CaseInsensitive) != 0) order += QLatin1Char(',') + QuoteName(tie) + dir;
  return {QStringLiteral("SELECT * FROM %1%2 ORDER BY %3 LIMIT ? OFFSET ?").arg(a.Source, where, order),
          {QVariant(a.PageSize), QVariant(a.Offset())}};
}

TResultSet TProcedures::GetPage(TDbConnection &Iconn, const TProcCall &Icall) const {
  const TPageQuery q = PageQuery(Iconn, Icall);
  return ReadOnlyQuery(Iconn, q.Sql, q.Args);
}

QByteArray TProcedures::GetPagePacket(TDbConnection &Iconn, const TProcCall &Icall) const {
  const TPageQuery q = PageQuery(Iconn, Icall);
  return ReadOnlyPacket(Iconn, q.Sql, q.Args);
}

TResultSet TProcedures::Run(TDbConnection &Iconn, const TGetPageCall &Iargs) const {
  TResultSet rs = GetPage(Iconn, *Iargs.Call);
  MarkPageRead(Iconn, *Iargs.Call);
  return rs;
}

void TProcedures::MarkPageRead(TDbConnection &Iconn, const TProcCall &Icall) const {
  if (!IsFirstPageForMember(Icall)) return;
  const qint64 userId = IntArg(Icall, "UserId", 7, false, 0);
  // Members reread their first page all the time; a write transaction only
  // when the base really moves keeps those reads from queueing on the writer.
  QVariant same;
  {
    TAccessModeScope server(Iconn, EAccessMode::Server);
    same = Iconn.CachedScalar(QStringLiteral("SELECT 1 FROM WL_NewInfoMark WHERE UserId = ? AND LastInfoId = "
                                             "(SELECT coalesce(max(InfoId), 0) FROM WL_info)"),
                              {QVariant(userId)});
  }
  if (same.isValid()) return;
  TRequestScope::GiveWayIf(true);  // a write: not on the network thread
  RunAsServer(
      Iconn,
      QStringLiteral("INSERT INTO WL_NewInfoMark(UserId, LastInfoId) VALUES (?, (SELECT coalesce(max(InfoId), 0) "
                     "FROM WL_info)) ON CONFLICT(UserId) DO UPDATE SET LastInfoId = excluded.LastInfoId"),
      {QVariant(userId)});
}

TResultSet TProcedures::Run(TDbConnection &Iconn, const TGetNewInfoCall &Iargs) const {
  const qint64 userId = Iargs.UserId;
  const QString where = PrepareCondition(Iargs.WhereStr);
  // Read first, outside any write transaction: a slow condition must not
  // hold the database's write lock while it runs.  The rows are bounded by
  // the newest key read here, so listings added meanwhile come next time.
  const qint64 top = ScalarAsServer(Iconn, QStringLiteral("SELECT coalesce(max(InfoId), 0) FROM WL_info")).toLongLong();
  const QVariant mark =
      ScalarAsServer(Iconn, QStringLiteral("SELECT LastInfoId FROM WL_NewInfoMark WHERE UserId = ?"), {userId});
  // Without a mark nothing is new yet: the caller has seen no page.
  const qint64 from = mark.isValid() ? mark.toLongLong() : top;
  QString sql = QStringLiteral("SELECT * FROM VInfo WHERE InfoId > ? AND InfoId <= ?");
  if (!where.isEmpty()) sql += QStringLiteral(" AND (") + where + QLatin1Char(')');
  TResultSet rs = ReadOnlyQuery(Iconn, sql + QStringLiteral(" ORDER BY InfoId DESC"), {QVariant(from), QVariant(top)});
  // The mark in a statement of its own (a short write transaction).
  RunAsServer(Iconn,
              QStringLiteral("INSERT INTO WL_NewInfoMark(UserId, LastInfoId) VALUES (?, ?) "
                             "ON CONFLICT(UserId) DO UPDATE SET LastInfoId = excluded.LastInfoId"),
              {QVariant(userId), QVariant(top)});
  return rs;
}

TResultSet TProcedures::Run(TDbConnection &Iconn, const TGetIntiInfoCall &) const {
  TResultSet rs;
  {
    TAccessModeScope server(Iconn, EAccessMode::Server);
    TStatement st = Iconn.Prepare(QStringLiteral(
        "SELECT (SELECT count(*) FROM WL_UserInfo) AS RegNum,"
        " (SELECT count(*) FROM WL_UserInfo WHERE IsOnline = 1) AS onlinenum,"
        " (SELECT count(*) FROM WL_info WHERE publishTime >= date('now', 'localtime')) AS infoNum,"
        " (SELECT count(*) FROM VInfoOld) AS infooldNum,"
        " (SELECT count(*) FROM WL_UserInfo WHERE LastLoginTime >= date('now', 'localtime')) AS todaynum,"
        " CAST(? AS TEXT) AS ReadInfo, CAST(? AS TEXT) AS updateExe,"
        " (SELECT DbTag || '.' || Counter FROM WL_SysStamp WHERE Id = 1) AS updateSysSet,"
        " ? AS port"));
    Iconn.Bind(st.get(), {QVariant(QString::number(FSettings.ReadInfoSecs)), QVariant(FSettings.UpdateExe),
                          QVariant(qint64(FSettings.DownloadPort))});
    rs = Iconn.Fetch(st.get());
  }
  const int exe = rs.ColumnIndex(QStringLiteral("updateExe"));
  rs.Columns[size_t(exe)].Kind = EColumnKind::String;
  rs.Columns[size_t(exe)].Size = std::max(rs.Columns[size_t(exe)].Size, 20);
  return rs;
}

TResultSet TProcedures::Run(TDbConnection &Iconn, const TGetUserInfoCall &Iargs) const {
  TAccessModeScope server(Iconn, EAccessMode::Server);
  TStatement st = Iconn.Prepare(MemberRowSql(false));
  Iconn.Bind(st.get(), {QVariant(Iargs.UserName)});
  return LogInAnswer(Iconn.Fetch(st.get()), Iargs, [&](qint64 Imember) { return IssueSessionKey(Iconn, Imember); });
}

void TProcedures::Run(TDbConnection &Iconn, const TUpdateUserInfoCall &) const {
  RunAsServer(Iconn,
              QStringLiteral("UPDATE WL_UserInfo SET"
                             " InfoNum = (SELECT count(*) FROM WL_info WHERE publisherUserId = WL_UserInfo.UserId),"
                             " bargainNum = (SELECT count(*) FROM WL_info WHERE publisherUserId = WL_UserInfo.UserId"
                             " AND bargain = 1)"),
              {});
}

void TProcedures::Run(TDbConnection &Iconn, const TUpdateInfoBargainCall &Iargs) const {
  // Only the publisher's answer marks the listing.
  const qint64 publisher = ActingPublisher(Iargs.UserId);
  InTransaction(Iconn, [&] {
    RunAsServer(Iconn, QStringLiteral("UPDATE WL_info SET bargain = ? WHERE InfoId = ? AND publisherUserId = ?"),
                {QVariant(Iargs.Bargain), QVariant(Iargs.InfoId), QVariant(publisher)});
    RunAsServer(Iconn,
                QStringLiteral("UPDATE WL_UserInfo SET bargainNum = (SELECT count(*) FROM WL_info"
                               " WHERE publisherUserId = ? AND bargain = 1) WHERE UserId = ?"),
                {QVariant(publisher), QVariant(publisher)});
  });
}

void TProcedures::Run(TDbConnection &Iconn, const TDelInfoCall &Iargs) const {
  const QVariant owner = ScalarAsServer(Iconn, QStringLiteral("SELECT publisherUserId FROM WL_info WHERE InfoId = ?"),
                                        {QVariant(Iargs.InfoId)});
  CheckListingOwner(owner);
  RunAsServer(Iconn, QStringLiteral("DELETE FROM WL_info WHERE InfoId = ?"), {QVariant(Iargs.InfoId)});
}

}  // namespace vtl::server
