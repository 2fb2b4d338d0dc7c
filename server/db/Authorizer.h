#pragma once
// The SQLite authorizer every server connection runs under.  Client
// statements may read and write only the public tables and views; they may
// not attach files, change the schema, run PRAGMA, open transactions of their
// own or load extensions.  Conditions that must not write run under a
// read-only mode that also refuses INSERT, UPDATE and DELETE.
struct sqlite3;

namespace vtl::server {

enum class EAccessMode {
  Server,          // the server's own statements: schema, seed, procedures
  Client,          // a statement a client sent
  ClientReadOnly,  // a client condition that must only read
};

struct TAuthState {
  EAccessMode Mode = EAccessMode::Server;
  int Denials = 0;  // refusals since the mode was last set
};

// Installs the authorizer on Idb; Istate must outlive the connection.
void InstallAuthorizer(sqlite3 *Idb, TAuthState *Istate);

}  // namespace vtl::server
