/*
 * Logs a test's connection in as a member, or gets a session key from the server side without a
 * password. Both LogInMember overloads send the same SQL over their own connection, and Answered
 * reads the row, stores the key in that connection and returns the member's id.
 */
#include "support/MemberLogIn.h"

#include "ServerApp.h"
#include "db/ServerDb.h"
#include "platform/core/AppSettings.h"
#include "platform/core/Utils.h"
#include "platform/data/ClientDataSet.h"
#include "proc/MemberLogIn.h"
#include "protocol/MemberLogIn.h"
#include "remote/DataClient.h"
#include "remote/QueryFacade.h"

namespace vtl::test {

namespace {

// The password is scrambled with the same settings key that AddAdministrator uses for the stored
// one, so the two texts match.
QString LogInSql(const QString &Iname, const QString &Ipassword) {
  return proc::MemberLogInSql(Iname, ScrambleHex(Ipassword, GSettings().ScrambleKey));
}

// The member's id from the log-in's answer (0: refused), its key handed to Ikeep.
template <typename TKeep>
qint64 Answered(const TClientDataSet &Irow, TKeep &&Ikeep) {
  // Without a row Ikeep is not called, so a refusal leaves the connection's earlier key in place.
  if (!Irow.Active() || Irow.IsEmpty()) return 0;
  Ikeep(Irow.FieldByName(QStringLiteral("SessionKey"))->AsString());
  return Irow.FieldByName(QStringLiteral("UserID"))->AsInteger();
}

}  // namespace

qint64 LogInMember(remote::TQueryFacade &Ihelper, const QString &Iname, const QString &Ipassword) {
  TClientDataSet row;
  Ihelper.OpenDataset(&row, LogInSql(Iname, Ipassword));
  return Answered(row, [&](const QString &Ikey) { Ihelper.SetSessionKey(Ikey); });
}

qint64 LogInMember(remote::TDataClient &Iclient, const QString &Iname, const QString &Ipassword) {
  TClientDataSet row;
  // A failed call gives 0 too, just like a refusal.
  if (!Iclient.ExecProc(LogInSql(Iname, Ipassword), true, &row)) return 0;
  return Answered(row, [&](const QString &Ikey) { Iclient.SetSessionKey(Ikey); });
}

QString SessionKeyFor(server::TServerApp &Iapp, qint64 Imember) { return Iapp.Service().IssueSessionKey(Imember); }

QString SessionKeyFor(server::TServerDb &Idb, qint64 Imember) {
  auto lease = Idb.Acquire();
  return server::IssueSessionKey(*lease, Imember);
}

void AddAdministrator(server::TServerApp &Iapp) {
  // The insert looks for the name first, so a second call on the same database, as after a
  // restart, adds nothing.
  Iapp.Service().ExecSql(
      QStringLiteral(
          "INSERT INTO WL_UserInfo(ID, UserId, UserName, Password, IsAdmin, sex)"
          " SELECT -1, -1, '%1', '%2', 1, 1 WHERE NOT EXISTS (SELECT 1 FROM WL_UserInfo WHERE UserName = '%1')")
          .arg(AdminName(), ScrambleHex(AdminPassword(), GSettings().ScrambleKey)));
}

}  // namespace vtl::test
