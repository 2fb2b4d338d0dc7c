#pragma once
// The server's PostgreSQL database: on start the schema (and the demo seed)
// when the database has none, created by one node only when several start at
// once; then a pool of connections, one per worker, leased as TServerDb
// leases its SQLite connections.
#include <QString>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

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
  TDbCounts Counts();
  // The connection string without its password (for the log).
  QString Description() const;

  // A pooled connection and the statement time-out its session has.
  struct TPooled {
    TPgConnection Conn;
    int StatementTimeoutMs = 0;  // 0: none
  };

  // A pooled connection for one request; back in the pool when the lease
  // ends.  A connection left inside a transaction is rolled back first.
  class TLease {
   public:
    TLease(TPgDb &Iowner, std::unique_ptr<TPooled> Iconn) : FOwner(Iowner), FConn(std::move(Iconn)) {}
    ~TLease() { FOwner.Release(std::move(FConn)); }
    TLease(const TLease &) = delete;
    TLease &operator=(const TLease &) = delete;
    TPgConnection &operator*() const { return FConn->Conn; }
    TPgConnection *operator->() const { return &FConn->Conn; }
    // Sets the session's statement time-out (0: none) where it differs.
    void SetStatementTimeout(int Ims);

   private:
    TPgDb &FOwner;
    std::unique_ptr<TPooled> FConn;
  };
  TLease Acquire();

  // The next free value of a key column: above the column's largest value
  // and every value handed out before, by any node of the database; an
  // identity column's sequence moves past it, so that inserts without a key
  // never take it.  Runs in the caller's transaction when there is one.
  qint64 NextKey(TPgConnection &Iconn, const QString &Itable, const QString &Icolumn);

 private:
  void Release(std::unique_ptr<TPooled> Iconn);
  std::unique_ptr<TPooled> Connect() const;

  QString FConninfo;
  bool FCreated = false;
  std::mutex FPoolLock;
  std::vector<std::unique_ptr<TPooled>> FIdle;
};

// Runs Ibody in one transaction on Iconn, rolling back when it throws; inside
// a transaction already, Ibody simply runs in it.
void InPgTransaction(TPgConnection &Iconn, const std::function<void()> &Ibody);

// The key of the advisory lock that serialises schema changes of nodes
// sharing a database.
inline constexpr qint64 kPgSchemaLock = 0x56544c0001;

}  // namespace vtl::server
