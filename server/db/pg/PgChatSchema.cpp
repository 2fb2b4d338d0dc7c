#include "db/pg/PgChatSchema.h"

namespace vtl::server {

namespace {

const char *const kStatements[] = {
    // Content is the sender's ANSI bytes, which need not be UTF-8.
    "ALTER TABLE WL_ChatMessage ALTER COLUMN Content TYPE bytea USING convert_to(Content, 'UTF8')",
    // A node is alive while its bus connection (BusPid, started at BusStart)
    // is in pg_stat_activity.
    R"(CREATE TABLE vtl_chat_node(
  Node text PRIMARY KEY,
  BusPid integer NOT NULL,
  BusStart timestamptz NOT NULL))",
    R"(CREATE TABLE vtl_chat_presence(
  UserId bigint NOT NULL,
  Node text NOT NULL REFERENCES vtl_chat_node(Node) ON DELETE CASCADE,
  Since timestamptz NOT NULL DEFAULT clock_timestamp(),
  PRIMARY KEY (UserId, Node)))",
    // "on <member> <node>" for a log-in (a row written again too), "off
    // <member> <node>" when the row goes, also when its node is dropped.
    R"(CREATE FUNCTION vtl_chat_presence_notify() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  IF TG_OP = 'DELETE' THEN
    PERFORM pg_notify('vtl_chat', 'off ' || OLD.UserId || ' ' || OLD.Node);
  ELSE
    PERFORM pg_notify('vtl_chat', 'on ' || NEW.UserId || ' ' || NEW.Node);
  END IF;
  RETURN NULL;
END $$)",
    "CREATE TRIGGER vtl_chat_presence_notify AFTER INSERT OR UPDATE OR DELETE ON vtl_chat_presence "
    "FOR EACH ROW EXECUTE FUNCTION vtl_chat_presence_notify()",
    // "deliver <member> <msgid>": a message was kept for a member who is
    // online on some node (relayed there).  One for a member online nowhere
    // waits, unannounced, until the member asks.
    R"(CREATE FUNCTION vtl_chat_kept_notify() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  IF EXISTS (SELECT 1 FROM vtl_chat_presence WHERE UserId = NEW.ToUserId) THEN
    PERFORM pg_notify('vtl_chat', 'deliver ' || NEW.ToUserId || ' ' || NEW.MsgId);
  END IF;
  RETURN NULL;
END $$)",
    "CREATE TRIGGER vtl_chat_kept_notify AFTER INSERT ON WL_ChatMessage "
    "FOR EACH ROW EXECUTE FUNCTION vtl_chat_kept_notify()",
};

}  // namespace

QStringList PgChatSchemaStatements() {
  QStringList out;
  for (const char *s : kStatements) out << QString::fromUtf8(s);
  return out;
}

}  // namespace vtl::server
