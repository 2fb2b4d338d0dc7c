#include "platform/core/Paging.h"

namespace vtl {

int PageCount(qint64 Itotal, int IpageSize) {
  if (Itotal <= 0 || IpageSize <= 0) return 1;
  return int((Itotal + IpageSize - 1) / IpageSize);
}

int MovedPage(int Icurrent, int Ipages, TPageMove Imove) {
  const int last = qMax(0, Ipages - 1);
  switch (Imove) {
    case MoveFirst:
      return 0;
    case MovePrior:
      return qMax(0, Icurrent - 1);
    case MoveNext:
      return qMin(Icurrent + 1, last);
    case MoveLast:
      break;
  }
  return last;
}

}  // namespace vtl
