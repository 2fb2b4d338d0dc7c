#pragma once
// The benchmarks' data connection speaks for the demo data's administrator,
// as the client's does after its log-in window.
#include <QString>

#include "platform/core/AppSettings.h"
#include "platform/core/Utils.h"
#include "platform/data/ClientDataSet.h"
#include "protocol/MemberLogIn.h"
#include "remote/QueryFacade.h"

namespace vtl::bench {

// The service log-in, then the member log-in; false when either was refused.
inline bool LogInAsAdministrator(remote::TQueryFacade &Ihelper, int Iport) {
  if (!Ihelper.ReConnSvr(QStringLiteral("127.0.0.1"), Iport, GSettings().ServiceAccount, GSettings().ServicePassword))
    return false;
  TClientDataSet row;
  Ihelper.OpenDataset(&row, proc::MemberLogInSql(QStringLiteral("admin"),
                                                 ScrambleHex(QStringLiteral("admin888"), GSettings().ScrambleKey)));
  if (!row.Active() || row.IsEmpty()) return false;
  Ihelper.SetSessionKey(row.FieldByName(QStringLiteral("SessionKey"))->AsString());
  return true;
}

}  // namespace vtl::bench
