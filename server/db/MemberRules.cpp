/*
 * Turns one table of SQL conditions into database triggers that refuse a member's write to rows
 * that are not theirs, on SQLite and on PostgreSQL. Condition() makes each rule into an
 * expression, and the two statement builders wrap it in trigger text for their caller to run. On
 * SQLite the triggers call the functions registered here, which read the connection's access mode
 * and the running thread's session, so a connection needs them registered before it writes to
 * these tables. On PostgreSQL functions of the same names read session settings instead.
 */
#include "db/MemberRules.h"

#include <sqlite3.h>

#include "db/Authorizer.h"
#include "db/DbConnection.h"
#include "db/MemberSession.h"
#include "db/Passwords.h"

namespace vtl::server {
namespace {

// The rules.  "vtl_member()" is the member the connection logged in as.
// A row of WL_UserInfo whose UserId is still empty is being made (a trigger
// fills it), and one that still holds a password is having it moved away:
// those steps of the server's own triggers are not a member's change.
const TWriteRule kWriteRules[] = {
    {"WL_info", "new.publisherUserId = vtl_member()",
     "old.publisherUserId = vtl_member() AND new.publisherUserId = old.publisherUserId",
     "old.publisherUserId = vtl_member()", ""},
    {"WL_Friends", "new.UserId = vtl_member()", "old.UserId = vtl_member() AND new.UserId = old.UserId",
     "old.UserId = vtl_member()", ""},
    {"WL_UserPic", "new.UserId = vtl_member()", "old.UserId = vtl_member() AND new.UserId = old.UserId",
     "old.UserId = vtl_member()", ""},
    // A deal request is the sender's; the listing's publisher answers it.
    {"WL_bargain", "new.SendUserId = vtl_member()",
     "new.SendUserId = old.SendUserId AND new.InfoID = old.InfoID AND (old.SendUserId = vtl_member()"
     " OR (SELECT publisherUserId FROM WL_info WHERE InfoId = old.InfoID) = vtl_member())",
     "old.SendUserId = vtl_member() OR (SELECT publisherUserId FROM WL_info WHERE InfoId = old.InfoID) = vtl_member()",
     ""},
    // Anyone may register (without rights); a member keeps their own record
    // but not its rights, level, kind, fees or payments.
    {"WL_UserInfo", "coalesce(new.IsAdmin, 0) = 0 AND coalesce(new.LeiJiJE, 0) = 0",
     "old.UserId IS NULL OR coalesce(old.Password, '') <> ''"
     " OR (old.UserId = vtl_member() AND new.UserId = old.UserId AND new.ID = old.ID)",
     nullptr, "IsAdmin sex VipID VipType Fee LeiJiJE"},
    {"WL_Addr", nullptr, nullptr, nullptr, ""},
    {"WL_Foruminfo", nullptr, nullptr, nullptr, ""},
    {"WL_VIP", nullptr, nullptr, nullptr, ""},
    {"WL_VIPLeiXing", nullptr, nullptr, nullptr, ""},
    {"WL_AD", nullptr, nullptr, nullptr, ""},
};

enum class EStorage { Sqlite, Postgres };

// The condition a write must meet: the rule's, and the administrators'
// columns unchanged.
QString Condition(const char *Irule, const char *IadminColumns, EStorage Istorage) {
  // A missing rule becomes a condition no row meets, which leaves the write to administrators. The
  // parentheses keep a rule's OR parts together when AND terms follow; without them the first
  // alternatives for WL_UserInfo would skip the column checks.
  QString c = Irule ? QStringLiteral("(%1)").arg(QLatin1String(Irule)) : QStringLiteral("1 = 0");
  // Only updates pass a column list, as an insert has no old row and a delete no new one. The
  // comparison is null-safe: with a plain =, a column that is NULL before and after would give
  // NULL and have the write refused.
  if (IadminColumns)
    for (const QString &col : QString::fromLatin1(IadminColumns).split(QLatin1Char(' '), Qt::SkipEmptyParts))
      c += Istorage == EStorage::Sqlite ? QStringLiteral(" AND new.%1 IS old.%1").arg(col)
                                        : QStringLiteral(" AND new.%1 IS NOT DISTINCT FROM old.%1").arg(col);
  return c;
}

QString Quoted(const QString &Itext) {
  return QLatin1Char('\'') + QString(Itext).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

// SQLite calls this on the thread that steps the statement, so it finds the session of the request
// running there. Server mode covers the server's own statements made during a member's request,
// and a missing session covers work done outside any request.
void MemberFunc(sqlite3_context *Ictx, int, sqlite3_value **) {
  const auto *auth = static_cast<const TAuthState *>(sqlite3_user_data(Ictx));
  if (auth->Mode == EAccessMode::Server || !CurrentSession()) return sqlite3_result_null(Ictx);
  sqlite3_result_int64(Ictx, CurrentMember().Id);
}

void IsAdminFunc(sqlite3_context *Ictx, int, sqlite3_value **) {
  const auto *auth = static_cast<const TAuthState *>(sqlite3_user_data(Ictx));
  sqlite3_result_int(Ictx, auth->Mode == EAccessMode::Server || !CurrentSession() || CurrentMember().Admin ? 1 : 0);
}

// The text is fetched before its byte count, because sqlite3_value_text may convert the value and
// the count must belong to the converted form.
void PasswordHashFunc(sqlite3_context *Ictx, int, sqlite3_value **Iargv) {
  const auto *txt = reinterpret_cast<const char *>(sqlite3_value_text(Iargv[0]));
  const QString sent = QString::fromUtf8(txt ? txt : "", sqlite3_value_bytes(Iargv[0]));
  // A C++ exception must not pass through SQLite's C code, so a failure becomes an SQL error,
  // which stops the write that fired the trigger.
  try {
    const QByteArray hash = HashPassword(ClearPassword(sent)).toLatin1();
    sqlite3_result_text(Ictx, hash.constData(), int(hash.size()), SQLITE_TRANSIENT);
  } catch (const std::exception &e) {
    sqlite3_result_error(Ictx, e.what(), -1);
  }
}

}  // namespace

// PostgreSQL's RAISE EXCEPTION takes this as its format string, where a percent sign is a
// placeholder, so the text must not contain one.
const char *const kNotYoursMessage = "无权修改：只能修改自己的数据（管理员除外）";

const TWriteRule *WriteRules(int *Icount) {
  *Icount = int(std::size(kWriteRules));
  return kWriteRules;
}

// The functions keep Iauth as a bare pointer and read its mode at each call, so it must outlive
// their use on Idb. They are not marked deterministic, because their results depend on the session
// or, for the hash, on a new salt.
void RegisterMemberFunctions(sqlite3 *Idb, const TAuthState *Iauth) {
  void *auth = const_cast<TAuthState *>(Iauth);
  sqlite3_create_function_v2(Idb, "vtl_member", 0, SQLITE_UTF8 | SQLITE_INNOCUOUS, auth, MemberFunc, nullptr, nullptr,
                             nullptr);
  sqlite3_create_function_v2(Idb, "vtl_is_admin", 0, SQLITE_UTF8 | SQLITE_INNOCUOUS, auth, IsAdminFunc, nullptr,
                             nullptr, nullptr);
  sqlite3_create_function_v2(Idb, "vtl_password_hash", 1, SQLITE_UTF8 | SQLITE_INNOCUOUS, auth, PasswordHashFunc,
                             nullptr, nullptr, nullptr);
}

// The statements have to run in this order, since the index needs its table, and WL_UserInfo and
// the other ruled tables must already exist for triggers to be made on them.
QStringList MemberRuleStatements() {
  QStringList out;
  out << QStringLiteral("CREATE TABLE IF NOT EXISTS WL_UserSecret(UserId INTEGER PRIMARY KEY, Hash TEXT NOT NULL)")
      << QStringLiteral(
             "CREATE TABLE IF NOT EXISTS WL_SessionKey(Digest TEXT PRIMARY KEY, UserId INTEGER NOT NULL,"
             " Expires INTEGER NOT NULL)")
      << QStringLiteral("CREATE INDEX IF NOT EXISTS ix_SessionKey_User ON WL_SessionKey(UserId)");
  // Whatever a client writes as a password is hashed and moved away at once.
  const QString move = QStringLiteral(
      " WHEN coalesce(new.Password, '') <> '' BEGIN"
      " INSERT OR REPLACE INTO WL_UserSecret(UserId, Hash) VALUES (new.ID, vtl_password_hash(new.Password));"
      " UPDATE WL_UserInfo SET Password = '' WHERE ID = new.ID; END");
  // WL_UserSecret.UserId holds the member's ID column, because UserId may still be empty when a
  // row is added, while WL_SessionKey.UserId holds the UserId itself; hence old.ID and old.UserId
  // in the clean-up. Blanking the password updates the same column again, but the WHEN clause is
  // then false, so the move does not repeat. Writing an empty password leaves the stored hash as
  // it was.
  out << QStringLiteral("CREATE TRIGGER IF NOT EXISTS UserInfo_PasswordAdd AFTER INSERT ON WL_UserInfo") + move
      << QStringLiteral("CREATE TRIGGER IF NOT EXISTS UserInfo_PasswordSet AFTER UPDATE OF Password ON WL_UserInfo") +
             move
      << QStringLiteral(
             "CREATE TRIGGER IF NOT EXISTS UserInfo_SecretGone AFTER DELETE ON WL_UserInfo BEGIN"
             " DELETE FROM WL_UserSecret WHERE UserId = old.ID; DELETE FROM WL_SessionKey WHERE UserId = old.UserId; "
             "END");
  // ABORT undoes everything the refused statement has changed so far but leaves an open
  // transaction open.
  const QString refuse =
      QStringLiteral(" BEGIN SELECT RAISE(ABORT, %1); END").arg(Quoted(QString::fromUtf8(kNotYoursMessage)));
  for (const TWriteRule &r : kWriteRules) {
    const QString t = QLatin1String(r.Table);
    // The coalesce turns an unknown result into a refusal: where old.UserId is NULL and the member
    // is 5, the comparison gives NULL, and without it the WHEN clause would not hold and the write
    // would pass.
    const auto trigger = [&](const char *Iname, const char *Iwhen, const QString &Icondition) {
      out << QStringLiteral(
                 "CREATE TRIGGER IF NOT EXISTS vtl_rule_%1_%2 BEFORE %3 ON %1"
                 " WHEN vtl_is_admin() = 0 AND NOT coalesce(%4, 1 = 0)")
                     .arg(t, QLatin1String(Iname), QLatin1String(Iwhen), Icondition) +
                 refuse;
    };
    trigger("add", "INSERT", Condition(r.Insert, nullptr, EStorage::Sqlite));
    trigger("change", "UPDATE", Condition(r.Change, r.AdminColumns, EStorage::Sqlite));
    trigger("remove", "DELETE", Condition(r.Remove, nullptr, EStorage::Sqlite));
  }
  return out;
}

// The triggers of MemberRuleStatements must be in place, since the update writes each value back
// unchanged just to fire one. The count is taken first because the update empties the column; a
// second run finds nothing and returns 0.
int ConvertStoredPasswords(TDbConnection &Iconn) {
  const int n =
      Iconn.Scalar(QStringLiteral("SELECT count(*) FROM WL_UserInfo WHERE coalesce(Password, '') <> ''")).toInt();
  // The trigger hashes each one as it is written again.
  if (n > 0)
    Iconn.ExecScript(QStringLiteral("UPDATE WL_UserInfo SET Password = Password WHERE coalesce(Password, '') <> ''"));
  return n;
}

// A setting that is absent or empty counts as the server's own work, so vtl.admin has to hold
// another value, such as 0, while a member's statement runs for the rules to apply. Functions are
// replaced and triggers dropped and made again, so a rerun also puts changed rules into force.
QStringList PgMemberRuleStatements() {
  QStringList out;
  out << QStringLiteral("CREATE TABLE IF NOT EXISTS WL_UserSecret(UserId bigint PRIMARY KEY, Hash text NOT NULL)")
      << QStringLiteral(
             "CREATE TABLE IF NOT EXISTS WL_SessionKey(Digest text PRIMARY KEY, UserId bigint NOT NULL,"
             " Expires bigint NOT NULL)")
      << QStringLiteral("CREATE INDEX IF NOT EXISTS ix_SessionKey_User ON WL_SessionKey(UserId)")
      // A password a client writes waits here, inside the writing
      // transaction, until the server hashes it before the commit.
      << QStringLiteral(
             "CREATE TABLE IF NOT EXISTS vtl_password_pending(UserId bigint PRIMARY KEY, Sent text NOT NULL)")
      << QStringLiteral(
             "CREATE OR REPLACE FUNCTION vtl_member() RETURNS bigint LANGUAGE sql STABLE AS"
             " $$ SELECT nullif(current_setting('vtl.member', true), '')::bigint $$")
      << QStringLiteral(
             "CREATE OR REPLACE FUNCTION vtl_is_admin() RETURNS integer LANGUAGE sql STABLE AS"
             " $$ SELECT CASE WHEN coalesce(current_setting('vtl.admin', true), '') IN ('', '1') THEN 1 ELSE 0 END $$")
      << QStringLiteral(
             "CREATE OR REPLACE FUNCTION vtl_password_move() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN"
             " IF coalesce(NEW.Password, '') <> '' THEN"
             " INSERT INTO vtl_password_pending(UserId, Sent) VALUES (NEW.ID, NEW.Password)"
             " ON CONFLICT (UserId) DO UPDATE SET Sent = EXCLUDED.Sent;"
             " NEW.Password := ''; END IF; RETURN NEW; END $$")
      << QStringLiteral("DROP TRIGGER IF EXISTS UserInfo_Password ON WL_UserInfo")
      << QStringLiteral(
             "CREATE TRIGGER UserInfo_Password BEFORE INSERT OR UPDATE OF Password ON WL_UserInfo"
             " FOR EACH ROW EXECUTE FUNCTION vtl_password_move()")
      << QStringLiteral(
             "CREATE OR REPLACE FUNCTION vtl_secret_gone() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN"
             " DELETE FROM WL_UserSecret WHERE UserId = OLD.ID; DELETE FROM WL_SessionKey WHERE UserId = OLD.UserId;"
             " RETURN OLD; END $$")
      << QStringLiteral("DROP TRIGGER IF EXISTS UserInfo_SecretGone ON WL_UserInfo")
      << QStringLiteral(
             "CREATE TRIGGER UserInfo_SecretGone AFTER DELETE ON WL_UserInfo FOR EACH ROW EXECUTE FUNCTION "
             "vtl_secret_gone()");
  const QString message = Quoted(QString::fromUtf8(kNotYoursMessage));
  for (const TWriteRule &r : kWriteRules) {
    const QString t = QLatin1String(r.Table);
    // TG_OP is tested in an outer IF of its own, so that a condition naming OLD or NEW is
    // evaluated only for an operation that has that row.
    const auto check = [&](const char *Iop, const QString &Icondition) {
      return QStringLiteral(" IF TG_OP = '%1' THEN IF NOT coalesce(%2, false) THEN RAISE EXCEPTION %3; END IF; END IF;")
          .arg(QLatin1String(Iop), Icondition, message);
    };
    QString body = QStringLiteral(
                       "CREATE OR REPLACE FUNCTION vtl_rule_%1() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN"
                       " IF vtl_is_admin() = 0 THEN")
                       .arg(t);
    body += check("INSERT", Condition(r.Insert, nullptr, EStorage::Postgres));
    body += check("UPDATE", Condition(r.Change, r.AdminColumns, EStorage::Postgres));
    body += check("DELETE", Condition(r.Remove, nullptr, EStorage::Postgres));
    // A BEFORE trigger must return a row for the write to go on. NEW is NULL on a delete, and
    // returning it would silently skip the delete.
    body += QStringLiteral(" END IF; IF TG_OP = 'DELETE' THEN RETURN OLD; END IF; RETURN NEW; END $$");
    // PostgreSQL fires a table's BEFORE triggers in name order, so on WL_UserInfo the password is
    // moved away before vtl_rule looks at the new row.
    out << body << QStringLiteral("DROP TRIGGER IF EXISTS vtl_rule ON %1").arg(t)
        << QStringLiteral(
               "CREATE TRIGGER vtl_rule BEFORE INSERT OR UPDATE OR DELETE ON %1 FOR EACH ROW EXECUTE "
               "FUNCTION vtl_rule_%1()")
               .arg(t);
  }
  return out;
}

}  // namespace vtl::server
