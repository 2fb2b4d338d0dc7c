#include "support/MemberLogIn.h"

#include "ServerApp.h"
#include "db/ServerDb.h"
#include "platform/core/AppSettings.h"
#include "platform/core/Utils.h"
#include "platform/data/ClientDataSet.h"
#include "proc/MemberLogIn.h"
#include "remote/DataClient.h"
#include "remote/QueryFacade.h"

namespace vtl::test {

qint64 LogInMember(remote::TQueryFacade &Ihelper, const QString &Iname, const QString &Ipassword) {
  TClientDataSet row;
  Ihelper.OpenDataset(&row, QStringLiteral("exec GetUserInfo @UserName = '%1', @Password = '%2'")
                                .arg(Iname, ScrambleHex(Ipassword, GSettings().ScrambleKey)));
  if (!row.Active() || row.IsEmpty()) return 0;
  Ihelper.SetSessionKey(row.FieldByName(QStringLiteral("SessionKey"))->AsString());
  return row.FieldByName(QStringLiteral("UserID"))->AsInteger();
}

qint64 LogInMember(remote::TDataClient &Iclient, const QString &Iname, const QString &Ipassword) {
  TClientDataSet row;
  if (!Iclient.ExecProc(QStringLiteral("exec GetUserInfo @UserName = '%1', @Password = '%2'")
                            .arg(Iname, ScrambleHex(Ipassword, GSettings().ScrambleKey)),
                        true, &row) ||
      !row.Active() || row.IsEmpty())
    return 0;
  Iclient.SetSessionKey(row.FieldByName(QStringLiteral("SessionKey"))->AsString());
  return row.FieldByName(QStringLiteral("UserID"))->AsInteger();
}

QString SessionKeyFor(server::TServerApp &Iapp, qint64 Imember) { return Iapp.Service().IssueSessionKey(Imember); }

QString SessionKeyFor(server::TServerDb &Idb, qint64 Imember) {
  auto lease = Idb.Acquire();
  return server::IssueSessionKey(*lease, Imember);
}

void AddAdministrator(server::TServerApp &Iapp) {
  Iapp.Service().ExecSql(
      QStringLiteral(
          "INSERT INTO WL_UserInfo(ID, UserId, UserName, Password, IsAdmin, sex)"
          " SELECT -1, -1, '%1', '%2', 1, 1 WHERE NOT EXISTS (SELECT 1 FROM WL_UserInfo WHERE UserName = '%1')")
          .arg(AdminName(), ScrambleHex(AdminPassword(), GSettings().ScrambleKey)));
}

}  // namespace vtl::test
