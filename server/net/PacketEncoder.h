#pragma once
// Result sets in the form the client loads: a binary data packet (strings
// in the ANSI code page, identity keys read-only, blobs as blobs).
#include <QByteArray>

#include "db/ResultSet.h"

namespace vtl::server {

QByteArray EncodeResultSet(const TResultSet &Iset);

// The level replies are packed at.  Page packets are small and repetitive:
// level 1 packs a 100-row page to about 10% of its size, level 9 to 8%, at
// about eight times the time, more than the query itself costs.
inline constexpr int kReplyPackLevel = 1;

// Replaces Iblock with its packed form (8-byte little-endian length, then a
// zlib stream at Ilevel), which the client's UnpackStream reads whatever the
// level; an empty block stays empty.
void PackBlock(QByteArray &Iblock, int Ilevel = kReplyPackLevel);

}  // namespace vtl::server
