#pragma once
// Result sets in the form the client loads: a binary data packet (strings
// in the ANSI code page, identity keys read-only, blobs as blobs).
#include "db/ResultSet.h"

#include <QByteArray>

namespace vtl::server {

QByteArray EncodeResultSet(const TResultSet &Iset);

}  // namespace vtl::server
