#include "db/Authorizer.h"

#include <sqlite3.h>

#include <QString>
#include <cstring>

#include "db/Schema.h"

namespace vtl::server {
namespace {

bool IsDeniedFunction(const char *Iname) {
  static const char *const denied[] = {"load_extension", "readfile",      "writefile", "edit",
                                       "fts3_tokenizer", "sqlite_dbpage", "zipfile"};
  if (!Iname) return false;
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
  }
  if (rc != SQLITE_OK) ++state->Denials;
  return rc;
}

}  // namespace

void InstallAuthorizer(sqlite3 *Idb, TAuthState *Istate) { sqlite3_set_authorizer(Idb, Authorize, Istate); }

}  // namespace vtl::server
