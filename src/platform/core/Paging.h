#pragma once
// The page count every paged server list shows: pages that hold rows.
#include <QtGlobal>

namespace vtl {

// Pages that hold rows: at least 1, and never an empty page after a count
// that is a multiple of the page size.
int PageCount(qint64 Itotal, int IpageSize);

}  // namespace vtl
