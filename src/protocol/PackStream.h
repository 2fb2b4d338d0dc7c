#pragma once
// Compressed blocks as both servers exchange them: an 8-byte little-endian
// count of the uncompressed bytes, then a zlib stream (RFC 1950).  PackStream
// compresses at level 9 unless told otherwise; UnpackStream reads a stream of
// any level.
// Both functions work in place on the caller's buffer; an empty buffer stays
// empty.

#include <QByteArray>
#include <stdexcept>
#include <string>

namespace vtl {

// Raised by UnpackStream when a block cannot be turned back into the bytes its
// head announces.
class EDecompress : public std::runtime_error {
 public:
  explicit EDecompress(const std::string &what) : std::runtime_error(what) {}
};

// Largest uncompressed size a block may announce; larger heads are refused
// before anything is allocated.
inline constexpr qint64 kMaxUnpackedSize = qint64(256) * 1024 * 1024;

// Bytes of the head before the zlib stream.
inline constexpr int kPackHeadSize = 8;

// The uncompressed size the head of IStream announces; 0 when IStream is
// shorter than a head.
quint64 AnnouncedSize(const QByteArray &IStream);

// Replaces the bytes of IStream with their packed form at zlib level Ilevel.
void PackStream(QByteArray &IStream, int Ilevel = 9);

// Replaces a packed block with the bytes it holds. Throws EDecompress when the
// data is not a zlib stream, is cut short, inflates to another size than its
// head says, or announces more than kMaxUnpackedSize bytes.
void UnpackStream(QByteArray &IStream);

}  // namespace vtl
