#pragma once
// The socket set-up the raw test peers share: a TCP socket bound to
// 127.0.0.1, and the port it got.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace vtl::test {

// A TCP socket bound to 127.0.0.1:Iport (0: the system picks), or -1.
// IreuseAddress lets a listener take a port still in TIME_WAIT; ports that
// must stay exclusive to one socket go without it.
inline int BindLoopback(int Iport, bool IreuseAddress) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  if (IreuseAddress) {
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  }
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(Iport));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// The local port of a bound socket.
inline uint16_t LocalPort(int Ifd) {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  ::getsockname(Ifd, reinterpret_cast<sockaddr *>(&a), &len);
  return ntohs(a.sin_port);
}

}  // namespace vtl::test
