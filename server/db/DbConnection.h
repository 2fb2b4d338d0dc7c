#pragma once
// One SQLite connection of the server with its authorizer state, and the
// statement helpers the procedures and the request handler share.
#include <QString>
#include <QVariant>
#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "db/Authorizer.h"
#include "db/ResultSet.h"

struct sqlite3;
struct sqlite3_stmt;

namespace vtl::server {

// A refused or failed statement; what() is the message a client sees.
class ESqlError : public std::runtime_error {
 public:
  explicit ESqlError(const QString &Imsg) : std::runtime_error(Imsg.toStdString()) {}
  QString Message() const { return QString::fromStdString(what()); }
};

// A client statement stopped by its request's time limit or because the
// request was cancelled (its connection closed).
class EStatementInterrupted : public ESqlError {
 public:
  using ESqlError::ESqlError;
};

// Owns a prepared statement.
class TStatement {
 public:
  TStatement() = default;
  explicit TStatement(sqlite3_stmt *Istmt) : FStmt(Istmt) {}
  TStatement(TStatement &&o) noexcept : FStmt(o.FStmt) { o.FStmt = nullptr; }
  TStatement &operator=(TStatement &&o) noexcept;
  ~TStatement();
  sqlite3_stmt *get() const { return FStmt; }

 private:
  sqlite3_stmt *FStmt = nullptr;
};

class TDbConnection {
 public:
  // How long a statement waits for another connection's write lock.
  static constexpr int kBusyTimeoutMs = 10000;

  TDbConnection() = default;
  ~TDbConnection();
  TDbConnection(const TDbConnection &) = delete;
  TDbConnection &operator=(const TDbConnection &) = delete;

  // Opens (creating when asked) the file with WAL, a busy time-out, the
  // authorizer, the server's SQL functions and the progress handler that
  // holds client statements to the limits of their request (RequestLimits.h).
  void Open(const QString &Ipath, bool Icreate);
  sqlite3 *Handle() const { return FDb; }

  void SetMode(EAccessMode Imode);
  EAccessMode Mode() const { return FAuth.Mode; }
  const TAuthState &Auth() const { return FAuth; }
  // The result columns of Istmt that a connection nobody logged in on may
  // not see (see AnonymousSeesColumn).
  struct THiddenColumns {
    std::vector<bool> Hidden;
    int Count = 0;
    const sqlite3_stmt *Stmt = nullptr;  // the statement they belong to
    std::vector<TResultColumn> Columns;  // its columns as they would read without hiding
    std::vector<bool> Typed;
  };
  THiddenColumns HiddenColumns(sqlite3_stmt *Istmt) const;
  // Those of the statement prepared last (none when it hid nothing).
  const THiddenColumns &LastHidden() const { return FHidden; }
  static QString ColumnName(sqlite3_stmt *Istmt, int Ii);
  bool HiddenHere(sqlite3_stmt *Istmt, int Ii) const;

  // Runs every statement of Isql (server mode is the caller's choice).
  void ExecScript(const QString &Isql);
  // Prepares exactly one statement; text after it other than blanks raises.
  TStatement Prepare(const QString &Isql, bool IsingleOnly = true);
  // A prepared statement the connection keeps for reuse, reset and without
  // bindings; it stays valid until the next call of PrepareCached.  Each is
  // kept per access mode, since the authorizer judged it under that mode.
  // The cache is bounded by entries and bytes (texts and statements); a text
  // over kMaxCachedText is prepared afresh every time.
  sqlite3_stmt *PrepareCached(const QString &Isql);
  static constexpr qsizetype kMaxCached = 64;
  static constexpr qint64 kMaxCachedBytes = 2 * 1024 * 1024;
  static constexpr qsizetype kMaxCachedText = 64 * 1024;  // bytes of the text as kept
  // What the kept statements cost now, and how many there are.
  qint64 CachedBytes() const { return FCachedBytes; }
  size_t CachedCount() const { return FCached.size(); }
  // Prepares the first statement of Isql and returns the rest in Itail.
  TStatement PrepareNext(const QString &Isql, QString &Itail);
  void Bind(sqlite3_stmt *Istmt, const std::vector<QVariant> &Iargs);
  // Steps a statement to its end; returns the rows it changed.
  int64_t Run(sqlite3_stmt *Istmt);
  // Steps a query into a result set (kinds from declared types and values).
  TResultSet Fetch(sqlite3_stmt *Istmt);
  // The columns of a query as Fetch names them, kinds and string sizes from
  // the declared types (before values widen them); Ityped tells which
  // columns have one (the others take their kind from their values).
  std::vector<TResultColumn> DeclaredColumns(sqlite3_stmt *Istmt, std::vector<bool> &Ityped);
  // Starts the time limit of a query the caller steps itself.
  void ArmStatementLimit() { ArmLimit(); }
  // First column of the first row, or an invalid QVariant.
  QVariant Scalar(const QString &Isql, const std::vector<QVariant> &Iargs = {});
  // The same through a statement the connection keeps (PrepareCached), for
  // the server's own statements that run with every request.
  QVariant CachedScalar(const QString &Isql, const std::vector<QVariant> &Iargs = {});
  int64_t Exec(const QString &Isql, const std::vector<QVariant> &Iargs = {});

  QString LastError() const;
  [[noreturn]] void Fail(const QString &Icontext = {}) const;

 private:
  enum class EInterrupt { None, TimedOut, Cancelled, Shed };
  // Starts the time limit of the statement about to be stepped.
  void ArmLimit();
  static int Progress(void *Iself);

  sqlite3 *FDb = nullptr;
  TAuthState FAuth;
  std::chrono::steady_clock::time_point FDeadline = std::chrono::steady_clock::time_point::max();
  std::chrono::milliseconds FLimit{0};
  THiddenColumns FHidden;  // of the statement prepared last
  EInterrupt FInterrupt = EInterrupt::None;
  std::unordered_map<QString, TStatement> FCached;  // by mode and text
  qint64 FCachedBytes = 0;
  TStatement FUncached;  // the last statement PrepareCached did not keep
};

// Runs Ibody inside BEGIN IMMEDIATE ... COMMIT, rolling back when it throws.
void InTransaction(TDbConnection &Iconn, const std::function<void()> &Ibody);

}  // namespace vtl::server
