/*
 * Asks getaddrinfo for the IPv4 addresses of a host name and overwrites the caller's string with
 * the first one, as dotted text.
 */
#include "remote/HostAddress.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

namespace vtl::remote {

bool ResolveHostAddress(QString &Iname) {
  const QByteArray name = Iname.toUtf8();
  if (name.isEmpty()) return false;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo *found = nullptr;
  if (::getaddrinfo(name.constData(), nullptr, &hints, &found) != 0 || !found) return false;
  bool ok = false;
  for (addrinfo *a = found; a && !ok; a = a->ai_next) {
    if (a->ai_family != AF_INET) continue;
    const auto *sa = reinterpret_cast<const sockaddr_in *>(a->ai_addr);
    // In host byte order the first octet is the top byte, so 0x7F000001 becomes 127.0.0.1.
    const uint32_t ip = ntohl(sa->sin_addr.s_addr);
    Iname = QStringLiteral("%1.%2.%3.%4").arg(ip >> 24).arg((ip >> 16) & 0xFF).arg((ip >> 8) & 0xFF).arg(ip & 0xFF);
    ok = true;
  }
  ::freeaddrinfo(found);
  return ok;
}

}  // namespace vtl::remote
