// Feeds arbitrary bytes to the block unpacker.  A block either unpacks to
// exactly the size its head announces or raises EDecompress; what unpacks
// must pack and unpack again to the same bytes.
#include <QtEndian>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "protocol/PackStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  QByteArray block(reinterpret_cast<const char *>(data), qsizetype(size));
  try {
    vtl::UnpackStream(block);
  } catch (const vtl::EDecompress &) {
    return 0;
  }
  if (size == 0) {
    if (!block.isEmpty()) std::abort();  // an empty buffer stays empty
    return 0;
  }
  const quint64 announced = qFromLittleEndian<quint64>(data);
  if (announced > quint64(vtl::kMaxUnpackedSize) || quint64(block.size()) != announced) std::abort();
  QByteArray again = block;
  vtl::PackStream(again);
  vtl::UnpackStream(again);  // must not throw: the packer's own output
  if (again != block) std::abort();
  return 0;
}
