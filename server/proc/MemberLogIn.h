#pragma once
// The member log-in, the same on every storage.  GetUserInfo given the
// password the log-in window sends (@Password, scrambled as every client
// sends passwords) checks it against the stored hash: on a match the
// connection's session is bound to the member, a session key is made, and
// the answer is the member's row with that password echoed back (the log-in
// window compares it with what was typed) and the key in SessionKey; on a
// mismatch the answer has no row.  Without @Password only the member
// themself or an administrator gets the row.  No answer ever carries the
// stored hash.
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>

#include "db/MemberSession.h"
#include "db/ResultSet.h"
#include "proc/ProcedureTable.h"

namespace vtl::server {

class TDbConnection;

// How long a session key serves without being used (a chat log-in or a
// data connection made again with it extends it).
constexpr qint64 kSessionKeySeconds = 12 * 3600;

// Makes and keeps a new session key for Imember; the key.
using TIssueSessionKey = std::function<QString(qint64 Imember)>;

// Irow: the storage's answer to MemberRowSql (at most one row); its
// "Password" column holds the stored hash.
TResultSet LogInAnswer(TResultSet Irow, const TGetUserInfoCall &Iargs, const TIssueSessionKey &Iissue);

// A new session key for Imember, kept (as its digest, for
// kSessionKeySeconds) in the SQLite database of Iconn; keys past their
// time are dropped.  Iconn runs it as the server's own work.
QString IssueSessionKey(TDbConnection &Iconn, qint64 Imember);

// The member's row by UserName (parameter 1), as LogInAnswer takes it; the
// same text serves SQLite ("?1") and PostgreSQL ("$1" is rewritten).
QString MemberRowSql(bool Ipostgres);

// The member a session key names, with the administrator flag of the
// member's record; the same text for both storages' key look-up, with the
// digest and the time now as parameters 1 and 2.
QString SessionKeySql(bool Ipostgres);
// The text that extends a key: parameters digest, new expiry.
QString SessionKeyExtendSql(bool Ipostgres);
// The texts that keep a new key (digest, member, expiry) and drop the keys
// past their time (the time now).
QString SessionKeyKeepSql(bool Ipostgres);
QString SessionKeyDropSql(bool Ipostgres);

qint64 NowSeconds();

// The publisher a procedure acts for: the session's member whatever the
// call names, unless an administrator or the server itself calls.
qint64 ActingPublisher(qint64 Inamed);
// Raises the refusal of a write to a listing whose publisher is Iowner
// (null: no such listing, nothing to refuse) when the session's member is
// neither its publisher nor an administrator.
void CheckListingOwner(const QVariant &Iowner);

}  // namespace vtl::server
