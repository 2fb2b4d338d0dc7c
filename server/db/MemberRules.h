#pragma once
// Who may write which rows, in one table for both storages (MemberRules.cpp):
// a member writes what is theirs, an administrator everything, and nobody
// writes on behalf of an anonymous connection but a registration.  The
// database enforces the rules itself with triggers, so that no statement a
// client writes can route around them; the triggers ask the functions
// vtl_member() (the session's member: NULL for the server's own work, 0 for
// a connection nobody logged in on) and vtl_is_admin() (1 for the server's
// own work).  Members' passwords live in the server's table WL_UserSecret,
// where a trigger moves whatever a client writes to WL_UserInfo.Password,
// hashed (vtl_password_hash); session keys in WL_SessionKey.
#include <QString>
#include <QStringList>

struct sqlite3;

namespace vtl::server {

struct TAuthState;

// One rule: the conditions (SQL over new.* and old.*, the same text on
// both storages) a member's write must meet; administrators and the
// server's own statements are not held to them.
struct TWriteRule {
  const char *Table;
  const char *Insert;  // nullptr: only administrators add rows
  const char *Change;  // nullptr: only administrators change rows
  const char *Remove;  // nullptr: only administrators delete rows
  // Columns only administrators may change (space separated; may be "").
  const char *AdminColumns;
};
const TWriteRule *WriteRules(int *Icount);

// The message a refused write gets (the client shows it as it is).
extern const char *const kNotYoursMessage;

// vtl_member(), vtl_is_admin() and vtl_password_hash(text) on Idb; Iauth
// tells the server's own statements from a client's.
void RegisterMemberFunctions(sqlite3 *Idb, const TAuthState *Iauth);

// SQLite: the server's secret tables, the password triggers and the write
// rules' triggers, each statement safe to run again.
QStringList MemberRuleStatements();
// Turns the scrambled passwords an older database keeps into hashes;
// the number of members converted.  Run in a transaction of the caller's.
class TDbConnection;
int ConvertStoredPasswords(TDbConnection &Iconn);

// PostgreSQL: the same tables, functions and triggers.
QStringList PgMemberRuleStatements();

}  // namespace vtl::server
