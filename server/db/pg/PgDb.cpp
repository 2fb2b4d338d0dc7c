/*
 * Opens the database for the server: makes or completes the schema under a lock shared by all
 * nodes, then lends out pooled connections. InPgTransaction is the common frame for work that must
 * succeed or fail as a whole, and it joins a transaction already open. The constructor and NextKey
 * both use it, so a key can be drawn inside a caller's larger transaction.
 */
#include "db/pg/PgDb.h"

#include <libpq-fe.h>

#include "db/pg/PgDataSchema.h"
#include "db/pg/PgSchema.h"
#include "sql/SqlTokenizer.h"

namespace vtl::server {
namespace {

std::unique_ptr<TPgConnection> Connect(const QString &Iconninfo) {
  auto conn = std::make_unique<TPgConnection>();
  conn->Open(Iconninfo);
  return conn;
}

// A connection that broke or was left in a transaction is not reused as it
// is: the transaction is rolled back, a broken connection closed.
bool ReadyForReuse(TPgConnection &Iconn) {
  PGconn *handle = Iconn.Handle();
  // PQstatus reports what libpq already knows and sends nothing to the server.
  if (PQstatus(handle) != CONNECTION_OK) return false;
  if (PQtransactionStatus(handle) != PQTRANS_IDLE) {
    try {
      Iconn.ExecScript(QStringLiteral("ROLLBACK"));
    } catch (const std::exception &) {
      return false;
    }
  }
  return true;
}

}  // namespace

void InPgTransaction(TPgConnection &Iconn, const std::function<void()> &Ibody) {
  // Joins the caller's transaction: the commit, or the rollback after an exception, is left to
  // whoever began it.
  if (PQtransactionStatus(Iconn.Handle()) == PQTRANS_INTRANS) return Ibody();
  Iconn.ExecScript(QStringLiteral("BEGIN"));
  try {
    Ibody();
    Iconn.ExecScript(QStringLiteral("COMMIT"));
  } catch (...) {
    // A COMMIT the server refused has already ended the transaction, so there may be nothing left
    // to roll back.
    if (PQtransactionStatus(Iconn.Handle()) != PQTRANS_IDLE) Iconn.ExecScript(QStringLiteral("ROLLBACK"));
    throw;
  }
}

TPgDb::TPgDb(const QString &Iconninfo, ESeed Iseed)
    : FConninfo(Iconninfo), FPool([this] { return Connect(FConninfo); }, ReadyForReuse) {
  auto conn = Connect(FConninfo);
  // Nodes starting at once on one database: the first to hold the lock
  // makes the schema, the others then find it.
  conn->ExecScript(QStringLiteral("SELECT pg_advisory_lock(%1)").arg(kPgSchemaLock));
  try {
    if (!HasPgSchema(*conn)) {
      CreatePgSchema(*conn, Iseed);
      FCreated = true;
    }
    // One transaction, so other sessions see either all of these changes or none.
    InPgTransaction(*conn, [&] {
      for (const QString &s : PgDataSchemaStatements()) conn->ExecScript(s);
      FConvertedPasswords = ConvertPgPasswords(*conn);
    });
    // The lock belongs to the session, not the transaction: it must be given back before the
    // connection enters the pool, or other nodes would wait for as long as the connection lives.
    conn->ExecScript(QStringLiteral("SELECT pg_advisory_unlock(%1)").arg(kPgSchemaLock));
  } catch (...) {
    conn.reset();  // the lock ends with the session
    throw;
  }
  FPool.Release(std::move(conn));
}

TPgDb::~TPgDb() = default;

QString TPgDb::Description() const {
  char *error = nullptr;
  PQconninfoOption *opts = PQconninfoParse(FConninfo.toUtf8().constData(), &error);
  if (!opts) {
    PQfreemem(error);
    return QStringLiteral("(unreadable connection string)");
  }
  QStringList parts;
  for (PQconninfoOption *o = opts; o->keyword; ++o) {
    // Options the string does not set have no value here and are left out.
    if (!o->val || !*o->val) continue;
    const QString key = QString::fromUtf8(o->keyword);
    // libpq marks password-like options with "*". For example, "port=5432 password=abc" is
    // described as "port=5432".
    if (key == QLatin1String("password") || QByteArray(o->dispchar) == "*") continue;
    parts << key + QLatin1Char('=') + QString::fromUtf8(o->val);
  }
  PQconninfoFree(opts);
  return parts.join(QLatin1Char(' '));
}

TDbCounts TPgDb::Counts() {
  TLease c = Acquire();
  return CountRows(*c);
}

qint64 TPgDb::NextKey(TPgConnection &Iconn, const QString &Itable, const QString &Icolumn) {
  // Lower case gives every spelling of a name the same lock and the same vtl_issued_keys row.
  const QString table = Itable.toLower(), column = Icolumn.toLower();
  const QString key = table + QLatin1Char('.') + column;
  qint64 next = 0;
  auto body = [&] {
    // One lock per key across every node; it ends with the transaction.
    Iconn.Query(QStringLiteral("SELECT pg_advisory_xact_lock(hashtext($1))"), {key});
    const qint64 top =
        Iconn.Scalar(QStringLiteral("SELECT coalesce(max(%1), 0) FROM %2").arg(QuoteName(column), QuoteName(table)))
            .toLongLong();
    const qint64 issued =
        Iconn.Scalar(QStringLiteral("SELECT value FROM vtl_issued_keys WHERE key = $1"), {key}).toLongLong();
    // The issued value covers keys handed out whose rows are not inserted yet or are gone again.
    // Example: top 7 and issued 9 give 10; if nextval then gives 8, 10 stands and the sequence is
    // set to 10, so its next key is 11.
    next = std::max(top, issued) + 1;
    const QString seq =
        Iconn.Scalar(QStringLiteral("SELECT pg_get_serial_sequence(quote_ident($1), $2)"), {table, column});
    if (!seq.isEmpty()) {
      // The sequence may be ahead of both, through inserts other transactions have not committed.
      next = std::max(next, Iconn.Scalar(QStringLiteral("SELECT nextval($1::regclass)"), {seq}).toLongLong());
      Iconn.Query(QStringLiteral("SELECT setval($1::regclass, $2, true)"), {seq, QString::number(next)});
    }
    Iconn.Query(QStringLiteral("INSERT INTO vtl_issued_keys(key, value) VALUES ($1, $2) "
                               "ON CONFLICT (key) DO UPDATE SET value = excluded.value"),
                {key, QString::number(next)});
  };
  InPgTransaction(Iconn, body);
  return next;
}

}  // namespace vtl::server
