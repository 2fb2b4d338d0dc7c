#pragma once
// Date-time texts as the client writes them ("2026-12-15 08:05", "2026/12/15",
// "2026-1-5 8:05:09") turned into the one stored form "yyyy-mm-dd hh:mm:ss".
#include <QString>

struct sqlite3;

namespace vtl::server {

// The stored form of Itext, or a null QString when Itext is no date-time.
QString NormalizeDateText(const QString &Itext);

// Registers vtl_normdate(x) on Idb: the stored form of a date text, anything
// else unchanged.
void RegisterDateFunctions(sqlite3 *Idb);

}  // namespace vtl::server
