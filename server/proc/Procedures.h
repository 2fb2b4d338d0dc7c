#pragma once
// The stored procedures the client calls (ProcedureTable.h) on the SQLite
// storage.
#include <QString>
#include <optional>

#include "db/ResultSet.h"
#include "proc/ProcedureTable.h"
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
  std::optional<TResultSet> Call(TDbConnection &Iconn, const TProcCall &Icall) const {
    return CallProcedure(*this, Icall, Iconn);
  }

  // GetPage's rows or count; MarkPageRead is its side effect (a member's
  // first page of current listings is the base GetNewInfo counts from).
  TResultSet GetPage(TDbConnection &Iconn, const TProcCall &Icall) const;
  void MarkPageRead(TDbConnection &Iconn, const TProcCall &Icall) const;
  // GetPage's rows or count as the reply's data packet, written straight
  // from the query (no side effect).
  QByteArray GetPagePacket(TDbConnection &Iconn, const TProcCall &Icall) const;

  // The procedures' bodies (Call picks one, see ProcedureTable.h).  GetPage
  // marks the page read too.
  TResultSet Run(TDbConnection &Iconn, const TGetPageCall &Iargs) const;
  TResultSet Run(TDbConnection &Iconn, const TGetNewInfoCall &Iargs) const;
  TResultSet Run(TDbConnection &Iconn, const TGetIntiInfoCall &Iargs) const;
  TResultSet Run(TDbConnection &Iconn, const TGetUserInfoCall &Iargs) const;
  void Run(TDbConnection &Iconn, const TUpdateUserInfoCall &Iargs) const;
  void Run(TDbConnection &Iconn, const TUpdateInfoBargainCall &Iargs) const;
  void Run(TDbConnection &Iconn, const TDelInfoCall &Iargs) const;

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
