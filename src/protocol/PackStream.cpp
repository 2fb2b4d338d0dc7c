#include "protocol/PackStream.h"

#include <zlib.h>

#include <cstring>
#include <limits>

#include "protocol/WireInt.h"

namespace vtl {

quint64 AnnouncedSize(const QByteArray &IStream) {
  return IStream.size() < kPackHeadSize ? 0 : wire::GetUInt64Le(IStream.constData());
}

void PackStream(QByteArray &IStream, int Ilevel) {
  if (IStream.isEmpty()) return;
  const uLong srcLen = uLong(IStream.size());
  uLongf bound = compressBound(srcLen);
  QByteArray out(qsizetype(kPackHeadSize + bound), Qt::Uninitialized);
  wire::PutUInt64Le(out.data(), srcLen);
  int rc = compress2(reinterpret_cast<Bytef *>(out.data() + kPackHeadSize), &bound,
                     reinterpret_cast<const Bytef *>(IStream.constData()), srcLen, Ilevel);
  if (rc != Z_OK) throw std::runtime_error("zlib compression failed");
  out.truncate(qsizetype(kPackHeadSize + bound));
  IStream = std::move(out);
}

void UnpackStream(QByteArray &IStream) {
  if (IStream.isEmpty()) return;
  if (IStream.size() < kPackHeadSize) throw EDecompress("compressed block shorter than its head");
  const quint64 n = AnnouncedSize(IStream);
  if (n > quint64(kMaxUnpackedSize))
    throw EDecompress("compressed block announces " + std::to_string(n) + " bytes, over the limit");

  // Deflate cannot expand a byte into more than 1032: a head announcing
  // more than the block can hold is refused before any memory is taken.
  const quint64 packed = quint64(IStream.size() - kPackHeadSize);
  if (n > packed * 1032 + 1024)
    throw EDecompress("compressed block of " + std::to_string(packed) + " bytes cannot inflate to the " +
                      std::to_string(n) + " bytes it announces");

  QByteArray out(qsizetype(n), Qt::Uninitialized);
  z_stream zs;
  std::memset(&zs, 0, sizeof zs);
  if (inflateInit(&zs) != Z_OK) throw EDecompress("zlib initialisation failed");
  zs.next_in = reinterpret_cast<Bytef *>(IStream.data() + kPackHeadSize);
  zs.avail_in = uInt(IStream.size() - kPackHeadSize);
  zs.next_out = reinterpret_cast<Bytef *>(out.data());
  zs.avail_out = uInt(n);
  int rc = inflate(&zs, Z_FINISH);
  // When the output is full exactly, make sure the stream really ends here:
  // a stream holding more bytes than announced is as wrong as a short one.
  if (rc == Z_BUF_ERROR && zs.avail_out == 0) {
    Bytef extra;
    zs.next_out = &extra;
    zs.avail_out = 1;
    rc = inflate(&zs, Z_FINISH);
    if (rc == Z_STREAM_END || zs.avail_out == 0) rc = Z_DATA_ERROR;  // produced a byte too many
  }
  const uLong produced = zs.total_out;
  inflateEnd(&zs);
  if (rc != Z_STREAM_END) {
    if (rc == Z_BUF_ERROR) throw EDecompress("compressed block is cut short");
    throw EDecompress(n == produced ? "compressed block is not a valid zlib stream"
                                    : "compressed block does not match its announced size");
  }
  if (produced != n) throw EDecompress("compressed block inflates to another size than announced");
  IStream = std::move(out);
}

}  // namespace vtl
