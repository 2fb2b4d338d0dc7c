/*
 * Turns the storage's row for a member name into a log-in answer, and supplies both storages with
 * the SQL for members and session keys. LogInAnswer takes the row that MemberRowSql fetched,
 * checks the password, binds the current session and asks its callback for a key. The key texts
 * work as a set: one keeps a digest with its expiry, others find, extend and drop it.
 * ActingPublisher and CheckListingOwner judge later calls by the session's member, and treat a
 * call without a session as the server's own.
 */
#include "proc/MemberLogIn.h"

#include <QDateTime>

#include "db/AccessModeScope.h"
#include "db/DbConnection.h"
#include "db/MemberRules.h"
#include "db/Passwords.h"

namespace vtl::server {
namespace {

// Checked when the name is unknown, so that an unknown name costs as much
// as a wrong password and does not give itself away by its speed.
const QString &StandInHash() {
  static const QString hash = HashPassword(QStringLiteral("a password nobody has"));
  return hash;
}

QString Placeholders(QString Isql, bool Ipostgres) {
  // In SQLite "?1" fixes a parameter's number, while "$1" is a name numbered by first appearance:
  // SessionKeyExtendSql mentions $2 first, so the expiry and the digest would change places.
  if (!Ipostgres) Isql.replace(QLatin1Char('$'), QLatin1Char('?'));
  return Isql;
}

}  // namespace

qint64 NowSeconds() { return QDateTime::currentSecsSinceEpoch(); }

qint64 ActingPublisher(qint64 Inamed) {
  const TMember me = CurrentMember();
  return CurrentSession() && !me.Admin ? me.Id : Inamed;
}

void CheckListingOwner(const QVariant &Iowner) {
  if (!CurrentSession() || !Iowner.isValid() || Iowner.isNull()) return;
  const TMember me = CurrentMember();
  if (!me.Admin && Iowner.toLongLong() != me.Id) throw ESqlError(QString::fromUtf8(kNotYoursMessage));
}

// The LEFT JOINs keep the member's row when the secret, VIP or picture record is missing;
// LogInAnswer finds its columns by the aliases given here.
QString MemberRowSql(bool Ipostgres) {
  return Placeholders(
      QStringLiteral("SELECT u.UserId AS UserID, s.Hash AS Password, u.VipID AS VipId, v.VIP, v.privilege, u.IsAdmin,"
                     " u.Foruminfo1, p.Pic FROM WL_UserInfo u"
                     " LEFT JOIN WL_UserSecret s ON s.UserId = u.ID"
                     " LEFT JOIN WL_VIP v ON v.VIPID = u.VipID LEFT JOIN WL_UserPic p ON p.UserId = u.UserId"
                     " WHERE u.UserName = $1 LIMIT 1"),
      Ipostgres);
}

// Expiry is strict here and inclusive in SessionKeyDropSql: at second 1000 a key with Expires 1000
// is refused by the one and removed by the other.
QString SessionKeySql(bool Ipostgres) {
  return Placeholders(QStringLiteral("SELECT k.UserId, coalesce(u.IsAdmin, 0) FROM WL_SessionKey k"
                                     " JOIN WL_UserInfo u ON u.UserId = k.UserId"
                                     " WHERE k.Digest = $1 AND k.Expires > $2 LIMIT 1"),
                      Ipostgres);
}

QString SessionKeyExtendSql(bool Ipostgres) {
  return Placeholders(QStringLiteral("UPDATE WL_SessionKey SET Expires = $2 WHERE Digest = $1"), Ipostgres);
}

QString SessionKeyKeepSql(bool Ipostgres) {
  return Placeholders(QStringLiteral("INSERT INTO WL_SessionKey(Digest, UserId, Expires) VALUES ($1, $2, $3)"),
                      Ipostgres);
}

QString SessionKeyDropSql(bool Ipostgres) {
  return Placeholders(QStringLiteral("DELETE FROM WL_SessionKey WHERE Expires <= $1"), Ipostgres);
}

QString IssueSessionKey(TDbConnection &Iconn, qint64 Imember) {
  const QString key = NewSessionKey();
  TAccessModeScope server(Iconn, EAccessMode::Server);
  InTransaction(Iconn, [&] {
    Iconn.Exec(SessionKeyDropSql(false), {QVariant(NowSeconds())});
    Iconn.Exec(SessionKeyKeepSql(false),
               {QVariant(SessionKeyDigest(key)), QVariant(Imember), QVariant(NowSeconds() + kSessionKeySeconds)});
  });
  return key;
}

TResultSet LogInAnswer(TResultSet Irow, const TGetUserInfoCall &Iargs, const TIssueSessionKey &Iissue) {
  const int pass = Irow.ColumnIndex(QStringLiteral("Password"));
  const int id = Irow.ColumnIndex(QStringLiteral("UserID"));
  const int admin = Irow.ColumnIndex(QStringLiteral("IsAdmin"));
  TResultColumn key;
  key.Name = QStringLiteral("SessionKey");
  key.Kind = EColumnKind::String;
  key.Size = 64;
  Irow.Columns.push_back(key);
  if (pass >= 0) {
    Irow.Columns[size_t(pass)].Kind = EColumnKind::String;
    Irow.Columns[size_t(pass)].Size = std::max(Irow.Columns[size_t(pass)].Size, 200);
  }
  // Each row needs a cell for the SessionKey column added above; being last, it is reached as
  // row.back() below.
  for (auto &row : Irow.Rows) row.emplace_back(QString());
  if (Irow.Rows.empty() || pass < 0 || id < 0) {
    if (Iargs.Password) PasswordMatches(StandInHash(), ClearPassword(*Iargs.Password));
    Irow.Rows.clear();
    return Irow;
  }
  auto &row = Irow.Rows.front();
  const QString hash = row[size_t(pass)].toString();
  const TMember member{row[size_t(id)].toLongLong(), admin >= 0 && row[size_t(admin)].toLongLong() != 0};
  if (!Iargs.Password) {
    // Not a log-in: the record of oneself, or any to an administrator.
    const TMember me = CurrentMember();
    // Without a session the server itself asks and gets the row; whoever gets it, the hash is
    // blanked first.
    if (CurrentSession() && !me.Admin && me.Id != member.Id)
      Irow.Rows.clear();
    else
      row[size_t(pass)] = QString();
    return Irow;
  }
  if (!PasswordMatches(hash, ClearPassword(*Iargs.Password))) {
    Irow.Rows.clear();
    return Irow;
  }
  // Reached only after a match. The echoed password overwrites the hash in the row, so the hash
  // does not leave with the answer.
  if (TMemberSession *session = CurrentSession()) session->Bind(member);
  row[size_t(pass)] = *Iargs.Password;
  row.back() = Iissue(member.Id);
  return Irow;
}

}  // namespace vtl::server
