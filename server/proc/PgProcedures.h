#pragma once
// The stored procedures of the client (GetPage, GetNewInfo, GetIntiInfo,
// GetUserInfo, UpdateUserInfo, UpdateInfoBargain, DelInfo) on the
// PostgreSQL storage: the same arguments, checks and results as TProcedures
// on SQLite.  A client's condition runs under TPgConnection::ReadOnlyQuery.
#include <optional>

#include "db/ResultSet.h"
#include "db/pg/PgConnection.h"
#include "proc/PgMirror.h"
#include "proc/Procedures.h"
#include "sql/SqlDialect.h"

namespace vtl::server {

class TPgProcedures {
 public:
  explicit TPgProcedures(TProcSettings Isettings) : FSettings(std::move(Isettings)) {}

  // Runs Icall; the result set of procedures that return one.  ItimeoutMs
  // limits the client's condition (0: no limit).
  std::optional<TResultSet> Call(TPgConnection &Iconn, const TProcCall &Icall, int ItimeoutMs) const;

  // GetPage's rows or count; MarkPageRead is its side effect, which
  // Imark makes in the same round trip as the read.
  TResultSet GetPage(TPgConnection &Iconn, const TProcCall &Icall, int ItimeoutMs, bool Imark = false) const;
  // The same as the data packet the reply carries, written straight from
  // the query's result.
  QByteArray GetPagePacket(TPgConnection &Iconn, const TProcCall &Icall, int ItimeoutMs, bool Imark = false) const;
  void MarkPageRead(TPgConnection &Iconn, const TProcCall &Icall) const;
  TResultSet GetNewInfo(TPgConnection &Iconn, const TProcCall &Icall, int ItimeoutMs) const;
  TResultSet GetIntiInfo(TPgConnection &Iconn) const;
  TResultSet GetUserInfo(TPgConnection &Iconn, const TProcCall &Icall) const;
  void UpdateUserInfo(TPgConnection &Iconn) const;
  void UpdateInfoBargain(TPgConnection &Iconn, const TProcCall &Icall) const;
  void DelInfo(TPgConnection &Iconn, const TProcCall &Icall) const;

 private:
  // The page read of Icall, run with its mark when Imark; the shape the
  // mirror gives its rows.
  TPgResult PageResult(TPgConnection &Iconn, const TProcCall &Icall, int ItimeoutMs, bool Imark,
                       TMirrorShape &Ishape) const;

  TProcSettings FSettings;
};

}  // namespace vtl::server
