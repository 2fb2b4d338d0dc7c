/*
 * Builds the SQL that adds triggers, key bookkeeping and change announcements to an existing
 * schema, and moves clear or older passwords into hashes. PgDataSchemaStatements only returns
 * text; the caller runs it in list order, since triggers need their functions first. The two
 * password functions work on the caller's connection and rely on the trigger that fills
 * vtl_password_pending.
 */
#include "db/pg/PgDataSchema.h"

#include "db/MemberRules.h"
#include "db/Passwords.h"
#include "db/Schema.h"
#include "db/pg/PgConnection.h"
#include "db/pg/PgSchema.h"

namespace vtl::server {
namespace {

// The order counts: the DO block at the end attaches vtl_sync_identity to each identity column, so
// the function must exist by then. Example for that function: with last_value 5 already handed
// out, the next key is 6; an explicit key 10 sets the sequence to 10, and nextval then gives 11.
// Keys the sequence gave itself stay below its next value and change nothing.
const char *const kStatements[] = {
    // Repeat publishing (RepeatPublish.h): the schedule, filled on insert.
    "CREATE TABLE IF NOT EXISTS WL_RepeatPublish(InfoId integer PRIMARY KEY, Remaining integer NOT NULL,"
    " IntervalMin integer NOT NULL, NextTime timestamp(0))",
    R"(CREATE OR REPLACE FUNCTION info_RepeatPublish() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  INSERT INTO WL_RepeatPublish(InfoId, Remaining, IntervalMin, NextTime)
  VALUES (NEW.InfoId, NEW.AutoPublishNum, greatest(1, coalesce(NEW.AutoSendTime, 1)), NULL)
  ON CONFLICT (InfoId) DO NOTHING;
  RETURN NULL;
END $$)",
    "CREATE OR REPLACE TRIGGER info_RepeatPublish AFTER INSERT ON WL_info FOR EACH ROW"
    " WHEN (NEW.AutoPublishNum > 0) EXECUTE FUNCTION info_RepeatPublish()",
    // Keys handed out by NextKey, by "table.column".
    "CREATE TABLE IF NOT EXISTS vtl_issued_keys(key text PRIMARY KEY, value bigint NOT NULL)",
    // A key written explicitly moves its identity sequence past it.
    R"(CREATE OR REPLACE FUNCTION vtl_sync_identity() RETURNS trigger LANGUAGE plpgsql AS $$
DECLARE
  seq text := pg_get_serial_sequence(quote_ident(TG_TABLE_NAME), TG_ARGV[0]);
  top_key bigint;
  seq_last bigint;
  seq_called boolean;
BEGIN
  EXECUTE format('SELECT max(%I) FROM new_rows', TG_ARGV[0]) INTO top_key;
  EXECUTE format('SELECT last_value, is_called FROM %s', seq) INTO seq_last, seq_called;
  IF seq_called THEN
    seq_last := seq_last + 1;  -- the value nextval gives next
  END IF;
  IF top_key IS NOT NULL AND top_key >= seq_last THEN
    PERFORM setval(seq, top_key, true);
  END IF;
  RETURN NULL;
END $$)",
    R"(DO $$
DECLARE r record;
BEGIN
  FOR r IN SELECT table_name::text AS t, column_name::text AS c FROM information_schema.columns
           WHERE table_schema = current_schema() AND is_identity = 'YES' LOOP
    EXECUTE format('CREATE OR REPLACE TRIGGER %I AFTER INSERT ON %I REFERENCING NEW TABLE AS new_rows '
                   'FOR EACH STATEMENT EXECUTE FUNCTION vtl_sync_identity(%L)', r.t || '_keysync', r.t, r.c);
  END LOOP;
END $$)",
};

// Announcements of changes, delivered at commit (one per transaction and
// channel: PostgreSQL folds equal notifications).
const char kNotify[] = R"(CREATE OR REPLACE FUNCTION vtl_notify_data() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  PERFORM pg_notify('%1', '');
  RETURN NULL;
END $$)";

}  // namespace

QStringList PgDataSchemaStatements() {
  QStringList out;
  for (const char *s : kStatements) out << QString::fromUtf8(s);
  out << QString::fromUtf8(kNotify).arg(QLatin1String(kPgDataChannel));
  out << PgDateTimeFunction();
  out << PgViewStatements();
  for (const QString &t : PublicTables()) {
    // PostgreSQL accepts no TRUNCATE trigger on a view, so the statement below would fail for one.
    if (PublicViews().contains(t)) continue;
    // A statement trigger fires once however many rows changed, and also when none did, so
    // listeners may be told of a write that altered nothing.
    out << QStringLiteral(
               "CREATE OR REPLACE TRIGGER %1_notify AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON %1 "
               "FOR EACH STATEMENT EXECUTE FUNCTION vtl_notify_data()")
               .arg(t);
  }
  out << PgMemberRuleStatements();
  return out;
}

int HashPendingPgPasswords(TPgConnection &Iconn) {
  // Takes the waiting rows and empties the table in one statement. Run it inside a transaction:
  // otherwise a failure before the inserts below are done would lose the passwords already
  // deleted.
  const TPgRows sent = Iconn.Query(QStringLiteral("DELETE FROM vtl_password_pending RETURNING UserId, Sent"));
  for (const auto &row : sent.Rows)
    Iconn.Query(QStringLiteral("INSERT INTO WL_UserSecret(UserId, Hash) VALUES ($1, $2)"
                               " ON CONFLICT (UserId) DO UPDATE SET Hash = EXCLUDED.Hash"),
                {row[0], HashPassword(ClearPassword(row[1].value_or(QString())))});
  return int(sent.Rows.size());
}

// The count returned includes rows that were already pending, not just those the UPDATE moves.
// NULL and empty passwords are left alone.
int ConvertPgPasswords(TPgConnection &Iconn) {
  // Written again, each one passes the trigger that moves it away.
  Iconn.Query(QStringLiteral("UPDATE WL_UserInfo SET Password = Password WHERE coalesce(Password, '') <> ''"));
  return HashPendingPgPasswords(Iconn);
}

}  // namespace vtl::server
