#pragma once
// The page count every paged server list shows: pages that hold rows.
#include <QtGlobal>

namespace vtl {

// Pages that hold rows: at least 1, and never an empty page after a count
// that is a multiple of the page size.
int PageCount(qint64 Itotal, int IpageSize);

// The four page buttons of a paged list.
enum TPageMove { MoveFirst, MovePrior, MoveNext, MoveLast };
// The page (from 0) a button leads to from page Icurrent of Ipages.
int MovedPage(int Icurrent, int Ipages, TPageMove Imove);

}  // namespace vtl
