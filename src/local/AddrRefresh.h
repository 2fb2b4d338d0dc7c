#pragma once
// The place refresh: derived columns of WL_Addr (full names, ancestor ids)
// and the place picker's flat list WL_AddrList, rebuilt from the place trees.
// These run on the main window's worker; the user-interface step afterwards
// is TDataModule::FinishAddrRefresh.
#include <QString>
#include <functional>

namespace vtl {

class TLocalConnection;

// Progress of one phase: position 1..Imax (rows, provinces, countries).
using TAddrProgress = std::function<void(int Iposition, int Imax)>;

// Departure root and destination root of the server's place trees.
constexpr int kDepartureRootId = 1;
constexpr int kDestinationRootId = 19;
// Xian2 .. Xian100 hold the children of one WL_AddrList row.
constexpr int kMaxAddrChildren = 99;

// Sets AddrFullName and AddrID1..AddrID5 of every WL_Addr row.
void UpdateAddrFullNames(TLocalConnection &IConn, const TAddrProgress &IProgress = {});
// Drops and recreates WL_AddrList from the two trees.  A city (or country)
// with more than 99 children fails with an ELocalDbError naming it.
void RebuildAddrList(TLocalConnection &IConn, const TAddrProgress &IProgress = {});
// Both, in one transaction: on any failure the file is left as it was.
void RefreshAddrTables(TLocalConnection &IConn, const TAddrProgress &IProgress = {});

}  // namespace vtl
