#include "platform/core/Paging.h"

namespace vtl {

int PageCount(qint64 Itotal, int IpageSize) {
  if (Itotal <= 0 || IpageSize <= 0) return 1;
  return int((Itotal + IpageSize - 1) / IpageSize);
}

}  // namespace vtl
