/*
 * Opens or creates the SQLite file, brings it up to date and then serves pooled connections and
 * new key values. The constructor does all the setup on one connection and hands it to the pool
 * last, so no request sees a half-built schema. Connections rest in client mode, and code here
 * that needs the server's view of the tables raises the mode for a scope. Apart from the pool, the
 * state that changes after setup is FIssuedKeys, guarded by FKeyLock.
 */
#include "db/ServerDb.h"

#include <sqlite3.h>

#include <QFile>
#include <QFileInfo>

#include "db/AccessModeScope.h"
#include "db/MemberRules.h"
#include "db/Schema.h"
#include "platform/core/AppSettings.h"
#include "platform/core/Utils.h"

// Resources must be initialised from the global namespace.
static void InitSeedResource() { Q_INIT_RESOURCE(server_seed); }

namespace vtl::server {
namespace {

// vtl_scramble(text): the stored password form, with the configured key.
void ScrambleFunc(sqlite3_context *ctx, int, sqlite3_value **argv) {
  // The text is fetched before its byte count, so that the count is that of the UTF-8 form. SQL
  // NULL arrives as a null pointer and is scrambled as an empty string.
  const auto *txt = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
  const QString plain = QString::fromUtf8(txt ? txt : "", sqlite3_value_bytes(argv[0]));
  const QByteArray out = ScrambleHex(plain, GSettings().ScrambleKey).toUtf8();
  // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because out is destroyed on
  // return.
  sqlite3_result_text(ctx, out.constData(), int(out.size()), SQLITE_TRANSIENT);
}

bool HasSchema(TDbConnection &Iconn) {
  return Iconn
             .Scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'WL_SysStamp'"))
             .toLongLong() > 0;
}

bool IsEmptyDatabase(TDbConnection &Iconn) {
  return Iconn.Scalar(QStringLiteral("SELECT count(*) FROM sqlite_master")).toLongLong() == 0;
}

// A connection to Ipath in client mode (Icreate: the file is made when
// missing).
std::unique_ptr<TDbConnection> OpenClient(const QString &Ipath, bool Icreate) {
  auto conn = std::make_unique<TDbConnection>();
  conn->Open(Ipath, Icreate);
  conn->SetMode(EAccessMode::Client);
  return conn;
}

// A connection given back goes to the next request in client mode.
bool ReadyForReuse(TDbConnection &Iconn) {
  Iconn.SetMode(EAccessMode::Client);
  return true;
}

}  // namespace

QString DemoSeedScript() {
  InitSeedResource();
  QFile f(QStringLiteral(":/vtlserver/seed/demo.sql"));
  if (!f.open(QIODevice::ReadOnly)) throw ESqlError(QStringLiteral("the demo seed is missing from the program"));
  return QString::fromUtf8(f.readAll());
}

TServerDb::TServerDb(const QString &Ipath, ESeed Iseed)
    : FPath(Ipath), FPool([this] { return OpenClient(FPath, false); }, ReadyForReuse) {
  // Only this first connection may create the file; the pool opens its own with false.
  auto conn = OpenClient(Ipath, true);
  {
    TAccessModeScope server(*conn, EAccessMode::Server);
    if (IsEmptyDatabase(*conn)) {
      CreateSchema(*conn, Iseed);
      FCreated = true;
    } else if (!HasSchema(*conn)) {
      throw ESqlError(QStringLiteral("%1 is not a database of this server").arg(Ipath));
    }
    // A database of an older server gets the member rules, and its
    // scrambled passwords become hashes, all at once or not at all.
    InTransaction(*conn, [&] {
      for (const QString &stmt : MemberRuleStatements()) conn->ExecScript(stmt);
      FConvertedPasswords = ConvertStoredPasswords(*conn);
    });
  }
  FPool.Release(std::move(conn));
}

TServerDb::~TServerDb() = default;

// Schema and seed share one transaction, so a failing seed script leaves the database empty and
// the next start begins afresh.
void TServerDb::CreateSchema(TDbConnection &Iconn, ESeed Iseed) {
  InTransaction(Iconn, [&] {
    for (const QString &stmt : SchemaStatements()) Iconn.ExecScript(stmt);
    if (Iseed == ESeed::Demo) {
      sqlite3_create_function_v2(Iconn.Handle(), "vtl_scramble", 1, SQLITE_UTF8, nullptr, ScrambleFunc, nullptr,
                                 nullptr, nullptr);
      Iconn.ExecScript(DemoSeedScript());
      // Registering the same name with null callbacks removes the function once the seed has run.
      sqlite3_create_function_v2(Iconn.Handle(), "vtl_scramble", 1, SQLITE_UTF8, nullptr, nullptr, nullptr, nullptr,
                                 nullptr);
    }
  });
}

TDbCounts TServerDb::Counts() {
  TLease c = Acquire();
  TAccessModeScope server(*c, EAccessMode::Server);
  return CountRows(*c);
}

// With 41 as the largest stored key and 43 already issued, the result is max(41, 43) + 1 = 44; an
// empty table starts at 1. The maximum may be read before the lock because FIssuedKeys covers keys
// issued but not yet stored.
qint64 TServerDb::NextKey(TDbConnection &Iconn, const QString &Itable, const QString &Icolumn) {
  qint64 top = 0;
  {
    TAccessModeScope server(Iconn, EAccessMode::Server);
    top = Iconn.Scalar(QStringLiteral("SELECT coalesce(max(\"%1\"), 0) FROM \"%2\"").arg(Icolumn, Itable)).toLongLong();
  }
  std::lock_guard<std::mutex> g(FKeyLock);
  const QString key = Itable.toLower() + QLatin1Char('.') + Icolumn.toLower();
  const qint64 next = std::max(top, FIssuedKeys.value(key, 0)) + 1;
  FIssuedKeys.insert(key, next);
  return next;
}

}  // namespace vtl::server
