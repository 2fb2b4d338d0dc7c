#pragma once
// The server's PostgreSQL database: on start the schema (and the demo seed)
// when the database has none, created by one node only when several start at
// once; then a pool of connections, one per worker (TConnectionPool, as
// TServerDb's SQLite connections).
#include <QString>
#include <functional>

#include "db/ConnectionPool.h"
#include "db/ServerDb.h"
#include "db/pg/PgConnection.h"

namespace vtl::server {

class TPgDb {
 public:
  // Connects with Iconninfo; a database without this server's schema gets
  // it (with ESeed::Demo, the demo data too).  Raises ESqlError when the
  // database cannot be reached or the schema cannot be made.
  TPgDb(const QString &Iconninfo, ESeed Iseed);
  ~TPgDb();
  TPgDb(const TPgDb &) = delete;
  TPgDb &operator=(const TPgDb &) = delete;

  // Whether this start created the schema.
  bool Created() const { return FCreated; }
  // Members whose scrambled password an older database kept, hashed on opening.
  int ConvertedPasswords() const { return FConvertedPasswords; }
  TDbCounts Counts();
  // The connection string without its password (for the log).
  QString Description() const;

  // A pooled connection for one request; back in the pool when the lease
  // ends.  A connection left inside a transaction is rolled back first.
  using TLease = TConnectionPool<TPgConnection>::TLease;
  TLease Acquire() { return FPool.Acquire(); }

  // The next free value of a key column: above the column's largest value
  // and every value handed out before, by any node of the database; an
  // identity column's sequence moves past it, so that inserts without a key
  // never take it.  Runs in the caller's transaction when there is one.
  qint64 NextKey(TPgConnection &Iconn, const QString &Itable, const QString &Icolumn);

 private:
  QString FConninfo;
  bool FCreated = false;
  int FConvertedPasswords = 0;
  TConnectionPool<TPgConnection> FPool;
};

// Runs Ibody in one transaction on Iconn, rolling back when it throws; inside
// a transaction already, Ibody simply runs in it.
void InPgTransaction(TPgConnection &Iconn, const std::function<void()> &Ibody);

// The key of the advisory lock that serialises schema changes of nodes
// sharing a database.
inline constexpr qint64 kPgSchemaLock = 0x56544c0001;

}  // namespace vtl::server
