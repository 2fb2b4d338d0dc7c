#pragma once
// A plain POSIX TCP peer on 127.0.0.1 for tests: listens on a free port,
// accepts one connection at a time, records what it receives and sends what
// the test asks for.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QByteArray>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "support/LoopbackSocket.h"
#include "support/NetOrder.h"

namespace vtl::test {

class TLoopbackPeer {
 public:
  TLoopbackPeer() {
    FListen = BindLoopback(0, true);
    ::listen(FListen, 8);
    FPort = LocalPort(FListen);
    FThread = std::thread([this] { Run(); });
  }

  ~TLoopbackPeer() {
    FStop = true;
    ::shutdown(FListen, SHUT_RDWR);
    Drop();
    FThread.join();
    ::close(FListen);
  }

  uint16_t Port() const { return FPort; }

  bool WaitConnected(int ms = 3000) {
    std::unique_lock lk(FLock);
    return FCv.wait_for(lk, std::chrono::milliseconds(ms), [&] { return FConn >= 0; });
  }

  // Waits until n connections have been accepted in all, the last still open.
  bool WaitAccepted(int n, int ms = 3000) {
    std::unique_lock lk(FLock);
    return FCv.wait_for(lk, std::chrono::milliseconds(ms), [&] { return FAccepted >= n && FConn >= 0; });
  }

  // Waits until at least n bytes have arrived; returns everything so far.
  QByteArray WaitReceived(qsizetype n, int ms = 3000) {
    std::unique_lock lk(FLock);
    FCv.wait_for(lk, std::chrono::milliseconds(ms), [&] { return FReceived.size() >= n; });
    return FReceived;
  }

  QByteArray Received() {
    std::lock_guard g(FLock);
    return FReceived;
  }

  // Removes and returns the first n received bytes (waiting for them).
  QByteArray Take(qsizetype n, int ms = 3000) {
    std::unique_lock lk(FLock);
    FCv.wait_for(lk, std::chrono::milliseconds(ms), [&] { return FReceived.size() >= n; });
    QByteArray out = FReceived.left(n);
    FReceived.remove(0, out.size());
    return out;
  }

  // Sends once a connection is there (waits up to 3 s for it).
  bool Send(const QByteArray &Ibytes) {
    int fd;
    {
      std::unique_lock lk(FLock);
      FCv.wait_for(lk, std::chrono::seconds(3), [&] { return FConn >= 0 || FDropped || FPeerClosed; });
      fd = FConn;
    }
    if (fd < 0) return false;
    qsizetype sent = 0;
    while (sent < Ibytes.size()) {
      ssize_t n = ::send(fd, Ibytes.constData() + sent, size_t(Ibytes.size() - sent), MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += n;
    }
    return true;
  }

  // Closes the accepted connection (the client sees the peer drop).
  void Drop() {
    std::lock_guard g(FLock);
    if (FConn >= 0) ::shutdown(FConn, SHUT_RDWR);
    FDropped = true;
  }

  bool PeerClosed() {
    std::lock_guard g(FLock);
    return FPeerClosed;
  }

  bool WaitPeerClosed(int ms = 3000) {
    std::unique_lock lk(FLock);
    return FCv.wait_for(lk, std::chrono::milliseconds(ms), [&] { return FPeerClosed; });
  }

 private:
  void Run() {
    while (!FStop) {
      int c = ::accept(FListen, nullptr, nullptr);
      if (c < 0) return;
      int one = 1;
      ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      {
        std::lock_guard g(FLock);
        FConn = c;
        ++FAccepted;
        FPeerClosed = false;
        FDropped = false;
        // A connection accepted while the peer is being destroyed: its
        // Drop() ran before FConn was set, so it is dropped here, or the
        // read below would wait for a client that never closes.
        if (FStop) ::shutdown(c, SHUT_RDWR);
      }
      FCv.notify_all();
      char buf[65536];
      for (;;) {
        ssize_t n = ::recv(c, buf, sizeof buf, 0);
        if (n <= 0) break;
        {
          std::lock_guard g(FLock);
          FReceived.append(buf, n);
        }
        FCv.notify_all();
      }
      {
        std::lock_guard g(FLock);
        FPeerClosed = true;
        FConn = -1;
      }
      FCv.notify_all();
      ::close(c);
    }
  }

  int FListen = -1;
  uint16_t FPort = 0;
  std::thread FThread;
  std::atomic<bool> FStop{false};
  std::mutex FLock;
  std::condition_variable FCv;
  int FConn = -1;
  int FAccepted = 0;
  bool FPeerClosed = false;
  bool FDropped = false;
  QByteArray FReceived;
};

// A port on 127.0.0.1 that nothing listens on (bound, then released).
inline uint16_t UnusedLoopbackPort() {
  const int s = BindLoopback(0, false);
  const uint16_t port = LocalPort(s);
  ::close(s);
  return port;
}

}  // namespace vtl::test
