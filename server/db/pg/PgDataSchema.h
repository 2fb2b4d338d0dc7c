#pragma once
// What the data service adds to the PostgreSQL schema, installed on every
// start (each statement may run again): the repeat-publishing schedule and
// its trigger, the keys handed out by NextKey, identity sequences kept above
// keys written explicitly, and the change announcements other nodes listen
// to (NOTIFY vtl_data, sent at commit by each statement that changed a
// client-visible table).
#include <QStringList>

namespace vtl::server {

// The channel writes announce themselves on.
inline constexpr char kPgDataChannel[] = "vtl_data";

QStringList PgDataSchemaStatements();

}  // namespace vtl::server
