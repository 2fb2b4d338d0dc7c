/*
 * Decides, while SQLite compiles a statement, whether the actions in it may happen. Authorize is
 * the callback; it takes the mode from the connection's TAuthState, lets server statements do
 * nearly everything, and puts client ones through ClientDecision and, while nobody is logged in,
 * AnonymousDecision too. The answer is OK, DENY, which makes the prepare fail, or IGNORE, which
 * makes a column read as NULL. Refusals and ignored columns are counted in that shared state, from
 * which TDbConnection words its errors and finds hidden columns.
 */
#include "db/Authorizer.h"

#include <sqlite3.h>

#include <QString>
#include <cstring>

#include "db/MemberSession.h"
#include "db/Schema.h"

namespace vtl::server {
namespace {

bool IsDeniedFunction(const char *Iname) {
  static const char *const denied[] = {"load_extension", "readfile",      "writefile", "edit",
                                       "fts3_tokenizer", "sqlite_dbpage", "zipfile"};
  if (!Iname) return false;
  // SQL function names ignore case, so the comparison does too: "ReadFile" is refused like
  // "readfile".
  for (const char *d : denied)
    if (sqlite3_stricmp(Iname, d) == 0) return true;
  return false;
}

// A table named by a client statement; statements inside our triggers
// (Itrigger set) may also reach the server's own tables.
bool TableAllowed(const char *Itable, const char *Itrigger) {
  if (!Itable) return true;
  if (Itrigger) return std::strncmp(Itable, "sqlite_", 7) != 0;
  return IsPublicTable(QString::fromUtf8(Itable));
}

// A connection nobody logged in on: the catalogues, member names and a
// registration.  Statements of the server's triggers are not held to it.
int AnonymousDecision(int Iaction, const char *Iarg1, const char *Iarg2, const char *Itrigger, TAuthState *Istate) {
  // SQLite passes the innermost trigger or view in this one argument, so a view has to be told
  // from a trigger by its name.
  if (Itrigger) {
    // Our triggers run whatever they were made to; a view is read only by
    // members.
    if (!PublicViews().contains(QString::fromUtf8(Itrigger), Qt::CaseInsensitive)) return SQLITE_OK;
    Istate->NeedsLogIn = true;
    return SQLITE_DENY;
  }
  const QString table = QString::fromUtf8(Iarg1 ? Iarg1 : "");
  switch (Iaction) {
    case SQLITE_READ:
      if (!AnonymousMayRead(table)) break;
      // WL_UserInfo.UserName gives OK and a column outside the visible three gives IGNORE; with
      // Reveal set both give OK, so that PrepareNext can find where the column is used.
      return Istate->Reveal || AnonymousSeesColumn(table, QString::fromUtf8(Iarg2 ? Iarg2 : "")) ? SQLITE_OK
                                                                                                 : SQLITE_IGNORE;
    case SQLITE_INSERT:
      if (AnonymousMayInsert(table)) return SQLITE_OK;
      break;
    case SQLITE_UPDATE:
    case SQLITE_DELETE:
      break;
    // Reached only with actions ClientDecision has accepted, such as SELECT or a permitted
    // function, so OK opens nothing new.
    default:
      return SQLITE_OK;
  }
  Istate->NeedsLogIn = true;
  return SQLITE_DENY;
}

int ClientDecision(int Iaction, const char *Iarg1, const char *Iarg2, const char *Itrigger, bool IreadOnly) {
  switch (Iaction) {
    case SQLITE_SELECT:
    case SQLITE_RECURSIVE:
      return SQLITE_OK;
    case SQLITE_READ:
      return TableAllowed(Iarg1, Itrigger) ? SQLITE_OK : SQLITE_DENY;
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_DELETE:
      if (IreadOnly && !Itrigger) return SQLITE_DENY;
      return TableAllowed(Iarg1, Itrigger) ? SQLITE_OK : SQLITE_DENY;
    case SQLITE_FUNCTION:
      // Hashing a password is for the server's trigger, not for the asking.
      if (!Itrigger && Iarg2 && sqlite3_stricmp(Iarg2, "vtl_password_hash") == 0) return SQLITE_DENY;
      return IsDeniedFunction(Iarg2) ? SQLITE_DENY : SQLITE_OK;
    default:  // ATTACH, PRAGMA, CREATE/DROP/ALTER, TRANSACTION, SAVEPOINT, ANALYZE, ...
      return SQLITE_DENY;
  }
}

int Authorize(void *Iuser, int Iaction, const char *Iarg1, const char *Iarg2, const char *, const char *Itrigger) {
  auto *state = static_cast<TAuthState *>(Iuser);
  int rc = SQLITE_OK;
  if (state->Mode == EAccessMode::Server) {
    if (Iaction == SQLITE_ATTACH || Iaction == SQLITE_DETACH || (Iaction == SQLITE_FUNCTION && IsDeniedFunction(Iarg2)))
      rc = SQLITE_DENY;
  } else {
    rc = ClientDecision(Iaction, Iarg1, Iarg2, Itrigger, state->Mode == EAccessMode::ClientReadOnly);
    // Asked second and only after an OK, so it can narrow what a client may do but not widen it.
    if (rc == SQLITE_OK && NobodyLoggedIn()) rc = AnonymousDecision(Iaction, Iarg1, Iarg2, Itrigger, state);
  }
  if (rc == SQLITE_IGNORE)
    ++state->Ignores;
  else if (rc != SQLITE_OK)
    ++state->Denials;
  return rc;
}

}  // namespace

const char *const kLogInFirstMessage = "请先登录：未登录的连接只能登录或注册";

bool AnonymousMayRead(const QString &Itable) {
  static const char *const tables[] = {"WL_Addr", "WL_Foruminfo", "WL_VIP", "WL_VIPLeiXing", "WL_AD", "WL_UserInfo"};
  for (const char *t : tables)
    if (Itable.compare(QLatin1String(t), Qt::CaseInsensitive) == 0) return true;
  return false;
}

// TDbConnection::HiddenColumns asks this as well; both uses must agree, or its count of hidden
// columns would not match the ignores.
bool AnonymousSeesColumn(const QString &Itable, const QString &Icolumn) {
  if (Itable.compare(QLatin1String("WL_UserInfo"), Qt::CaseInsensitive) != 0) return true;
  for (const char *c : {"ID", "UserId", "UserName"})
    if (Icolumn.compare(QLatin1String(c), Qt::CaseInsensitive) == 0) return true;
  return false;
}

bool AnonymousMayInsert(const QString &Itable) {
  return Itable.compare(QLatin1String("WL_UserInfo"), Qt::CaseInsensitive) == 0;
}

void InstallAuthorizer(sqlite3 *Idb, TAuthState *Istate) { sqlite3_set_authorizer(Idb, Authorize, Istate); }

}  // namespace vtl::server
