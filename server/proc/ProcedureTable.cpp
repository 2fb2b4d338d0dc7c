/*
 * Maps a procedure's name to its rights, its effects and the reading of its arguments.
 * ReadProcedureCall finds the entry, checks the log-in and returns the typed arguments that
 * CallProcedure hands to a storage's Run. The other functions answer questions about a call from
 * the same table without running it. For an unknown name they answer false, the cautious reply,
 * and only ReadProcedureCall raises.
 */
#include "proc/ProcedureTable.h"

#include "db/Authorizer.h"
#include "db/DbConnection.h"
#include "db/MemberSession.h"
#include "proc/ProcArgs.h"

namespace vtl::server {
namespace {

struct TProcedure {
  const char *Name;
  bool BeforeLogIn;  // a connection nobody logged in on may call it
  bool OnlyReads;
  bool LeavesResultsUnchanged;
  // A plain function pointer, so the readers in the table must be lambdas without captures.
  TProcedureCall (*Read)(const TProcCall &Icall);
};

// Every procedure once.  The arguments are read in the order they are
// listed (the first one missing is the one reported).
const TProcedure kProcedures[] = {
    {"GetPage", false, true, true, [](const TProcCall &Icall) -> TProcedureCall { return TGetPageCall{&Icall}; }},
    {"GetNewInfo", false, false, true,
     [](const TProcCall &Icall) -> TProcedureCall {
       // The braces guarantee evaluation from left to right, which makes a bad UserId the first
       // error reported.
       return TGetNewInfoCall{IntArg(Icall, "UserId", 0, true), TextArg(Icall, "WhereStr", 1)};
     }},
    {"GetIntiInfo", true, true, true, [](const TProcCall &) -> TProcedureCall { return TGetIntiInfoCall{}; }},
    // A log-in writes its session key: never tried on the network thread.
    {"GetUserInfo", true, false, true,
     [](const TProcCall &Icall) -> TProcedureCall {
       TGetUserInfoCall call{TextArg(Icall, "UserName", 0), std::nullopt};
       bool found = false;
       const QVariant password = Icall.Arg(QStringLiteral("Password"), 1, &found);
       // An absent password stays nullopt, which keeps it distinct from an empty one.
       if (found && password.isValid()) call.Password = password.toString();
       return call;
     }},
    {"UpdateUserInfo", false, false, false, [](const TProcCall &) -> TProcedureCall { return TUpdateUserInfoCall{}; }},
    {"UpdateInfoBargain", false, false, false,
     [](const TProcCall &Icall) -> TProcedureCall {
       // Any bargain other than 0 is stored as 1, so 5 becomes 1; the counts look for exactly 1.
       return TUpdateInfoBargainCall{IntArg(Icall, "UserId", 0, true), IntArg(Icall, "InfoId", 1, true),
                                     IntArg(Icall, "bargain", 2, true) != 0 ? 1 : 0};
     }},
    {"DelInfo", false, false, false,
     [](const TProcCall &Icall) -> TProcedureCall { return TDelInfoCall{IntArg(Icall, "InfoId", 0, true)}; }},
};

bool Names(const TProcCall &Icall, const char *Iname) {
  return Icall.Name.compare(QLatin1String(Iname), Qt::CaseInsensitive) == 0;
}

// Icall's procedure, or nullptr for an unknown one.
const TProcedure *Find(const TProcCall &Icall) {
  for (const TProcedure &p : kProcedures)
    if (Names(Icall, p.Name)) return &p;
  return nullptr;
}

}  // namespace

// The result for GetPage points at Icall, which must therefore outlive it.
TProcedureCall ReadProcedureCall(const TProcCall &Icall) {
  const TProcedure *p = Find(Icall);
  if (!p) throw ESqlError(QStringLiteral("Could not find stored procedure '%1'.").arg(Icall.Name));
  // Checked before the arguments are read, so a connection not logged in learns nothing about
  // them.
  if (!p->BeforeLogIn && NobodyLoggedIn()) throw ESqlError(QString::fromUtf8(kLogInFirstMessage));
  return p->Read(Icall);
}

bool IsGetPage(const TProcCall &Icall) { return Names(Icall, "GetPage"); }

bool LeavesResultsUnchanged(const TProcCall &Icall) {
  const TProcedure *p = Find(Icall);
  return p && p->LeavesResultsUnchanged;
}

bool OnlyReads(const TProcCall &Icall) {
  const TProcedure *p = Find(Icall);
  return p && p->OnlyReads;
}

bool MovesNewInfoBase(const TProcCall &Icall) {
  // Answered by name alone; its arguments are not looked at.
  if (Names(Icall, "GetNewInfo")) return true;
  try {
    return IsGetPage(Icall) && IsFirstPageForMember(Icall);
  } catch (const std::exception &) {
    // Such a call fails before it could mark anything, so the error is left for the run itself to
    // report.
    return false;  // arguments GetPage refuses
  }
}

}  // namespace vtl::server
