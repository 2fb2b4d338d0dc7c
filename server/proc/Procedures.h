#pragma once
// The stored procedures the client calls, as server code: GetPage,
// GetNewInfo, GetIntiInfo, GetUserInfo, UpdateUserInfo, UpdateInfoBargain and
// DelInfo.
#include <QString>
#include <optional>

#include "db/ResultSet.h"
#include "sql/SqlDialect.h"

namespace vtl::server {

class TDbConnection;

// Values GetIntiInfo reports that are settings of the server.
struct TProcSettings {
  int ReadInfoSecs = 10;  // the clients' new-listing poll interval
  QString UpdateExe;      // newest client version offered ("" = none)
  int DownloadPort = 0;   // port of a download service (none by default)
};

class TProcedures {
 public:
  explicit TProcedures(TProcSettings Isettings) : FSettings(std::move(Isettings)) {}

  // Runs Icall on Iconn; the result set of procedures that return one.
  // Raises ESqlError for an unknown procedure or bad arguments.
  std::optional<TResultSet> Call(TDbConnection &Iconn, const TProcCall &Icall) const;

  // GetPage's rows or count; MarkPageRead is its side effect (a member's
  // first page of current listings is the base GetNewInfo counts from).
  TResultSet GetPage(TDbConnection &Iconn, const TProcCall &Icall) const;
  void MarkPageRead(TDbConnection &Iconn, const TProcCall &Icall) const;
  // GetPage's rows or count as the reply's data packet, written straight
  // from the query (no side effect).
  QByteArray GetPagePacket(TDbConnection &Iconn, const TProcCall &Icall) const;
  // Whether a procedure changes nothing a client can read (GetNewInfo and
  // GetPage only keep the server's own per-member marks).
  static bool IsGetPage(const TProcCall &Icall);
  static bool LeavesResultsUnchanged(const TProcCall &Icall);
  // Whether a procedure writes nothing at all (GetPage writes only its mark,
  // which MarkPageRead guards itself).
  static bool OnlyReads(const TProcCall &Icall);
  // Whether the call moves a member's base of GetNewInfo (GetNewInfo itself,
  // or the first page of current listings read for a member).
  static bool MovesNewInfoBase(const TProcCall &Icall);
  TResultSet GetNewInfo(TDbConnection &Iconn, const TProcCall &Icall) const;
  TResultSet GetIntiInfo(TDbConnection &Iconn) const;
  TResultSet GetUserInfo(TDbConnection &Iconn, const TProcCall &Icall) const;
  void UpdateUserInfo(TDbConnection &Iconn) const;
  void UpdateInfoBargain(TDbConnection &Iconn, const TProcCall &Icall) const;
  void DelInfo(TDbConnection &Iconn, const TProcCall &Icall) const;

 private:
  struct TPageQuery {
    QString Sql;
    std::vector<QVariant> Args;
  };
  // The query of a GetPage call, its arguments checked.
  TPageQuery PageQuery(TDbConnection &Iconn, const TProcCall &Icall) const;

  TProcSettings FSettings;
};

// Column names of a public table or view, in order (cached).
QStringList SourceColumns(TDbConnection &Iconn, const QString &Isource);

}  // namespace vtl::server
