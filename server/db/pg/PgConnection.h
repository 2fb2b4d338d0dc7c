#pragma once
// One PostgreSQL connection of the server (libpq), with the few statement
// helpers the schema and its tests need.  Values travel as text.
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

struct pg_conn;
struct pg_result;

namespace vtl::server {

// A statement's result: rows of text values (nullopt for NULL), with the
// type of each column (its PostgreSQL type oid) and the rows a write changed.
struct TPgRows {
  QStringList Columns;
  std::vector<unsigned> Types;
  std::vector<std::vector<std::optional<QString>>> Rows;
  qint64 Changed = 0;  // rows an INSERT, UPDATE or DELETE changed
};

struct TPgResultFree {
  void operator()(pg_result *Ir) const;
};
// A statement's result as libpq gives it.
using TPgResult = std::unique_ptr<pg_result, TPgResultFree>;

// The rows of a result as TPgRows.
TPgRows RowsOf(const pg_result *Ir);

class TPgConnection {
 public:
  TPgConnection() = default;
  ~TPgConnection();
  TPgConnection(const TPgConnection &) = delete;
  TPgConnection &operator=(const TPgConnection &) = delete;

  // Connects with a libpq connection string; raises ESqlError with the
  // server's message when it cannot.  A statement stopped by its time-out
  // raises EStatementInterrupted.  The session speaks UTF-8 and keeps
  // local time in the server machine's zone.
  void Open(const QString &Iconninfo);
  pg_conn *Handle() const { return FConn; }

  // Runs one or more statements without parameters.
  void ExecScript(const QString &Isql);
  // Runs one statement with text parameters ($1, $2, ...); its rows.  A
  // statement with parameters is the server's own: it is kept prepared.
  TPgRows Query(const QString &Isql, const std::vector<std::optional<QString>> &Iargs = {});
  // The same, giving the result as libpq has it.
  TPgResult QueryResult(const QString &Isql, const std::vector<std::optional<QString>> &Iargs = {});
  // Runs a client's read (a condition the client wrote) in a read-only
  // transaction under the reader role (SELECT on the public tables and
  // views only, see PgSchema) and a statement time-out (0 = none): it can
  // neither write nor read the server's own tables nor run forever.
  // Iafter (if given) is a statement of the server's own, with its
  // parameters, that runs after the read has committed, in the same round
  // trip, and only if it did.  The read and the statements around it are
  // kept prepared: members repeat the same few reads, and planning them
  // costs more than running them.
  TPgRows ReadOnlyQuery(const QString &Isql, int ItimeoutMs, const QString &Iafter = {},
                        const std::vector<std::optional<QString>> &IafterArgs = {});
  // The same, giving the read's result as libpq has it.
  TPgResult ReadOnlyResult(const QString &Isql, int ItimeoutMs, const QString &Iafter = {},
                           const std::vector<std::optional<QString>> &IafterArgs = {});
  // First column of the first row ("" for none or NULL).
  QString Scalar(const QString &Isql, const std::vector<std::optional<QString>> &Iargs = {});
  // Sets the session's statement time-out (0: none) where it differs.
  void SetStatementTimeout(int Ims);

 private:
  struct TStep;
  // Sends Isteps in one pipeline and reads every result; the first failure
  // is raised (after a transaction it left open is rolled back), else the
  // result of the step Iwanted (an index into Isteps) is given.
  TPgResult RunPipeline(const std::vector<TStep> &Isteps, int Iwanted);
  // The next result of what was sent; while the request the calling worker
  // serves is cancelled (its client gone), the statement is cancelled.
  pg_result *NextResult();

  pg_conn *FConn = nullptr;
  int FStatementTimeoutMs = 0;  // the session's, as set last (0: none)
  // Statements prepared on this session by their text, each with its name
  // and when it was last used; the least recently used goes past kKept.
  struct TKept {
    QByteArray Name;
    quint64 Used = 0;
  };
  static constexpr int kKept = 64;
  QHash<QByteArray, TKept> FKept;
  std::vector<QByteArray> FToClose;  // names to deallocate with the next pipeline
  quint64 FUses = 0;
  quint64 FNames = 0;
};

// The role client reads run under.
inline constexpr char kPgReaderRole[] = "vtl_reader";

// Quotes a name for PostgreSQL ("x" with inner quotes doubled).
QString PgQuoteName(const QString &Iname);

}  // namespace vtl::server
