#pragma once
// The client's own database file: its name, its tables and its compaction.
#include <QString>

namespace vtl {

class TLocalConnection;

// GAppDir + "VTLClient.db".
QString LocalDbFileName();

// Creates every missing table (and the single WL_SysSet row); existing tables
// and their rows are left as they are.
void CreateLocalTables(TLocalConnection &IConn);

// The place picker's flat list, in the Jet text the rebuild runs: 100 "Xian"
// columns after the country, province and city.
QString AddrListCreateSql();

// Compacts the file in place through a ".tmp" copy (deleted first when left
// over).  True when the compacted copy replaced the file; any failure leaves
// the file untouched and returns false.  The caller holds the database's
// TLocalDbLock exclusively: the file must be open nowhere else.
bool CompactDB(const QString &Ipath, const QString &Ipassword);

}  // namespace vtl
