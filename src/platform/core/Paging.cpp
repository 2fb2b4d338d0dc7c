/*
 * Computes page counts and moves with pages numbered from 0, and builds labels from the numbers it
 * is given.
 */
#include "platform/core/Paging.h"

namespace vtl {

int PageCount(qint64 Itotal, int IpageSize) {
  if (Itotal <= 0 || IpageSize <= 0) return 1;
  // Rounds up: 250 rows at 100 a page give 349 / 100 = 3, and 200 give 299 / 100 = 2.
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

QString PageOfPages(int Ipage, int Ipages) {
  return QStringLiteral("第") + QString::number(Ipage) + QLatin1Char('/') + QString::number(Ipages) +
         QStringLiteral("页");
}

QString PageLabel(int Ipage, int Ipages, qint64 Irecords) {
  return PageOfPages(Ipage, Ipages) + QStringLiteral(",共") + QString::number(Irecords) + QStringLiteral("条");
}

}  // namespace vtl
