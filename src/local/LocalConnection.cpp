/*
 * Wraps SQLite so that a failure to open, bind or run surfaces as ELocalDbError with text to show.
 * The connection owns the handle; statements and transactions hold a reference to the connection
 * and must not outlive it. A statement is prepared in its constructor, takes values through Bind,
 * yields rows through Step and Column, and is finalized in its destructor. The handle keeps just
 * its latest error text, so that text is copied before any clean-up call.
 */
#include "local/LocalConnection.h"

#include <sqlite3.h>

#include <QDate>
#include <QDateTime>
#include <QTime>

namespace vtl {

namespace {

// A locked file is waited for this long before a statement fails.
constexpr int kBusyTimeoutMs = 5000;

// SQLite hands out null for absent names, such as an unnamed parameter or the table of an
// expression; they become empty strings here.
QString Utf8(const char *Itext) { return QString::fromUtf8(Itext ? Itext : ""); }

}  // namespace

// Milliseconds are dropped. The fixed-width, year-first form makes stored date-times sort in time
// order as plain text.
QString LocalDateTimeText(const QVariant &Ivalue) {
  switch (Ivalue.typeId()) {
    case QMetaType::QDateTime:
      return Ivalue.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    case QMetaType::QDate:
      return Ivalue.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QTime:
      return Ivalue.toTime().toString(QStringLiteral("hh:mm:ss"));
    default:
      return Ivalue.toString();
  }
}

// ---------------------------------------------------------------------------

TLocalConnection::~TLocalConnection() { Close(); }

void TLocalConnection::Open(const QString &Ipath, const QString &Ipassword) {
  FPassword = Ipassword;
  OpenWith(Ipath, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
}

void TLocalConnection::OpenExisting(const QString &Ipath) { OpenWith(Ipath, SQLITE_OPEN_READWRITE); }

// An open connection is closed first, so a failed open leaves none behind. FULLMUTEX lets several
// threads use the one handle.
void TLocalConnection::OpenWith(const QString &Ipath, int Iflags) {
  Close();
  sqlite3 *db = nullptr;
  int rc = sqlite3_open_v2(Ipath.toUtf8().constData(), &db, Iflags | SQLITE_OPEN_FULLMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    QString msg = db ? Utf8(sqlite3_errmsg(db)) : Utf8(sqlite3_errstr(rc));
    sqlite3_close(db);
    throw ELocalDbError(QStringLiteral("无法打开本地数据库 %1：%2").arg(Ipath, msg));
  }
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  sqlite3_extended_result_codes(db, 1);
  FDb = db;
  FFileName = Ipath;
  // A file that is not a database only shows up at the first read.
  try {
    ExecSQL(QStringLiteral("SELECT count(*) FROM sqlite_master"));
  } catch (const ELocalDbError &e) {
    Close();
    // ExecSQL puts the SQL on a second line of its message; just the first line, SQLite's own
    // text, is passed on.
    throw ELocalDbError(
        QStringLiteral("无法打开本地数据库 %1：%2").arg(Ipath, e.Message().section(QLatin1Char('\n'), 0, 0)));
  }
  // Write-ahead logging: a reader never blocks the writer (the place refresh
  // and a chat message's store run at once), and a commit appends to the log
  // instead of syncing the whole file, so storing a received message costs
  // a fraction of a millisecond.  With synchronous=NORMAL a commit survives
  // the program's end or crash; only a power loss may take the last ones.
  sqlite3_exec(FDb, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
  sqlite3_exec(FDb, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
}

void TLocalConnection::Close() {
  // With close_v2 the handle is really freed when its last statement is finalized, so a statement
  // still alive at this point can be destroyed later.
  if (FDb) sqlite3_close_v2(FDb);
  FDb = nullptr;
}

void TLocalConnection::Fail(const QString &Iwhat) const {
  QString detail = FDb ? Utf8(sqlite3_errmsg(FDb)) : QStringLiteral("本地数据库未打开");
  throw ELocalDbError(Iwhat.isEmpty() ? detail : Iwhat + QStringLiteral("：") + detail);
}

// Statements before a failing one stay in effect unless a transaction is open around them.
void TLocalConnection::ExecSQL(const QString &Isql) {
  if (!FDb) Fail(QString());
  char *err = nullptr;
  int rc = sqlite3_exec(FDb, Isql.toUtf8().constData(), nullptr, nullptr, &err);
  if (rc != SQLITE_OK) {
    QString msg = Utf8(err);
    sqlite3_free(err);
    throw ELocalDbError(msg + QStringLiteral("\n") + Isql);
  }
}

qint64 TLocalConnection::LastInsertRowId() const { return FDb ? sqlite3_last_insert_rowid(FDb) : 0; }

int TLocalConnection::Changes() const { return FDb ? sqlite3_changes(FDb) : 0; }

bool TLocalConnection::TableExists(const QString &Itable) {
  TLocalStatement q(*this,
                    QStringLiteral("SELECT 1 FROM sqlite_master WHERE type='table' AND name = ?1 COLLATE NOCASE"));
  q.Bind(1, Itable);
  return q.Step();
}

QStringList TLocalConnection::TableNames() {
  QStringList names;
  TLocalStatement q(*this,
                    QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%' "
                                   "ORDER BY name"));
  while (q.Step()) names << q.Column(0).toString();
  return names;
}

// False also for an unknown table or column, since the metadata call then fails. A key declared
// INT is refused: SQLite makes a key the rowid only for the exact type INTEGER.
bool TLocalConnection::IsAutoNumber(const QString &Itable, const QString &Icolumn) const {
  if (!FDb) return false;
  const char *type = nullptr;
  int primaryKey = 0;
  int rc = sqlite3_table_column_metadata(FDb, nullptr, Itable.toUtf8().constData(), Icolumn.toUtf8().constData(), &type,
                                         nullptr, nullptr, &primaryKey, nullptr);
  // An INTEGER PRIMARY KEY column is the rowid: SQLite numbers it.
  return rc == SQLITE_OK && primaryKey && type &&
         QString::fromUtf8(type).compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0;
}

// ---------------------------------------------------------------------------

TLocalStatement::TLocalStatement(TLocalConnection &IConn, const QString &Isql) : FConn(IConn), FSql(Isql) {
  if (!IConn.Connected()) IConn.Fail(QString());
  QByteArray text = Isql.toUtf8();
  const char *tail = nullptr;
  int rc = sqlite3_prepare_v2(IConn.Handle(), text.constData(), int(text.size()), &FStmt, &tail);
  if (rc != SQLITE_OK) {
    QString msg = Utf8(sqlite3_errmsg(IConn.Handle()));
    // A destructor does not run for an object whose constructor threw, so the throwing paths
    // release the statement themselves.
    sqlite3_finalize(FStmt);
    FStmt = nullptr;
    throw ELocalDbError(msg + QStringLiteral("\n") + Isql);
  }
  // Blank or comment-only text prepares without error but yields no statement.
  if (!FStmt) throw ELocalDbError(QStringLiteral("SQL 语句为空"));
  // A second statement after the first would be silently dropped.
  while (tail && *tail && (*tail == ' ' || *tail == ';' || *tail == '\r' || *tail == '\n' || *tail == '\t')) ++tail;
  // "SELECT 1; " passes, while "SELECT 1; SELECT 2" is refused, as is a comment after the
  // semicolon.
  if (tail && *tail) {
    sqlite3_finalize(FStmt);
    FStmt = nullptr;
    throw ELocalDbError(QStringLiteral("一次只能执行一条 SQL 语句\n") + Isql);
  }
}

TLocalStatement::~TLocalStatement() { sqlite3_finalize(FStmt); }

// Binding fails for an index out of range, and also for a statement still in the middle of its
// rows, which needs Reset first.
void TLocalStatement::Bind(int Iindex, const QVariant &Ivalue) {
  int rc;
  if (!Ivalue.isValid() || Ivalue.isNull()) {
    rc = sqlite3_bind_null(FStmt, Iindex);
  } else {
    switch (Ivalue.typeId()) {
      case QMetaType::Bool:
        rc = sqlite3_bind_int(FStmt, Iindex, Ivalue.toBool() ? 1 : 0);
        break;
      case QMetaType::Int:
      case QMetaType::UInt:
      case QMetaType::Short:
      case QMetaType::UShort:
      case QMetaType::LongLong:
      case QMetaType::Long:
        rc = sqlite3_bind_int64(FStmt, Iindex, Ivalue.toLongLong());
        break;
      case QMetaType::ULongLong:
      case QMetaType::ULong:
      case QMetaType::Double:
      case QMetaType::Float:
        rc = sqlite3_bind_double(FStmt, Iindex, Ivalue.toDouble());
        break;
      case QMetaType::QString: {
        QByteArray t = Ivalue.toString().toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, since t is gone before the statement runs.
        rc = sqlite3_bind_text64(FStmt, Iindex, t.constData(), sqlite3_uint64(t.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
        break;
      }
      case QMetaType::QByteArray: {
        QByteArray b = Ivalue.toByteArray();
        rc = sqlite3_bind_blob64(FStmt, Iindex, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT);
        break;
      }
      default: {
        QByteArray t = LocalDateTimeText(Ivalue).toUtf8();
        rc = sqlite3_bind_text64(FStmt, Iindex, t.constData(), sqlite3_uint64(t.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
      }
    }
  }
  if (rc != SQLITE_OK) FConn.Fail(QStringLiteral("参数 %1 无法绑定").arg(Iindex));
}

int TLocalStatement::ParamCount() const { return sqlite3_bind_parameter_count(FStmt); }

QString TLocalStatement::ParamName(int Iindex) const { return Utf8(sqlite3_bind_parameter_name(FStmt, Iindex)); }

bool TLocalStatement::Step() {
  int rc = sqlite3_step(FStmt);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // The text is taken before the reset, which ends the failed run so that the statement can be
  // used again.
  QString msg = Utf8(sqlite3_errmsg(FConn.Handle()));
  sqlite3_reset(FStmt);
  throw ELocalDbError(msg + QStringLiteral("\n") + FSql);
}

void TLocalStatement::Reset() { sqlite3_reset(FStmt); }

void TLocalStatement::Exec() {
  while (Step()) {
  }
}

int TLocalStatement::ColumnCount() const { return sqlite3_column_count(FStmt); }

QString TLocalStatement::ColumnName(int Icol) const { return Utf8(sqlite3_column_name(FStmt, Icol)); }

QString TLocalStatement::ColumnDeclType(int Icol) const { return Utf8(sqlite3_column_decltype(FStmt, Icol)); }

// Needs an SQLite library built with column metadata enabled, as does ColumnOrigin. For "SELECT a
// AS b" ColumnName gives b and ColumnOrigin gives a.
QString TLocalStatement::ColumnTable(int Icol) const { return Utf8(sqlite3_column_table_name(FStmt, Icol)); }

QString TLocalStatement::ColumnOrigin(int Icol) const { return Utf8(sqlite3_column_origin_name(FStmt, Icol)); }

// The type is that of the value in this row, not the column's declared one. NULL gives an invalid
// QVariant, which Bind turns back into NULL.
QVariant TLocalStatement::Column(int Icol) const {
  switch (sqlite3_column_type(FStmt, Icol)) {
    case SQLITE_INTEGER:
      return QVariant(qlonglong(sqlite3_column_int64(FStmt, Icol)));
    case SQLITE_FLOAT:
      return QVariant(sqlite3_column_double(FStmt, Icol));
    case SQLITE_TEXT: {
      auto *p = reinterpret_cast<const char *>(sqlite3_column_text(FStmt, Icol));
      // The byte count is asked for after the text call, so it measures the UTF-8 form; passing it
      // also keeps text with embedded zero bytes whole.
      return QVariant(QString::fromUtf8(p, sqlite3_column_bytes(FStmt, Icol)));
    }
    case SQLITE_BLOB: {
      auto *p = static_cast<const char *>(sqlite3_column_blob(FStmt, Icol));
      return QVariant(QByteArray(p, sqlite3_column_bytes(FStmt, Icol)));
    }
    default:
      return QVariant();
  }
}

bool TLocalStatement::ReadOnly() const { return sqlite3_stmt_readonly(FStmt) != 0; }

// ---------------------------------------------------------------------------

TLocalTransaction::TLocalTransaction(TLocalConnection &IConn) : FConn(IConn) {
  // IMMEDIATE takes the write lock here, so waiting for another writer happens now and not at the
  // first write. Transactions do not nest: a second one on the same connection throws.
  FConn.ExecSQL(QStringLiteral("BEGIN IMMEDIATE"));
}

TLocalTransaction::~TLocalTransaction() {
  if (FDone || !FConn.Connected()) return;
  // This may run while another exception unwinds the stack, where a second one escaping would end
  // the program.
  try {
    FConn.ExecSQL(QStringLiteral("ROLLBACK"));
  } catch (...) {
    // The transaction is already gone (SQLite rolled it back itself).
  }
}

void TLocalTransaction::Commit() {
  FConn.ExecSQL(QStringLiteral("COMMIT"));
  // Set after COMMIT has succeeded, so a failed commit is still rolled back by the destructor.
  FDone = true;
}

}  // namespace vtl
