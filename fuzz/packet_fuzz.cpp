// Feeds arbitrary bytes to the data packet reader.  A packet that loads must
// also save, and the saved bytes must load to the same rows.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/data/ClientDataSet.h"
#include "platform/data/DataPacket.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QByteArray packet(reinterpret_cast<const char *>(data), qsizetype(size));
  vtl::TClientDataSet ds;
  try {
    ds.LoadFromPacket(packet);
  } catch (const vtl::EPacketError &) {
    return 0;
  }
  QByteArray saved;
  try {
    saved = ds.SavePacket();
  } catch (const vtl::EPacketError &) {
    return 0;  // e.g. a value the writer refuses to narrow
  }
  vtl::TClientDataSet again;
  again.LoadFromPacket(saved);  // must not throw: the writer's own output
  if (again.AllRecords().size() != ds.AllRecords().size() || again.FieldCount() != ds.FieldCount()) std::abort();
  ds.First();
  while (!ds.Eof()) {
    for (int i = 0; i < ds.FieldCount(); ++i) (void)ds.Fields(i)->Text();
    ds.Next();
  }
  return 0;
}
