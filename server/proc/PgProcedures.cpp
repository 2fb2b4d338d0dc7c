/*
 * Runs the client's procedures on PostgreSQL. A client's read exists as two texts: SQLite's goes
 * to MirrorShape, which refuses it or gives the result's shape, and PostgreSQL's is then run
 * read-only and its rows are fitted to that shape. The shape must come first, so that a refused
 * statement never reaches PostgreSQL. Page reads and GetNewInfo share one row per member in
 * WL_NewInfoMark, the newest listing key already accounted for. The remaining procedures run fixed
 * statements with bound values, grouped in a transaction where two of them must agree.
 */
#include "proc/PgProcedures.h"

#include "db/DbConnection.h"
#include "db/Passwords.h"
#include "db/Schema.h"
#include "db/pg/PgConnection.h"
#include "db/pg/PgDb.h"
#include "proc/Condition.h"
#include "proc/MemberLogIn.h"
#include "proc/PgMirror.h"
#include "proc/PgPacket.h"
#include "proc/ProcArgs.h"
#include "sql/SqlTokenizer.h"

namespace vtl::server {
namespace {

// A name of the schema as PostgreSQL keeps it (folded to lower case).
QString PgName(const QString &Iname) { return QuoteName(Iname.toLower()); }

// The shape of a result whose columns have no declared type.
TMirrorShape UntypedShape(const QStringList &Inames) {
  TMirrorShape shape;
  for (const QString &n : Inames) {
    TResultColumn c;
    c.Name = n;
    shape.Columns.push_back(c);
  }
  // False for each column, so that kinds are taken from the values; Typed has to stay as long as
  // Columns.
  shape.Typed.assign(shape.Columns.size(), false);
  return shape;
}

// Wrapped in an optional because the parameter lists of a query hold optional texts.
std::optional<QString> Text(qint64 Iv) { return QString::number(Iv); }

// A client's read: judged and shaped by the mirror (SQLite's text, with the
// server's own parameters), run on PostgreSQL read-only under the reader
// role (its text with those values written in: they are the server's
// integers).
TResultSet ClientRead(TPgConnection &Iconn, const QString &IsqliteText, int Iparameters, const QString &IpgText,
                      int ItimeoutMs) {
  // Raises before PostgreSQL is asked anything. Iparameters must equal the number of ? marks in
  // IsqliteText, whose values IpgText already contains.
  const TMirrorShape shape = MirrorShape(IsqliteText, EAccessMode::ClientReadOnly, Iparameters);
  return ShapedResult(Iconn.ReadOnlyQuery(IpgText, ItimeoutMs), shape);
}

// An empty table gives 0 instead of NULL, so the result always reads as a number.
const char kNewestInfo[] = "SELECT coalesce(max(InfoId), 0) FROM WL_info";

// A member's base of GetNewInfo moved to the newest listing ($1: the
// member), written only when it moves (members reread their first page all
// the time; an insert that inserts nothing writes nothing).
const char kMarkStatement[] =
    "INSERT INTO WL_NewInfoMark(UserId, LastInfoId) SELECT $1::bigint, t.top FROM"
    " (SELECT coalesce(max(InfoId), 0) FROM WL_info) AS t(top)"
    " WHERE NOT EXISTS (SELECT 1 FROM WL_NewInfoMark WHERE UserId = $1::bigint AND LastInfoId = t.top)"
    " ON CONFLICT (UserId) DO UPDATE SET LastInfoId = excluded.LastInfoId";

}  // namespace

// Builds both texts of the page or count query, sets Ishape from the mirror, then runs
// PostgreSQL's text. Ishape is filled before the query runs, so it is ready whenever a result is
// returned.
TPgResult TPgProcedures::PageResult(TPgConnection &Iconn, const TProcCall &Icall, int ItimeoutMs, bool Imark,
                                    TMirrorShape &Ishape) const {
  const bool mark = Imark && IsFirstPageForMember(Icall);
  const QString markText = mark ? QString::fromLatin1(kMarkStatement) : QString();
  // Read even when no mark is made, so a UserId that is not an integer is refused for every page
  // read.
  const std::vector<std::optional<QString>> markArgs = {Text(IntArg(Icall, "UserId", 7, false, 0))};
  // The column list comes from this thread's mirror, which saves a round trip to PostgreSQL.
  const TPageArgs a =
      PageArgs(Icall, [](const QString &Isource) { return SourceColumns(MirrorConnection(), Isource); });
  // The mirror judges SQLite's text of the query, PostgreSQL runs its own.
  const QString whereSqlite = WhereClause(PrepareCondition(a.Condition));
  const QString wherePg = WhereClause(PrepareCondition(a.Condition, ESqlTarget::Postgres));
  // Any value but 0 asks for the count: one row with the column Total, without order or limit. The
  // page numbers were still checked by PageArgs.
  if (a.DoCount != 0) {
    const QString head = QStringLiteral("SELECT count(*) AS Total FROM ");
    Ishape = MirrorShape(head + a.Source + whereSqlite, EAccessMode::ClientReadOnly, 0);
    return Iconn.ReadOnlyResult(head + PgName(a.Source) + wherePg, ItimeoutMs, markText, markArgs);
  }
  const QString dir = a.Direction();
  // Rows with equal values in the paged column have no fixed order of their own and could repeat
  // or go missing between pages. The key settles ties in the same direction; it is left out when
  // it is the paged column itself.
  const QString tie = TieKey(a.Source);
  const bool tied = tie.compare(a.Field, Qt::CaseInsensitive) != 0;
  const QString orderSqlite = QuoteName(a.Field) + dir + (tied ? QLatin1Char(',') + QuoteName(tie) + dir : QString());
  const QString orderPg = PgName(a.Field) + dir + (tied ? QLatin1Char(',') + PgName(tie) + dir : QString());
  // The 2 counts the ? marks for limit and offset. PostgreSQL's text carries the numbers instead:
  // page 3 of 100 rows becomes LIMIT 100 OFFSET 200.
  Ishape = MirrorShape(
      QStringLiteral("SELECT * FROM %1%2 ORDER BY %3 LIMIT ? OFFSET ?").arg(a.Source, whereSqlite, orderSqlite),
      EAccessMode::ClientReadOnly, 2);
  return Iconn.ReadOnlyResult(QStringLiteral("SELECT * FROM %1%2 ORDER BY %3 LIMIT %4 OFFSET %5")
                                  .arg(PgName(a.Source), wherePg, orderPg)
                                  .arg(a.PageSize)
                                  .arg(a.Offset()),
                              ItimeoutMs, markText, markArgs);
}

TResultSet TPgProcedures::GetPage(TPgConnection &Iconn, const TProcCall &Icall, int ItimeoutMs, bool Imark) const {
  TMirrorShape shape;
  const TPgResult result = PageResult(Iconn, Icall, ItimeoutMs, Imark, shape);
  return ShapedResult(RowsOf(result.get()), shape);
}

QByteArray TPgProcedures::GetPagePacket(TPgConnection &Iconn, const TProcCall &Icall, int ItimeoutMs,
                                        bool Imark) const {
  // Filled by PageResult and needed by PgPacket, so the two calls cannot be swapped or merged into
  // one expression.
  TMirrorShape shape;
  const TPgResult result = PageResult(Iconn, Icall, ItimeoutMs, Imark, shape);
  return PgPacket(result.get(), shape);
}

// For callers that read the page with Imark false and record it separately. Calls that are not a
// member's first page write nothing.
void TPgProcedures::MarkPageRead(TPgConnection &Iconn, const TProcCall &Icall) const {
  if (IsFirstPageForMember(Icall))
    Iconn.Query(QString::fromLatin1(kMarkStatement), {Text(IntArg(Icall, "UserId", 7, false, 0))});
}

TResultSet TPgProcedures::Run(TPgConnection &Iconn, int ItimeoutMs, const TGetPageCall &Iargs) const {
  return GetPage(Iconn, *Iargs.Call, ItimeoutMs, true);
}

// Returns the listings above the member's mark up to the newest key, then moves the mark there.
// With mark 40 and newest key 45 it reads 41 to 45 and stores 45; a listing 46 added meanwhile is
// left for the next call.
TResultSet TPgProcedures::Run(TPgConnection &Iconn, int ItimeoutMs, const TGetNewInfoCall &Iargs) const {
  const qint64 userId = Iargs.UserId;
  const QString &condition = Iargs.WhereStr;
  // Prepared without WhereClause, since the condition is joined to the key range with AND.
  const QString whereSqlite = PrepareCondition(condition);
  const QString wherePg = PrepareCondition(condition, ESqlTarget::Postgres);
  // The rows are bounded by the newest key read here, so that listings
  // added meanwhile come next time.
  const qint64 top = Iconn.Scalar(QString::fromLatin1(kNewestInfo)).toLongLong();
  const QString mark =
      Iconn.Scalar(QStringLiteral("SELECT LastInfoId FROM WL_NewInfoMark WHERE UserId = $1"), {Text(userId)});
  // Without a mark nothing is new yet: the caller has seen no page.
  const qint64 from = mark.isEmpty() ? top : mark.toLongLong();
  QString sqlite = QStringLiteral("SELECT * FROM VInfo WHERE InfoId > ? AND InfoId <= ?");
  QString pg = QStringLiteral("SELECT * FROM vinfo WHERE infoid > %1 AND infoid <= %2").arg(from).arg(top);
  // The parentheses keep a condition such as "a OR b" inside the key range; without them AND would
  // bind tighter and b would match listings outside it. Appending after arg() has run keeps a
  // percent sign in the condition from being taken for a place marker.
  if (!whereSqlite.isEmpty()) {
    sqlite += QStringLiteral(" AND (") + whereSqlite + QLatin1Char(')');
    pg += QStringLiteral(" AND (") + wherePg + QLatin1Char(')');
  }
  // One text serves both databases: the unquoted name is folded to lower case by PostgreSQL.
  const QString order = QStringLiteral(" ORDER BY InfoId DESC");
  TResultSet rs = ClientRead(Iconn, sqlite + order, 2, pg + order, ItimeoutMs);
  // Written after the read, so a refused or failing condition leaves the mark where it was. It is
  // also written when no row came back, which gives a first-time caller a base; listings the
  // condition left out are passed over for good.
  Iconn.Query(QStringLiteral("INSERT INTO WL_NewInfoMark(UserId, LastInfoId) VALUES ($1, $2) "
                             "ON CONFLICT (UserId) DO UPDATE SET LastInfoId = excluded.LastInfoId"),
              {Text(userId), Text(top)});
  return rs;
}

TResultSet TPgProcedures::Run(TPgConnection &Iconn, int, const TGetIntiInfoCall &) const {
  // "Today" is the date in the server's zone (the session keeps it).
  const TPgRows rows =
      Iconn.Query(QStringLiteral("SELECT (SELECT count(*) FROM WL_UserInfo) AS RegNum,"
                                 " (SELECT count(*) FROM WL_UserInfo WHERE IsOnline = 1) AS onlinenum,"
                                 " (SELECT count(*) FROM WL_info WHERE publishTime >= current_date) AS infoNum,"
                                 " (SELECT count(*) FROM VInfoOld) AS infooldNum,"
                                 " (SELECT count(*) FROM WL_UserInfo WHERE LastLoginTime >= current_date) AS todaynum,"
                                 " $1::text AS ReadInfo, $2::text AS updateExe,"
                                 " (SELECT DbTag || '.' || Counter FROM WL_SysStamp WHERE Id = 1) AS updateSysSet,"
                                 " $3::bigint AS port"),
                  {QString::number(FSettings.ReadInfoSecs), FSettings.UpdateExe, Text(FSettings.DownloadPort)});
  // Restores the spelling PostgreSQL folds away. The names follow the order of the SELECT, and
  // their count must match its nine columns or the shape is not used.
  TResultSet rs = ShapedResult(rows, UntypedShape({"RegNum", "onlinenum", "infoNum", "infooldNum", "todaynum",
                                                   "ReadInfo", "updateExe", "updateSysSet", "port"}));
  // Without a declared type the kind would follow the value, so it is fixed here as a string of at
  // least 20: a size of 12 becomes 20, one of 35 stays.
  TResultColumn &exe = rs.Columns[size_t(rs.ColumnIndex(QStringLiteral("updateExe")))];
  exe.Kind = EColumnKind::String;
  exe.Size = std::max(exe.Size, 20);
  return rs;
}

TResultSet TPgProcedures::Run(TPgConnection &Iconn, int, const TGetUserInfoCall &Iargs) const {
  // The shape comes from SQLite's form of the same text.
  const TMirrorShape shape = MirrorShape(MemberRowSql(false), EAccessMode::Server);
  // The name is bound as a parameter, not written into the text. LogInAnswer receives the row and
  // a callback that issues the session key on this same connection.
  TResultSet row = ShapedResult(Iconn.Query(MemberRowSql(true), {Iargs.UserName}), shape);
  return LogInAnswer(std::move(row), Iargs, [&](qint64 Imember) { return IssuePgSessionKey(Iconn, Imember); });
}

// Stores only the key's digest with the member and an expiry time; the key itself exists just in
// the returned value. Both statements share a transaction, and the key is returned after it has
// ended.
QString IssuePgSessionKey(TPgConnection &Iconn, qint64 Imember) {
  const QString key = NewSessionKey();
  InPgTransaction(Iconn, [&] {
    Iconn.Query(SessionKeyDropSql(true), {Text(NowSeconds())});
    Iconn.Query(SessionKeyKeepSql(true),
                {SessionKeyDigest(key), Text(Imember), Text(NowSeconds() + kSessionKeySeconds)});
  });
  return key;
}

// Recounts both numbers for every member from the listings, so running it again gives the same
// result and members without listings get 0.
void TPgProcedures::Run(TPgConnection &Iconn, int, const TUpdateUserInfoCall &) const {
  Iconn.Query(
      QStringLiteral("UPDATE WL_UserInfo SET"
                     " InfoNum = (SELECT count(*) FROM WL_info WHERE publisherUserId = WL_UserInfo.UserId),"
                     " bargainNum = (SELECT count(*) FROM WL_info WHERE publisherUserId = WL_UserInfo.UserId"
                     " AND bargain = 1)"));
}

void TPgProcedures::Run(TPgConnection &Iconn, int, const TUpdateInfoBargainCall &Iargs) const {
  // Only the publisher's answer marks the listing.
  const qint64 publisher = ActingPublisher(Iargs.UserId);
  // One transaction, so that the listing's flag and the publisher's count change together.
  InPgTransaction(Iconn, [&] {
    // A listing of another publisher matches no row and stays as it is.
    Iconn.Query(QStringLiteral("UPDATE WL_info SET bargain = $1 WHERE InfoId = $2 AND publisherUserId = $3"),
                {Text(Iargs.Bargain), Text(Iargs.InfoId), Text(publisher)});
    // Counted anew instead of adding or subtracting one, so repeating the same answer cannot make
    // the number drift.
    Iconn.Query(QStringLiteral("UPDATE WL_UserInfo SET bargainNum = (SELECT count(*) FROM WL_info"
                               " WHERE publisherUserId = $1 AND bargain = 1) WHERE UserId = $1"),
                {Text(publisher)});
  });
}

void TPgProcedures::Run(TPgConnection &Iconn, int, const TDelInfoCall &Iargs) const {
  // The owner is read first so that the check can raise before anything is deleted. An unknown
  // InfoId is no error: there is no owner to check and nothing to delete.
  const TPgRows owner =
      Iconn.Query(QStringLiteral("SELECT publisherUserId FROM WL_info WHERE InfoId = $1"), {Text(Iargs.InfoId)});
  if (!owner.Rows.empty() && owner.Rows[0][0]) CheckListingOwner(QVariant(owner.Rows[0][0]->toLongLong()));
  Iconn.Query(QStringLiteral("DELETE FROM WL_info WHERE InfoId = $1"), {Text(Iargs.InfoId)});
}

}  // namespace vtl::server
