#pragma once
// Result sets in the form the client loads: a binary data packet (strings
// in the ANSI code page, identity keys read-only, blobs as blobs).
#include <QByteArray>
#include <optional>

#include "db/ResultSet.h"

struct sqlite3_stmt;

namespace vtl::server {

class TDbConnection;

QByteArray EncodeResultSet(const TResultSet &Iset);

// The same packet written straight from a query's rows, without a result
// set in between: Istmt (bound, not yet stepped) is stepped to its end under
// the connection's statement limit.  Covers columns with declared types whose
// values are stored as those types declare (the common case); on any other
// value it resets Istmt and gives nullopt, and the caller reads the query
// through Fetch and EncodeResultSet instead.  Only for statements that may
// run twice (read-only ones).
std::optional<QByteArray> EncodeStatement(TDbConnection &Iconn, sqlite3_stmt *Istmt);

// EncodeStatement, or the result set's packet when it gives none.
QByteArray EncodeQuery(TDbConnection &Iconn, sqlite3_stmt *Istmt);

// The level replies are packed at.  Page packets are small and repetitive:
// level 1 packs a 100-row page to about 10% of its size, level 9 to 8%, at
// about eight times the time, more than the query itself costs.
inline constexpr int kReplyPackLevel = 1;

// Replaces Iblock with its packed form (8-byte little-endian length, then a
// zlib stream at Ilevel), which the client's UnpackStream reads whatever the
// level; an empty block stays empty.
void PackBlock(QByteArray &Iblock, int Ilevel = kReplyPackLevel);

}  // namespace vtl::server
