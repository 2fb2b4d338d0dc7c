#pragma once
// What the data service adds to the PostgreSQL schema, installed on every
// start (each statement may run again): the repeat-publishing schedule and
// its trigger, the keys handed out by NextKey, identity sequences kept above
// keys written explicitly, and the change announcements other nodes listen
// to (NOTIFY vtl_data, sent at commit by each statement that changed a
// client-visible table), and the member rules with the password and
// session key tables (db/MemberRules.h).
#include <QStringList>

namespace vtl::server {

// The channel writes announce themselves on.
inline constexpr char kPgDataChannel[] = "vtl_data";

QStringList PgDataSchemaStatements();

class TPgConnection;
// Hashes the passwords clients wrote in the transaction at hand (the
// trigger keeps them in vtl_password_pending until then); the number hashed.
int HashPendingPgPasswords(TPgConnection &Iconn);
// The same for the scrambled passwords an older database keeps in
// WL_UserInfo, and any a stopped server left waiting.
int ConvertPgPasswords(TPgConnection &Iconn);

}  // namespace vtl::server
