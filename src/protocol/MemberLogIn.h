#pragma once
// The member log-in as the log-in window sends it and the data server reads
// it: GetUserInfo with the member's name and password, the password in the
// scrambled form every client sends it in (see server/README.md, "Who may
// do what").  The answer carries the member's row and its SessionKey.
#include <QString>

namespace vtl::proc {

// The call for Iname with IscrambledPassword (ScrambleHex with the
// ScrambleKey setting); apostrophes of the name are doubled.
inline QString MemberLogInSql(QString Iname, const QString &IscrambledPassword) {
  Iname.replace(QLatin1Char('\''), QStringLiteral("''"));
  return QStringLiteral("exec GetUserInfo @UserName = '%1', @Password = '%2'").arg(Iname, IscrambledPassword);
}

}  // namespace vtl::proc
