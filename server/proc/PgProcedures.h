#pragma once
// The stored procedures the client calls (ProcedureTable.h) on the
// PostgreSQL storage: the same arguments, checks and results as TProcedures
// on SQLite.  A client's condition runs under TPgConnection::ReadOnlyQuery.
#include <optional>

#include "db/ResultSet.h"
#include "db/pg/PgConnection.h"
#include "proc/PgMirror.h"
#include "proc/ProcedureTable.h"
#include "proc/Procedures.h"
#include "sql/SqlDialect.h"

namespace vtl::server {

class TPgProcedures {
 public:
  explicit TPgProcedures(TProcSettings Isettings) : FSettings(std::move(Isettings)) {}

  // Runs Icall; the result set of procedures that return one.  ItimeoutMs
  // limits the client's condition (0: no limit).
  std::optional<TResultSet> Call(TPgConnection &Iconn, const TProcCall &Icall, int ItimeoutMs) const {
    return CallProcedure(*this, Icall, Iconn, ItimeoutMs);
  }

  // GetPage's rows or count; MarkPageRead is its side effect, which
  // Imark makes in the same round trip as the read.
  TResultSet GetPage(TPgConnection &Iconn, const TProcCall &Icall, int ItimeoutMs, bool Imark = false) const;
  // The same as the data packet the reply carries, written straight from
  // the query's result.
  QByteArray GetPagePacket(TPgConnection &Iconn, const TProcCall &Icall, int ItimeoutMs, bool Imark = false) const;
  void MarkPageRead(TPgConnection &Iconn, const TProcCall &Icall) const;

  // The procedures' bodies (Call picks one, see ProcedureTable.h), each with
  // the time limit of the client's condition.  GetPage marks the page read
  // too.
  TResultSet Run(TPgConnection &Iconn, int ItimeoutMs, const TGetPageCall &Iargs) const;
  TResultSet Run(TPgConnection &Iconn, int ItimeoutMs, const TGetNewInfoCall &Iargs) const;
  TResultSet Run(TPgConnection &Iconn, int ItimeoutMs, const TGetIntiInfoCall &Iargs) const;
  TResultSet Run(TPgConnection &Iconn, int ItimeoutMs, const TGetUserInfoCall &Iargs) const;
  void Run(TPgConnection &Iconn, int ItimeoutMs, const TUpdateUserInfoCall &Iargs) const;
  void Run(TPgConnection &Iconn, int ItimeoutMs, const TUpdateInfoBargainCall &Iargs) const;
  void Run(TPgConnection &Iconn, int ItimeoutMs, const TDelInfoCall &Iargs) const;

 private:
  // The page read of Icall, run with its mark when Imark; the shape the
  // mirror gives its rows.
  TPgResult PageResult(TPgConnection &Iconn, const TProcCall &Icall, int ItimeoutMs, bool Imark,
                       TMirrorShape &Ishape) const;

  TProcSettings FSettings;
};

// A new session key for Imember kept in PostgreSQL (see IssueSessionKey).
QString IssuePgSessionKey(TPgConnection &Iconn, qint64 Imember);

}  // namespace vtl::server
