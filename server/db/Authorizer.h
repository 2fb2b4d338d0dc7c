#pragma once
// The SQLite authorizer every server connection runs under.  Client
// statements may read and write only the public tables and views; they may
// not attach files, change the schema, run PRAGMA, open transactions of their
// own or load extensions.  Conditions that must not write run under a
// read-only mode that also refuses INSERT, UPDATE and DELETE.
#include <QString>

struct sqlite3;

namespace vtl::server {

enum class EAccessMode {
  Server,          // the server's own statements: schema, seed, procedures
  Client,          // a statement a client sent
  ClientReadOnly,  // a client condition that must only read
};

struct TAuthState {
  EAccessMode Mode = EAccessMode::Server;
  int Denials = 0;          // refusals since the mode was last set
  bool NeedsLogIn = false;  // one of them because nobody has logged in on the connection
  int Ignores = 0;          // columns read as NULL since the mode was last set
  bool Reveal = false;      // read those columns after all (to learn where they are used)
};

// What a connection nobody has logged in on may read: the catalogues and
// the member names (a registration checks that a name is free).  Columns
// of WL_UserInfo other than these read as NULL there.
bool AnonymousMayRead(const QString &Itable);
bool AnonymousSeesColumn(const QString &Itable, const QString &Icolumn);
// What it may write: a registration's new WL_UserInfo row.
bool AnonymousMayInsert(const QString &Itable);

// The message of a statement refused because nobody has logged in.
extern const char *const kLogInFirstMessage;

// Installs the authorizer on Idb; Istate must outlive the connection.
void InstallAuthorizer(sqlite3 *Idb, TAuthState *Istate);

}  // namespace vtl::server
