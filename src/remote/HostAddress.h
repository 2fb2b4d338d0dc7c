#pragma once
// Host-name look-up for the connect routines of both server clients.

#include <QString>

namespace vtl::remote {

// Resolves Iname through the system's resolver to its first IPv4 address in
// dotted form and stores it in Iname; false (Iname unchanged) when the
// look-up finds no IPv4 address.
bool ResolveHostAddress(QString &Iname);

}  // namespace vtl::remote
