#pragma once
// The chat server's part of the PostgreSQL schema: kept messages hold the
// sender's bytes (bytea), the nodes serving one database and the members
// online on each, and the triggers that tell every node of presence changes
// and kept messages (channel vtl_chat, see server/chat/PgChatNodes.h).
#include <QStringList>

namespace vtl::server {

// The bus channel of the chat nodes.
inline constexpr char kPgChatChannel[] = "vtl_chat";

// Run after the tables of PgSchemaStatements.
QStringList PgChatSchemaStatements();

}  // namespace vtl::server
