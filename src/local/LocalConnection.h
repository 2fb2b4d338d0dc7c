#pragma once
// The connection to the client's own database file (SQLite) and the small
// RAII helpers every local component shares: prepared statements with bound
// values, and a transaction that rolls back unless committed.
#include <QString>
#include <QStringList>
#include <QVariant>

#include "platform/data/DataError.h"

struct sqlite3;
struct sqlite3_stmt;

namespace vtl {

// Every failure of the local database: the text is meant for the error box.
class ELocalDbError : public EDatabaseError {
 public:
  explicit ELocalDbError(const QString &Imsg) : EDatabaseError(Imsg), FMessage(Imsg) {}
  const QString &Message() const { return FMessage; }

 private:
  QString FMessage;
};

class TLocalConnection {
 public:
  TLocalConnection() = default;
  ~TLocalConnection();
  TLocalConnection(const TLocalConnection &) = delete;
  TLocalConnection &operator=(const TLocalConnection &) = delete;

  // Opens (creating when missing) the file.  Plain SQLite files carry no
  // password: Ipassword is kept so that a cipher-capable build can use it.
  void Open(const QString &Ipath, const QString &Ipassword = QString());
  // Opens an existing file only; fails when it is missing.
  void OpenExisting(const QString &Ipath);
  void Close();
  bool Connected() const { return FDb != nullptr; }
  const QString &FileName() const { return FFileName; }
  const QString &Password() const { return FPassword; }

  // Runs one or more statements without parameters.
  void ExecSQL(const QString &Isql);
  qint64 LastInsertRowId() const;
  int Changes() const;
  bool TableExists(const QString &Itable);
  QStringList TableNames();
  // True for the table's automatically numbered column (its INTEGER PRIMARY KEY).
  bool IsAutoNumber(const QString &Itable, const QString &Icolumn) const;

  sqlite3 *Handle() const { return FDb; }
  // The connection's last error text, prefixed with what was being done.
  [[noreturn]] void Fail(const QString &Iwhat) const;

 private:
  void OpenWith(const QString &Ipath, int Iflags);
  sqlite3 *FDb = nullptr;
  QString FFileName;
  QString FPassword;
};

// One prepared statement.  Values are bound by position (1-based) or name.
class TLocalStatement {
 public:
  TLocalStatement(TLocalConnection &IConn, const QString &Isql);
  ~TLocalStatement();
  TLocalStatement(const TLocalStatement &) = delete;
  TLocalStatement &operator=(const TLocalStatement &) = delete;

  void Bind(int Iindex, const QVariant &Ivalue);
  int ParamCount() const;
  QString ParamName(int Iindex) const;  // with its ':' prefix, or empty

  bool Step();   // true while a row is available
  void Reset();  // keeps the bound values
  void Exec();   // steps until done, for statements without rows

  int ColumnCount() const;
  QString ColumnName(int Icol) const;
  QString ColumnDeclType(int Icol) const;  // empty for expressions
  QString ColumnTable(int Icol) const;     // empty for expressions
  QString ColumnOrigin(int Icol) const;    // the table's column name, empty for expressions
  QVariant Column(int Icol) const;
  bool ReadOnly() const;

 private:
  TLocalConnection &FConn;
  sqlite3_stmt *FStmt = nullptr;
  QString FSql;
};

// BEGIN IMMEDIATE on creation, ROLLBACK on destruction unless committed.
class TLocalTransaction {
 public:
  explicit TLocalTransaction(TLocalConnection &IConn);
  ~TLocalTransaction();
  TLocalTransaction(const TLocalTransaction &) = delete;
  TLocalTransaction &operator=(const TLocalTransaction &) = delete;
  void Commit();

 private:
  TLocalConnection &FConn;
  bool FDone = false;
};

// The text form stored for date-time values: "yyyy-MM-dd hh:mm:ss".
QString LocalDateTimeText(const QVariant &Ivalue);

}  // namespace vtl
