#pragma once
// The stored procedures the client calls, the same on every storage: each
// procedure's name, what it may change and the reading of its arguments, in
// one table (ProcedureTable.cpp).  A storage runs a call with CallProcedure,
// giving its bodies: an overload of Run for each procedure's arguments.
#include <QString>
#include <optional>
#include <tuple>
#include <type_traits>
#include <variant>

#include "db/ResultSet.h"
#include "sql/SqlDialect.h"

namespace vtl::server {

// Each procedure's arguments, read and checked.
struct TGetPageCall {
  // GetPage checks its arguments against the storage's columns (PageArgs).
  const TProcCall *Call = nullptr;
};
struct TGetNewInfoCall {
  qint64 UserId = 0;
  QString WhereStr;
};
struct TGetIntiInfoCall {};
struct TGetUserInfoCall {
  QString UserName;
  std::optional<QString> Password;  // the log-in's password as clients send it (see MemberLogIn.h)
};
struct TUpdateUserInfoCall {};
struct TUpdateInfoBargainCall {
  qint64 UserId = 0;
  qint64 InfoId = 0;
  qint64 Bargain = 0;  // 1 or 0
};
struct TDelInfoCall {
  qint64 InfoId = 0;
};
using TProcedureCall = std::variant<TGetPageCall, TGetNewInfoCall, TGetIntiInfoCall, TGetUserInfoCall,
                                    TUpdateUserInfoCall, TUpdateInfoBargainCall, TDelInfoCall>;

// Icall's procedure with its arguments read.  Raises ESqlError for an
// unknown procedure or a required argument missing or not an integer.
TProcedureCall ReadProcedureCall(const TProcCall &Icall);

bool IsGetPage(const TProcCall &Icall);
// Whether a procedure changes nothing a client can read (GetNewInfo and
// GetPage only keep the server's own per-member marks).
bool LeavesResultsUnchanged(const TProcCall &Icall);
// Whether a procedure writes nothing at all (GetPage writes only its mark,
// which the storage guards itself).
bool OnlyReads(const TProcCall &Icall);
// Whether the call moves a member's base of GetNewInfo (GetNewInfo itself,
// or the first page of current listings read for a member).
bool MovesNewInfoBase(const TProcCall &Icall);

namespace procedure_detail {
// The body of Ibodies for Iargs; its result set when it gives one.
template <class TBodies, class TArgs, class... TWhere>
std::optional<TResultSet> RunBody(const TBodies &Ibodies, const TArgs &Iargs, TWhere &...Iwhere) {
  if constexpr (std::is_void_v<decltype(Ibodies.Run(Iwhere..., Iargs))>) {
    Ibodies.Run(Iwhere..., Iargs);
    return std::nullopt;
  } else {
    return Ibodies.Run(Iwhere..., Iargs);
  }
}
}  // namespace procedure_detail

// Runs Icall with a storage's bodies, Ibodies.Run(Iwhere..., arguments) for
// each procedure (Iwhere: the storage's connection and what else its bodies
// need); the result set of procedures that return one.
template <class TBodies, class... TWhere>
std::optional<TResultSet> CallProcedure(const TBodies &Ibodies, const TProcCall &Icall, TWhere &...Iwhere) {
  const auto where = std::tie(Iwhere...);
  return std::visit(
      [&](const auto &Iargs) {
        return std::apply([&](auto &...Iw) { return procedure_detail::RunBody(Ibodies, Iargs, Iw...); }, where);
      },
      ReadProcedureCall(Icall));
}

}  // namespace vtl::server
