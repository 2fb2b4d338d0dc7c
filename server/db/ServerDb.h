#pragma once
// The server's database file: created with the schema (and the demo seed)
// on first start, then shared by a pool of connections, one per worker.
#include <QHash>
#include <QString>
#include <mutex>

#include "db/ConnectionPool.h"
#include "db/DbConnection.h"

namespace vtl::server {

enum class ESeed { Demo, Empty };

struct TDbCounts {
  qint64 Members = 0;
  qint64 Listings = 0;
  qint64 Places = 0;
};

// The counts as Iconn (a connection of either storage, reading the server's
// tables) finds them.
template <class TConn>
TDbCounts CountRows(TConn &Iconn) {
  TDbCounts out;
  out.Members = Iconn.Scalar(QStringLiteral("SELECT count(*) FROM WL_UserInfo")).toLongLong();
  out.Listings = Iconn.Scalar(QStringLiteral("SELECT count(*) FROM WL_info")).toLongLong();
  out.Places = Iconn.Scalar(QStringLiteral("SELECT count(*) FROM WL_Addr")).toLongLong();
  return out;
}

class TServerDb {
 public:
  // Opens Ipath; a missing or empty file gets the schema and, with
  // ESeed::Demo, the demo data.  Raises ESqlError when the file cannot be
  // opened or is not a database of this server.
  TServerDb(const QString &Ipath, ESeed Iseed);
  ~TServerDb();

  const QString &Path() const { return FPath; }
  bool Created() const { return FCreated; }
  // Members whose scrambled password an older database kept, hashed on opening.
  int ConvertedPasswords() const { return FConvertedPasswords; }
  TDbCounts Counts();

  // Borrow a connection for one request; it returns to the pool when the
  // lease ends.  The connection is in client mode.
  using TLease = TConnectionPool<TDbConnection>::TLease;
  TLease Acquire() { return FPool.Acquire(); }

  // The next free value of a key column: above the column's largest value
  // and above every value handed out before, so two clients asking at once
  // get different keys.
  qint64 NextKey(TDbConnection &Iconn, const QString &Itable, const QString &Icolumn);

 private:
  void CreateSchema(TDbConnection &Iconn, ESeed Iseed);

  QString FPath;
  bool FCreated = false;
  int FConvertedPasswords = 0;
  TConnectionPool<TDbConnection> FPool;
  std::mutex FKeyLock;
  QHash<QString, qint64> FIssuedKeys;
};

// The demo seed script shipped inside the program.
QString DemoSeedScript();

}  // namespace vtl::server
