// Feeds arbitrary bytes to the chat record reader as a receive buffer,
// taking record after record as the friends window does.  Every record must
// stay inside the bytes it was given, and a complete record must read the
// same whether or not more bytes follow it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "remote/ChatRecord.h"

using vtl::remote::EChatRecordKind;
using vtl::remote::TChatRecord;

namespace {

void Check(bool Iok) {
  if (!Iok) std::abort();
}

void CheckRecord(const char *Ip, qsizetype Ileft, qsizetype Itook, const TChatRecord &Irec) {
  Check(Itook > 0 && Itook <= Ileft);
  if (Irec.Kind == EChatRecordKind::Malformed) return;
  Check(Irec.Text.size() <= Itook);  // a text never holds more characters than its bytes
  // Without the bytes after it the record reads the same (a record of the
  // head word alone needs one more byte before it is taken).
  if (Itook > 4) {
    TChatRecord alone;
    Check(vtl::remote::ParseChatRecord(Ip, Itook, alone) == Itook);
    Check(alone.Head == Irec.Head && alone.Kind == Irec.Kind && alone.Text == Irec.Text);
  }
  if (Irec.Kind == EChatRecordKind::Message) {
    Check(Irec.Message.FieldCount >= 0);
    (void)vtl::remote::IsForcedLogout(Irec.Message);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const char *p = reinterpret_cast<const char *>(data);
  qsizetype left = qsizetype(size);
  while (left > 0) {
    TChatRecord rec;
    const qsizetype took = vtl::remote::ParseChatRecord(p, left, rec);
    if (took == 0) break;  // not complete yet: the reader waits for more bytes
    CheckRecord(p, left, took, rec);
    p += took;
    left -= took;
    if (rec.Kind == EChatRecordKind::Malformed) break;  // the connection is dropped
  }
  return 0;
}
