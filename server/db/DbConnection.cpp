/*
 * Runs SQL on one SQLite connection: texts become statements, values are bound, rows are stepped
 * and turned into typed result sets. The authorizer acts while a statement is prepared, so the
 * access mode must be set before that; its counters in FAuth then tell PrepareNext about hidden
 * columns and Fail which message to give. ArmLimit sets the deadline before stepping, and
 * Progress, called by SQLite during the run, stops a client statement and notes the reason for
 * Fail. InTransaction wraps a body in a transaction, or in a savepoint when one is open.
 */
#include "db/DbConnection.h"

#include <sqlite3.h>

#include <QDateTime>
#include <QHash>
#include <QRegularExpression>
#include <limits>
#include <mutex>

#include "db/AccessModeScope.h"
#include "db/Authorizer.h"
#include "db/DateText.h"
#include "db/MemberRules.h"
#include "db/MemberSession.h"
#include "db/RequestLimits.h"
#include "db/Schema.h"

namespace vtl::server {

namespace {
// Virtual machine steps between two looks at the clock and the cancel flag:
// a few microseconds of work, so a stop takes effect at once.
constexpr int kProgressSteps = 1000;
}  // namespace

int TResultSet::ColumnIndex(const QString &Iname) const {
  for (size_t i = 0; i < Columns.size(); ++i)
    if (Columns[i].Name.compare(Iname, Qt::CaseInsensitive) == 0) return int(i);
  return -1;
}

TStatement &TStatement::operator=(TStatement &&o) noexcept {
  if (this != &o) {
    sqlite3_finalize(FStmt);
    FStmt = o.FStmt;
    o.FStmt = nullptr;
  }
  return *this;
}

TStatement::~TStatement() { sqlite3_finalize(FStmt); }

TDbConnection::~TDbConnection() {
  // The statements go first: sqlite3_close_v2 with unfinalized ones leaves the connection open
  // until the last of them is gone.
  FCached.clear();
  FUncached = TStatement();
  if (FDb) sqlite3_close_v2(FDb);
}

void TDbConnection::Open(const QString &Ipath, bool Icreate) {
  // NOMUTEX means SQLite does no locking of its own for this connection, so one thread at a time
  // may use it.
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
  if (Icreate) flags |= SQLITE_OPEN_CREATE;
  if (sqlite3_open_v2(Ipath.toUtf8().constData(), &FDb, flags, nullptr) != SQLITE_OK) {
    // SQLite usually hands back a handle even when opening fails; the message is read from it
    // before it is closed, and FDb goes back to null for the destructor.
    const QString msg = FDb ? QString::fromUtf8(sqlite3_errmsg(FDb)) : QStringLiteral("out of memory");
    if (FDb) sqlite3_close_v2(FDb);
    FDb = nullptr;
    throw ESqlError(QStringLiteral("cannot open database %1: %2").arg(Ipath, msg));
  }
  sqlite3_extended_result_codes(FDb, 1);
  sqlite3_busy_timeout(FDb, kBusyTimeoutMs);
  sqlite3_db_config(FDb, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
  sqlite3_db_config(FDb, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(FDb, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  RegisterDateFunctions(FDb);
  RegisterMemberFunctions(FDb, &FAuth);
  // SQLite keeps this pointer and the one to FAuth, so the object must stay at one address while
  // the connection is open.
  sqlite3_progress_handler(FDb, kProgressSteps, &TDbConnection::Progress, this);
  FAuth.Mode = EAccessMode::Server;
  ExecScript(QStringLiteral("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=OFF;"));
  InstallAuthorizer(FDb, &FAuth);
}

void TDbConnection::SetMode(EAccessMode Imode) {
  FAuth.Mode = Imode;
  // The counters belong to the statements run under one mode. A TAccessModeScope clears them when
  // it ends too, so Fail has to word a refusal before that.
  FAuth.Denials = 0;
  FAuth.NeedsLogIn = false;
  FAuth.Ignores = 0;
}

void TDbConnection::ArmLimit() {
  FInterrupt = EInterrupt::None;
  const TRequestLimits *limits = TRequestScope::Current();
  // No request, or a limit of 0, means no deadline: FDeadline becomes the latest time there is. A
  // limit of 200 ms sets it 200 ms from now.
  FLimit = limits ? limits->Statement : std::chrono::milliseconds(0);
  FDeadline =
      FLimit.count() > 0 ? std::chrono::steady_clock::now() + FLimit : std::chrono::steady_clock::time_point::max();
}

// Only statements of a client are stopped: the server's own statements
// (transaction control, a rollback, the procedures' bookkeeping) are short
// and must run to their end.
int TDbConnection::Progress(void *Iself) {
  auto *self = static_cast<TDbConnection *>(Iself);
  const TRequestLimits *limits = TRequestScope::Current();
  if (!limits || self->FAuth.Mode == EAccessMode::Server) return 0;
  // Returning 1 makes the running statement fail with SQLITE_INTERRUPT; FInterrupt keeps the
  // reason, which SQLite does not. Cancelling is looked at first, so it wins over shedding and a
  // passed deadline.
  if (limits->Cancel && limits->Cancel->load(std::memory_order_relaxed)) {
    self->FInterrupt = EInterrupt::Cancelled;
    return 1;
  }
  if (limits->Shed && limits->Shed->load(std::memory_order_relaxed)) {
    self->FInterrupt = EInterrupt::Shed;
    return 1;
  }
  if (std::chrono::steady_clock::now() >= self->FDeadline) {
    self->FInterrupt = EInterrupt::TimedOut;
    return 1;
  }
  return 0;
}

QString TDbConnection::LastError() const { return QString::fromUtf8(sqlite3_errmsg(FDb)); }

void TDbConnection::Fail(const QString &Icontext) const {
  const int code = sqlite3_errcode(FDb);
  TRequestScope::GiveWayIf((code == SQLITE_INTERRUPT && FInterrupt == EInterrupt::TimedOut) || code == SQLITE_BUSY ||
                           code == SQLITE_LOCKED);
  if (sqlite3_errcode(FDb) == SQLITE_INTERRUPT && FInterrupt == EInterrupt::TimedOut)
    throw EStatementInterrupted(QStringLiteral("statement timed out after %1 ms").arg(FLimit.count()));
  if (sqlite3_errcode(FDb) == SQLITE_INTERRUPT && FInterrupt == EInterrupt::Cancelled)
    throw EStatementInterrupted(QStringLiteral("request cancelled: the connection closed"));
  if (sqlite3_errcode(FDb) == SQLITE_INTERRUPT && FInterrupt == EInterrupt::Shed)
    throw EStatementInterrupted(QString::fromUtf8(kShedMessage));
  QString msg = LastError();
  // A denial for lack of a login replaces SQLite's text; another denial keeps it behind a prefix
  // when it says "not authorized", and an error with no denial is passed on as it is.
  if (FAuth.Denials > 0 && FAuth.NeedsLogIn)
    msg = QString::fromUtf8(kLogInFirstMessage);
  else if (FAuth.Denials > 0 && msg.contains(QLatin1String("not authorized")))
    msg = QStringLiteral("statement refused by the server: %1").arg(msg);
  throw ESqlError(Icontext.isEmpty() ? msg : Icontext + QStringLiteral(": ") + msg);
}

void TDbConnection::ExecScript(const QString &Isql) {
  ArmLimit();
  char *err = nullptr;
  if (sqlite3_exec(FDb, Isql.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK) {
    const QString msg = QString::fromUtf8(err ? err : sqlite3_errmsg(FDb));
    sqlite3_free(err);
    throw ESqlError(msg);
  }
}

// Compiles the first statement of Isql and leaves the rest in Itail: "SELECT 1; SELECT 2" leaves "
// SELECT 2". Blank text or a lone comment gives a statement holding null, which the caller has to
// check.
TStatement TDbConnection::PrepareNext(const QString &Isql, QString &Itail) {
  const QByteArray utf8 = Isql.toUtf8();
  // SQLite stops reading at a zero byte and hands back the same text as the
  // tail, so a caller walking the statements would never get past it.
  if (utf8.contains('\0')) throw ESqlError(QStringLiteral("statement text contains a zero byte"));
  sqlite3_stmt *stmt = nullptr;
  const char *tail = nullptr;
  FAuth.Ignores = 0;
  if (sqlite3_prepare_v2(FDb, utf8.constData(), int(utf8.size()), &stmt, &tail) != SQLITE_OK) Fail();
  // Nothing compiled and nothing consumed: a caller looping over the tail would get the same text
  // for ever.
  if (!stmt && tail == utf8.constData() && !utf8.trimmed().isEmpty())
    throw ESqlError(QStringLiteral("unreadable statement text"));
  Itail = tail ? QString::fromUtf8(tail, int(utf8.constData() + utf8.size() - tail)) : QString();
  TStatement st(stmt);
  FHidden = {};
  if (st.get() && FAuth.Ignores > 0) {
    // A hidden column reads as a NULL constant, which has no origin: the
    // same statement prepared with it visible tells where it is used.
    const int ignores = FAuth.Ignores;
    sqlite3_stmt *probe = nullptr;
    // Reveal is set for this one prepare, and the probe is never stepped, so no hidden value is
    // read. Left on, it would open those columns to later statements.
    FAuth.Reveal = true;
    const int rc =
        sqlite3_prepare_v2(FDb, utf8.constData(), int(tail ? tail - utf8.constData() : utf8.size()), &probe, nullptr);
    FAuth.Reveal = false;
    const TStatement probed(probe);
    if (rc == SQLITE_OK && probe) {
      FHidden = HiddenColumns(probe);
      FHidden.Stmt = st.get();
      FHidden.Columns = DeclaredColumns(probe, FHidden.Typed);
    }
    FAuth.Ignores = ignores;
    // One hidden column selected as it is gives 1 ignore and a Count of 1, and passes. Used in a
    // WHERE instead, it gives 1 ignore and a Count of 0, and the statement is refused.
    if (FHidden.Count < ignores) throw ESqlError(QString::fromUtf8(kLogInFirstMessage));
  }
  return st;
}

// A column the connection may not see reads as NULL (the authorizer's
// SQLITE_IGNORE); used anywhere but as a whole result column (a condition,
// an expression), the statement would answer questions about it instead.
TDbConnection::THiddenColumns TDbConnection::HiddenColumns(sqlite3_stmt *Istmt) const {
  THiddenColumns out;
  const int n = sqlite3_column_count(Istmt);
  out.Hidden.assign(size_t(n), false);
  for (int i = 0; i < n; ++i) {
    // An expression has no table or origin name, so a hidden column inside one is not counted and
    // the check in PrepareNext refuses it.
    const char *table = sqlite3_column_table_name(Istmt, i);
    const char *origin = sqlite3_column_origin_name(Istmt, i);
    if (table && origin && !AnonymousSeesColumn(QString::fromUtf8(table), QString::fromUtf8(origin))) {
      out.Hidden[size_t(i)] = true;
      ++out.Count;
    }
  }
  return out;
}

// The pointer stays owned by the connection: the next call may destroy it, either as FUncached or
// when the cache is cleared, so callers finish with it first.
sqlite3_stmt *TDbConnection::PrepareCached(const QString &Isql) {
  FUncached = TStatement();
  // What a statement may see was decided when it was prepared: for a
  // connection nobody logged in on, some columns read as NULL.
  const QString key = QString::number(int(FAuth.Mode)) + (NobodyLoggedIn() ? QLatin1Char('a') : QLatin1Char('m')) +
                      QLatin1Char('\x1f') + Isql;
  // In Client mode one text is filed under the prefix "1m" for a member and "1a" before the login,
  // so a statement compiled with full sight is not reused for an anonymous connection.
  auto it = FCached.find(key);
  if (it != FCached.end()) {
    // Reset alone keeps the old bindings; clearing them makes a parameter not bound this time read
    // as NULL rather than as the last caller's value.
    sqlite3_reset(it->second.get());
    sqlite3_clear_bindings(it->second.get());
    return it->second.get();
  }
  TStatement st = Prepare(Isql);
  const qint64 keyBytes = key.size() * qint64(sizeof(QChar));
  if (keyBytes > kMaxCachedText) {
    FUncached = std::move(st);
    return FUncached.get();
  }
  // SQLite's own memory for the statement counts too, since a short text can compile into a large
  // program. One too big for the whole cache is held in FUncached until the next call.
  const qint64 cost = keyBytes + sqlite3_stmt_status(st.get(), SQLITE_STMTSTATUS_MEMUSED, 0);
  if (cost > kMaxCachedBytes) {
    FUncached = std::move(st);
    return FUncached.get();
  }
  // Conditions vary; clearing all when full is a simple enough bound.
  if (FCached.size() >= size_t(kMaxCached) || FCachedBytes + cost > kMaxCachedBytes) {
    FCached.clear();
    FCachedBytes = 0;
  }
  FCachedBytes += cost;
  return FCached.emplace(key, std::move(st)).first->second.get();
}

TStatement TDbConnection::Prepare(const QString &Isql, bool IsingleOnly) {
  QString tail;
  TStatement st = PrepareNext(Isql, tail);
  if (!st.get()) throw ESqlError(QStringLiteral("empty statement"));
  // "SELECT 1;;" leaves ";" and passes; "SELECT 1; SELECT 2" leaves a second statement and is
  // refused.
  if (IsingleOnly && !tail.trimmed().isEmpty() && tail.trimmed() != QLatin1String(";"))
    throw ESqlError(QStringLiteral("only one statement is allowed here"));
  return st;
}

// SQLite numbers parameters from 1. An invalid QVariant binds NULL, but a null QString is still a
// string and binds empty text. Text and blobs are copied (SQLITE_TRANSIENT) because their buffers
// end with each case.
void TDbConnection::Bind(sqlite3_stmt *Istmt, const std::vector<QVariant> &Iargs) {
  for (size_t i = 0; i < Iargs.size(); ++i) {
    const QVariant &v = Iargs[i];
    const int idx = int(i) + 1;
    switch (v.typeId()) {
      case QMetaType::UnknownType:
        sqlite3_bind_null(Istmt, idx);
        break;
      case QMetaType::Int:
      case QMetaType::LongLong:
      case QMetaType::Bool:
        sqlite3_bind_int64(Istmt, idx, v.toLongLong());
        break;
      case QMetaType::Double:
        sqlite3_bind_double(Istmt, idx, v.toDouble());
        break;
      case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        sqlite3_bind_blob64(Istmt, idx, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT);
        break;
      }
      default: {
        const QByteArray t = v.toString().toUtf8();
        sqlite3_bind_text64(Istmt, idx, t.constData(), sqlite3_uint64(t.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
      }
    }
  }
}

int64_t TDbConnection::Run(sqlite3_stmt *Istmt) {
  ArmLimit();
  int rc;
  while ((rc = sqlite3_step(Istmt)) == SQLITE_ROW) {
  }
  if (rc != SQLITE_DONE) Fail();
  // SQLite's count is that of the latest INSERT, UPDATE or DELETE, so it says nothing about a
  // statement of another kind.
  return sqlite3_changes64(FDb);
}

namespace {

// The tests go by substring, so their order matters: SMALLINT and BIGINT contain INT and have to
// come before it. NVARCHAR(50) gives String with size 50; a text type without a length gives Memo.
EColumnKind KindFromDecl(const QString &Idecl, int &Isize) {
  const QString d = Idecl.toUpper();
  Isize = 0;
  if (d.contains(QLatin1String("BIT")) || d.contains(QLatin1String("BOOL"))) return EColumnKind::Boolean;
  if (d.contains(QLatin1String("SMALLINT"))) return EColumnKind::SmallInt;
  if (d.contains(QLatin1String("BIGINT"))) return EColumnKind::LargeInt;
  if (d.contains(QLatin1String("INT"))) return EColumnKind::Integer;
  if (d.contains(QLatin1String("FLOAT")) || d.contains(QLatin1String("REAL")) || d.contains(QLatin1String("DOUB")) ||
      d.contains(QLatin1String("MONEY")) || d.contains(QLatin1String("DECIMAL")) ||
      d.contains(QLatin1String("NUMERIC")))
    return EColumnKind::Float;
  if (d.contains(QLatin1String("DATE")) || d.contains(QLatin1String("TIME"))) return EColumnKind::DateTime;
  if (d.contains(QLatin1String("IMAGE")) || d.contains(QLatin1String("BLOB"))) return EColumnKind::Blob;
  static const QRegularExpression sized(QStringLiteral(R"(CHAR\s*\(\s*(\d+)\s*\))"));
  const auto m = sized.match(d);
  if (m.hasMatch()) {
    Isize = m.captured(1).toInt();
    return EColumnKind::String;
  }
  return EColumnKind::Memo;
}

QVariant RawValue(sqlite3_stmt *Istmt, int Icol) {
  switch (sqlite3_column_type(Istmt, Icol)) {
    case SQLITE_INTEGER:
      return QVariant(qint64(sqlite3_column_int64(Istmt, Icol)));
    case SQLITE_FLOAT:
      return QVariant(sqlite3_column_double(Istmt, Icol));
    case SQLITE_TEXT:
      return QVariant(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(Istmt, Icol)),
                                        sqlite3_column_bytes(Istmt, Icol)));
    case SQLITE_BLOB: {
      const void *p = sqlite3_column_blob(Istmt, Icol);
      return QVariant(QByteArray(static_cast<const char *>(p), sqlite3_column_bytes(Istmt, Icol)));
    }
    default:
      return QVariant();
  }
}

// Stored date texts have one form; reading them must stay cheap for pages
// of listings, so that form is parsed by hand.
QDateTime ParseStoredDate(const QString &Is) {
  auto two = [&](int Ii) { return (Is[Ii].unicode() - '0') * 10 + (Is[Ii + 1].unicode() - '0'); };
  const bool canonical = Is.size() == 19 && Is[4] == QLatin1Char('-') && Is[7] == QLatin1Char('-') &&
                         Is[10] == QLatin1Char(' ') && Is[13] == QLatin1Char(':') && Is[16] == QLatin1Char(':');
  if (!canonical) {
    // The normalized text has the canonical shape, so this calls itself once at the most.
    const QString norm = NormalizeDateText(Is);
    return norm.isNull() ? QDateTime() : ParseStoredDate(norm);
  }
  for (int i : {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18})
    if (!Is[i].isDigit()) return {};
  // "2026" is read as 20 * 100 + 26. QDate refuses a day such as 02-31, and the result is then an
  // invalid date-time, which Convert turns into NULL.
  const QDate d(two(0) * 100 + two(2), two(5), two(8));
  const QTime t(two(11), two(14), two(17));
  // Stored times are wall-clock values without a zone: kept as such (as
  // Qt::UTC date-times), which also spares a time-zone look-up for every value.
  return d.isValid() && t.isValid() ? QDateTime(d, t, Qt::UTC) : QDateTime();
}

QVariant Convert(const QVariant &Iv, EColumnKind Ikind) {
  if (!Iv.isValid()) return Iv;
  switch (Ikind) {
    case EColumnKind::SmallInt:
    case EColumnKind::Integer:
    case EColumnKind::LargeInt:
      if (Iv.typeId() == QMetaType::LongLong) return Iv;
      {
        bool ok = false;
        // "12" parses directly; "12.7" does not and goes through double, which cuts it to 12. Text
        // that is no number becomes 0.
        const qint64 x = Iv.toString().trimmed().toLongLong(&ok);
        return ok ? QVariant(x) : QVariant(qint64(Iv.toDouble()));
      }
    case EColumnKind::Boolean: {
      if (Iv.typeId() == QMetaType::QString) {
        const QString s = Iv.toString().trimmed();
        // "true" in any case and non-zero integers are true; other text, such as "yes", parses as
        // 0 and is false.
        return QVariant(s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || s.toLongLong() != 0);
      }
      return QVariant(Iv.toLongLong() != 0);
    }
    case EColumnKind::Float:
      return QVariant(Iv.toDouble());
    case EColumnKind::DateTime: {
      const QDateTime dt = ParseStoredDate(Iv.toString());
      return dt.isValid() ? QVariant(dt) : QVariant();
    }
    case EColumnKind::Blob:
      return Iv.typeId() == QMetaType::QByteArray ? Iv : QVariant(Iv.toString().toUtf8());
    case EColumnKind::String:
    case EColumnKind::Memo:
      return QVariant(Iv.toString());
  }
  return Iv;
}

// One value of a typed column in its final form.  Text of string columns
// and integers of integer columns, by far the most common, skip the
// intermediate raw value.
QVariant TypedValue(sqlite3_stmt *Istmt, int Icol, EColumnKind Ikind) {
  const int type = sqlite3_column_type(Istmt, Icol);
  if (type == SQLITE_TEXT && (Ikind == EColumnKind::String || Ikind == EColumnKind::Memo))
    return QVariant(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(Istmt, Icol)),
                                      sqlite3_column_bytes(Istmt, Icol)));
  if (type == SQLITE_INTEGER &&
      (Ikind == EColumnKind::SmallInt || Ikind == EColumnKind::Integer || Ikind == EColumnKind::LargeInt))
    return QVariant(qint64(sqlite3_column_int64(Istmt, Icol)));
  if (type == SQLITE_INTEGER && Ikind == EColumnKind::Boolean) return QVariant(sqlite3_column_int64(Istmt, Icol) != 0);
  return Convert(RawValue(Istmt, Icol), Ikind);
}

// The kind of a declared type, worked out once per distinct type text.
EColumnKind KindFromDeclCached(const char *Idecl, int &Isize) {
  static std::mutex lock;
  static QHash<QByteArray, std::pair<EColumnKind, int>> known;
  const QByteArray key(Idecl);
  {
    std::lock_guard<std::mutex> g(lock);
    const auto it = known.constFind(key);
    if (it != known.constEnd()) {
      Isize = it->second;
      return it->first;
    }
  }
  // Worked out without holding the lock; two threads may do the same type at once, but both insert
  // the same pair.
  const EColumnKind kind = KindFromDecl(QString::fromUtf8(key), Isize);
  std::lock_guard<std::mutex> g(lock);
  known.insert(key, {kind, Isize});
  return kind;
}

}  // namespace

// A column without a declared type takes its kind from its first value.
EColumnKind KindFromValues(const std::vector<std::vector<QVariant>> &Irows, size_t Icol) {
  for (const auto &row : Irows) {
    const QVariant &v = row[Icol];
    switch (v.typeId()) {
      case QMetaType::LongLong: {
        // The first non-null value picks the family, but integers need the whole column: 1
        // followed by 3000000000 gives LargeInt, as the second does not fit an int.
        for (const auto &r : Irows) {
          const qint64 x = r[Icol].toLongLong();
          if (x > std::numeric_limits<int>::max() || x < std::numeric_limits<int>::min()) return EColumnKind::LargeInt;
        }
        return EColumnKind::Integer;
      }
      case QMetaType::Double:
        return EColumnKind::Float;
      case QMetaType::QByteArray:
        return EColumnKind::Blob;
      case QMetaType::QString:
        return EColumnKind::String;
      default:
        break;
    }
  }
  return EColumnKind::String;
}

// A hidden column reads as a NULL constant named by its text ("[x]" or
// "\"x\"" as the client quotes names): the name without its quotes.
QString TDbConnection::ColumnName(sqlite3_stmt *Istmt, int Ii) {
  QString name = QString::fromUtf8(sqlite3_column_name(Istmt, Ii));
  if (name.size() >= 2 &&
      ((name.front() == u'"' && name.back() == u'"') || (name.front() == u'[' && name.back() == u']')))
    name = name.mid(1, name.size() - 2);
  return name;
}

bool TDbConnection::HiddenHere(sqlite3_stmt *Istmt, int Ii) const {
  // FHidden describes the statement prepared last, so the handle has to match; for an earlier
  // cached statement this is false and its hidden columns take their kind from their values.
  return FHidden.Stmt == Istmt && size_t(Ii) < FHidden.Hidden.size() && FHidden.Hidden[size_t(Ii)] &&
         size_t(Ii) < FHidden.Columns.size();
}

std::vector<TResultColumn> TDbConnection::DeclaredColumns(sqlite3_stmt *Istmt, std::vector<bool> &Ityped) {
  const int n = sqlite3_column_count(Istmt);
  std::vector<TResultColumn> out;
  out.reserve(size_t(n));
  Ityped.assign(size_t(n), false);
  for (int i = 0; i < n; ++i) {
    TResultColumn c;
    c.Name = ColumnName(Istmt, i);
    // SQLite gives a declared type only for a column taken straight from a table; an expression
    // has none and stays untyped for the caller to settle.
    if (const char *decl = sqlite3_column_decltype(Istmt, i)) {
      c.Kind = KindFromDeclCached(decl, c.Size);
      Ityped[size_t(i)] = true;
    } else if (HiddenHere(Istmt, i)) {
      c = FHidden.Columns[size_t(i)];
      Ityped[size_t(i)] = FHidden.Typed[size_t(i)];
      c.ReadOnly = false;
      out.push_back(std::move(c));
      continue;
    }
    const char *table = sqlite3_column_table_name(Istmt, i);
    const char *origin = sqlite3_column_origin_name(Istmt, i);
    // Table and origin are the real names behind an alias, so an identity column selected AS
    // something else is still marked read-only.
    if (table && origin)
      c.ReadOnly =
          IdentityColumn(QString::fromUtf8(table)).compare(QString::fromUtf8(origin), Qt::CaseInsensitive) == 0;
    out.push_back(std::move(c));
  }
  return out;
}

TResultSet TDbConnection::Fetch(sqlite3_stmt *Istmt) {
  TResultSet rs;
  const int n = sqlite3_column_count(Istmt);
  std::vector<bool> typed(size_t(n), false);
  for (int i = 0; i < n; ++i) {
    TResultColumn c;
    c.Name = ColumnName(Istmt, i);
    if (const char *decl = sqlite3_column_decltype(Istmt, i)) {
      c.Kind = KindFromDeclCached(decl, c.Size);
      typed[size_t(i)] = true;
    } else if (HiddenHere(Istmt, i)) {
      c.Name = FHidden.Columns[size_t(i)].Name;
      c.Kind = FHidden.Columns[size_t(i)].Kind;
      c.Size = FHidden.Columns[size_t(i)].Size;
      typed[size_t(i)] = FHidden.Typed[size_t(i)];
    }
    const char *table = sqlite3_column_table_name(Istmt, i);
    const char *origin = sqlite3_column_origin_name(Istmt, i);
    if (table && origin)
      c.ReadOnly =
          IdentityColumn(QString::fromUtf8(table)).compare(QString::fromUtf8(origin), Qt::CaseInsensitive) == 0;
    rs.Columns.push_back(c);
  }
  // Columns with a declared type are converted as they are read; the others
  // wait until all values are in, since their kind comes from the values.
  std::vector<int> longest(size_t(n), 0);
  ArmLimit();
  int rc;
  while ((rc = sqlite3_step(Istmt)) == SQLITE_ROW) {
    std::vector<QVariant> row(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
      const size_t k = size_t(i);
      if (!typed[k]) {
        row[k] = RawValue(Istmt, i);
        continue;
      }
      row[k] = TypedValue(Istmt, i, rs.Columns[k].Kind);
      // Sizes count 2 bytes per UTF-16 unit: "abc" needs 6.
      if (rs.Columns[k].Kind == EColumnKind::String && row[k].isValid())
        longest[k] = std::max(longest[k], int(row[k].toString().size()) * 2);
    }
    rs.Rows.push_back(std::move(row));
  }
  // The rows read so far are lost with the exception, so a caller never gets a partial set.
  if (rc != SQLITE_DONE) Fail();
  for (size_t i = 0; i < size_t(n); ++i) {
    TResultColumn &c = rs.Columns[i];
    if (!typed[i]) {
      c.Kind = KindFromValues(rs.Rows, i);
      for (auto &row : rs.Rows) {
        row[i] = Convert(row[i], c.Kind);
        if (c.Kind == EColumnKind::String && row[i].isValid())
          longest[i] = std::max(longest[i], int(row[i].toString().size()) * 2);
      }
    }
    // A declared size is a lower bound: NCHAR(4) holding "abc" gives max(4, 6, 1) = 6. The 1 keeps
    // a column of empty texts from having size 0.
    if (c.Kind == EColumnKind::String) c.Size = std::max({c.Size, longest[i], 1});
  }
  return rs;
}

QVariant TDbConnection::Scalar(const QString &Isql, const std::vector<QVariant> &Iargs) {
  TStatement st = Prepare(Isql);
  Bind(st.get(), Iargs);
  ArmLimit();
  const int rc = sqlite3_step(st.get());
  // Takes the first column of the first row and leaves the others unread. No row gives an invalid
  // QVariant, the same as a NULL value.
  if (rc == SQLITE_ROW) return RawValue(st.get(), 0);
  if (rc != SQLITE_DONE) Fail();
  return QVariant();
}

QVariant TDbConnection::CachedScalar(const QString &Isql, const std::vector<QVariant> &Iargs) {
  sqlite3_stmt *st = PrepareCached(Isql);
  Bind(st, Iargs);
  ArmLimit();
  const int rc = sqlite3_step(st);
  QVariant v;
  if (rc == SQLITE_ROW) v = RawValue(st, 0);
  // The value has been copied by now, since a reset ends SQLite's pointers. Without the reset the
  // cached statement would stay on its row and keep its read lock.
  sqlite3_reset(st);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) Fail();
  return v;
}

int64_t TDbConnection::Exec(const QString &Isql, const std::vector<QVariant> &Iargs) {
  TStatement st = Prepare(Isql);
  Bind(st.get(), Iargs);
  return Run(st.get());
}

void InTransaction(TDbConnection &Iconn, const std::function<void()> &Ibody) {
  // Inside a batch the outer transaction is already open: nest a savepoint.
  const bool nested = sqlite3_get_autocommit(Iconn.Handle()) == 0;
  // Whatever the body leaves behind, the caller gets its own mode back.
  TAccessModeScope caller(Iconn, Iconn.Mode());
  // Client mode refuses transaction statements, so they run in Server mode, and Progress does not
  // stop them there.
  auto control = [&](const char *Isql) {
    TAccessModeScope server(Iconn, EAccessMode::Server);
    Iconn.ExecScript(QString::fromLatin1(Isql));
  };
  // IMMEDIATE takes the write lock at the start, so a busy database shows before the body has done
  // any work.
  control(nested ? "SAVEPOINT vtl_nested" : "BEGIN IMMEDIATE");
  try {
    Ibody();
    // Inside the try, so a failed commit is rolled back as well.
    control(nested ? "RELEASE vtl_nested" : "COMMIT");
  } catch (...) {
    // An interrupted statement has rolled the whole transaction back already.
    if (sqlite3_get_autocommit(Iconn.Handle()) != 0) throw;
    TAccessModeScope server(Iconn, EAccessMode::Server);
    // ROLLBACK TO undoes the work but leaves the savepoint open; RELEASE removes it. The outer
    // transaction goes on.
    const char *undo = nested ? "ROLLBACK TO vtl_nested; RELEASE vtl_nested" : "ROLLBACK";
    // sqlite3_exec is called directly because ExecScript would throw, and the caller would lose
    // the body's own exception.
    if (sqlite3_exec(Iconn.Handle(), undo, nullptr, nullptr, nullptr) != SQLITE_OK)
      qWarning("transaction not rolled back: %s", sqlite3_errmsg(Iconn.Handle()));
    throw;
  }
}

}  // namespace vtl::server
