#pragma once
// A test's connections speak for a member, as the client's do after its
// log-in window: the data connection logs in with the member's password,
// the chat connection with the session key of a member log-in.
#include <QString>

namespace vtl::remote {
class TDataClient;
class TQueryFacade;
}  // namespace vtl::remote
namespace vtl::server {
class TServerApp;
class TServerDb;
}  // namespace vtl::server

namespace vtl::test {

// The administrator of the demo data; the test servers' otherwise empty
// databases have one too (TTestServer).
inline QString AdminName() { return QStringLiteral("admin"); }
inline QString AdminPassword() { return QStringLiteral("admin888"); }

// After the service log-in: GetUserInfo with the password, as the log-in
// window sends it; the session key is kept for connections made again.
// The member's id, 0 when the server refused.
qint64 LogInMember(remote::TQueryFacade &Ihelper, const QString &Iname = AdminName(),
                   const QString &Ipassword = AdminPassword());
qint64 LogInMember(remote::TDataClient &Iclient, const QString &Iname = AdminName(),
                   const QString &Ipassword = AdminPassword());

// A session key for Imember kept by the server, as a member log-in makes
// one; the chat log-in takes it in place of a password.
QString SessionKeyFor(server::TServerApp &Iapp, qint64 Imember);
QString SessionKeyFor(server::TServerDb &Idb, qint64 Imember);

// Gives a database without members the administrator above (a key below
// every member's, so that the tests' own keys stay as they were).
void AddAdministrator(server::TServerApp &Iapp);

}  // namespace vtl::test
