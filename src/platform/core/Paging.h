#pragma once
// The paging every server list shows: pages that hold rows, the page a
// button leads to, and the page label.
#include <QString>

namespace vtl {

// Pages that hold rows: at least 1, and never an empty page after a count
// that is a multiple of the page size.
int PageCount(qint64 Itotal, int IpageSize);

// The four page buttons of a paged list.
enum TPageMove { MoveFirst, MovePrior, MoveNext, MoveLast };
// The page (from 0) a button leads to from page Icurrent of Ipages.
int MovedPage(int Icurrent, int Ipages, TPageMove Imove);

// The page labels of the paged lists (Ipage from 1): "第2/3页" and
// "第2/3页,共250条".
QString PageOfPages(int Ipage, int Ipages);
QString PageLabel(int Ipage, int Ipages, qint64 Irecords);

}  // namespace vtl
