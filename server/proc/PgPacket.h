#pragma once
// The data packet of a PostgreSQL result, the same bytes the SQLite storage
// sends for the same statement.
#include <QByteArray>
#include <optional>

#include "proc/PgMirror.h"

struct pg_result;

namespace vtl::server {

// Written straight from the result's text values where the packet writer
// covers them (the common case: every column of the shape, values of their
// declared kinds), else through ShapedResult and EncodeResultSet.
QByteArray PgPacket(const pg_result *Ir, const TMirrorShape &Ishape);

// The direct writer alone: nullopt where it leaves the packet to the result set.
std::optional<QByteArray> WritePgPacket(const pg_result *Ir, const TMirrorShape &Ishape);

}  // namespace vtl::server
