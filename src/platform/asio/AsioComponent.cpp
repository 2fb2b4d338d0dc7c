/*
 * Runs TCP connections on one asio loop and reports events through four function pointers. Init
 * arms the loop and may open a listener; SvrRun then serves until Uninit stops it. Connections are
 * looked up by handle, while handlers hold them by shared_ptr, so a Conn outlives its removal from
 * the map. Received bytes pass from OnRead to the receive callback; ClientSendData writes on the
 * caller's thread, and SendData feeds a queue drained by the loop. Close alone ends a connection.
 * Where both are needed, deliverLock is taken before the map's lock.
 */
#include "platform/asio/AsioComponent.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <asio.hpp>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <optional>
#include <thread>
#include <vector>

#include "platform/core/LogCaught.h"

namespace vtl::asio_component {

using asio::ip::tcp;

namespace {
constexpr int kSendTimeOutMs = 30000;
constexpr size_t kReadChunk = 64 * 1024;
}  // namespace

struct TAsioComponent::Conn {
  int32_t handle = 0;
  std::unique_ptr<tcp::socket> sock;
  UserValue user = 0;
  std::atomic<bool> connected{false};  // a read loop runs for it
  std::atomic<bool> closed{false};     // no further callbacks
  // Held while a callback for this connection runs, so that a close from
  // another thread waits for it and no callback follows the close.
  std::recursive_mutex deliverLock;
  std::mutex writeLock;  // keeps each synchronous send in one piece
  // Reused for each read. The next read starts after the receive callback returns, so the callback
  // must copy what it wants to keep.
  std::vector<char> rbuf;
  struct Pending {
    std::shared_ptr<std::vector<char>> bytes;
    void *stream;
  };
  std::deque<Pending> queue;  // touched on the loop thread only
  // True while an async write is under way; like queue, it needs no lock because only the loop
  // thread uses it.
  bool writing = false;
};

struct TAsioComponent::Impl {
  // Declared first so that it is destroyed last, after the work guard, acceptors and mapped
  // sockets that refer to it.
  asio::io_context io;
  // Keeps run() from returning while nothing is pending.
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
  mutable std::mutex lock;
  std::map<int32_t, std::shared_ptr<Conn>> conns;
  // Counts up without reuse, so a stale handle finds nothing; starting at 1 leaves 0 free to mean
  // failure.
  int32_t nextHandle = 1;
  std::vector<std::shared_ptr<tcp::acceptor>> acceptors;
  // Callbacks are loaded once into a local per event, so the null test and the call see the same
  // pointer even if SetCallback runs in between.
  std::atomic<TAcceptProc> onAccept{nullptr};
  std::atomic<TDisconnectProc> onDisconnect{nullptr};
  std::atomic<TReceiveProc> onReceive{nullptr};
  std::atomic<TSendDoneProc> onSendDone{nullptr};
  std::mutex obsLock;
  std::function<void(int32_t, int32_t)> observer;
  // Which thread runs the loop, so that Uninit from elsewhere can wait.
  std::mutex runLock;
  std::condition_variable runCv;
  bool running = false;
  std::thread::id runThread;

  std::shared_ptr<Conn> Find(int32_t handle) {
    std::lock_guard g(lock);
    auto it = conns.find(handle);
    return it == conns.end() ? nullptr : it->second;
  }
  void Erase(int32_t handle) {
    std::lock_guard g(lock);
    conns.erase(handle);
  }

  // Ends a connection: marks it closed, raises the disconnect callback once
  // and shuts the socket down so a pending read completes. Returns whether
  // the connection was still open.
  bool Close(const std::shared_ptr<Conn> &c) {
    // The lock is recursive, so a callback may close its own connection on the same thread.
    std::lock_guard g(c->deliverLock);
    if (c->closed) return false;
    c->closed = true;
    // Shutdown leaves the descriptor allocated: a sender on another thread may still be using its
    // number, which a close could hand to a new socket. The last shared_ptr to the Conn releases
    // it.
    if (c->sock && c->sock->is_open()) ::shutdown(c->sock->native_handle(), SHUT_RDWR);
    // The handle goes before the callback: whoever hears of the drop must
    // find the handle gone.
    Erase(c->handle);
    // A handle that was never connected ends without a callback.
    if (c->connected) {
      if (auto fn = onDisconnect.load()) {
        try {
          fn(c->user);
        } catch (...) {
          vtl::LogCaught("socket component: disconnect callback");
        }
      }
    }
    return true;
  }

  void StartRead(const std::shared_ptr<Conn> &c) {
    {
      // The receive callback may just have closed the connection, in which case no new read is
      // started.
      std::lock_guard g(c->deliverLock);
      if (c->closed) return;
    }
    c->sock->async_read_some(asio::buffer(c->rbuf),
                             [this, c](const asio::error_code &ec, size_t n) { OnRead(c, ec, n); });
  }

  void OnRead(const std::shared_ptr<Conn> &c, const asio::error_code &ec, size_t n) {
    // The peer's end of stream arrives as an error too, as does the shutdown done by Close; in the
    // latter case the second Close finds the flag set and does nothing.
    if (ec || n == 0) {
      Close(c);
      return;
    }
    {
      std::lock_guard g(c->deliverLock);
      if (c->closed) return;
      if (auto fn = onReceive.load()) {
        try {
          fn(c->rbuf.data(), int32_t(n), c->user, 0);
        } catch (...) {
          // A failing receiver must not stop the connection.
          vtl::LogCaught("socket component: receive callback");
        }
      }
    }
    StartRead(c);
  }

  void RaiseSendDone(const std::shared_ptr<Conn> &c, void *stream) {
    std::lock_guard g(c->deliverLock);
    if (c->closed) return;
    if (auto fn = onSendDone.load()) {
      try {
        fn(c->user, stream);
      } catch (...) {
        vtl::LogCaught("socket component: send-done callback");
      }
    }
  }

  // Starts one write at a time, since overlapping async_write calls on a socket could mix their
  // bytes. The entry stays at the front until its write completes, while new ones join at the
  // back.
  void WriteNext(const std::shared_ptr<Conn> &c) {
    if (c->queue.empty() || c->closed) {
      c->writing = false;
      return;
    }
    c->writing = true;
    auto bytes = c->queue.front().bytes;
    // Capturing bytes keeps the buffer alive until the write has finished.
    asio::async_write(*c->sock, asio::buffer(*bytes), [this, c, bytes](const asio::error_code &ec, size_t) {
      void *stream = c->queue.front().stream;
      c->queue.pop_front();
      // Completion is reported even for a failed send, so a sender
      // counting sends in flight gets back to zero.
      RaiseSendDone(c, stream);
      if (ec) {
        // The waiting entries are not tried after a failure, but each still gets its completion:
        // one failed send with two waiting gives three callbacks, provided the connection is not
        // closed.
        while (!c->queue.empty()) {
          void *s = c->queue.front().stream;
          c->queue.pop_front();
          RaiseSendDone(c, s);
        }
        c->writing = false;
        return;
      }
      WriteNext(c);
    });
  }

  void Accept(const std::shared_ptr<tcp::acceptor> &acc) {
    acc->async_accept([this, acc](const asio::error_code &ec, tcp::socket s) {
      if (ec) {
        // Closing the acceptor ends the chain; other errors, such as a peer that left early, only
        // cost that one accept.
        if (ec == asio::error::operation_aborted || !acc->is_open()) return;
        Accept(acc);
        return;
      }
      OnAccepted(std::move(s));
      Accept(acc);
    });
  }

  void OnAccepted(tcp::socket s) {
    auto c = std::make_shared<Conn>();
    c->rbuf.resize(kReadChunk);
    asio::error_code ec;
    s.set_option(tcp::no_delay(true), ec);
    auto peer = s.remote_endpoint(ec);
    c->sock = std::make_unique<tcp::socket>(std::move(s));
    {
      // Registered before the accept callback so that the callback can already close the handle.
      // Sends are refused until connected is set below.
      std::lock_guard g(lock);
      c->handle = nextHandle++;
      conns[c->handle] = c;
    }
    UserValue user = 0;
    int32_t value = 0;
    const std::string ip = ec ? std::string() : peer.address().to_string();
    if (auto fn = onAccept.load()) {
      try {
        fn(c->handle, ip.c_str(), ec ? 0 : int32_t(peer.port()), &user, &value);
      } catch (...) {
        vtl::LogCaught("socket component: accept callback");
      }
    }
    c->user = user;
    // Set after user, because the read loop and later callbacks pass that value on.
    c->connected = true;
    StartRead(c);
  }
};

TAsioComponent::TAsioComponent() : d(std::make_unique<Impl>()) {}

TAsioComponent::~TAsioComponent() { Uninit(); }

int32_t TAsioComponent::SetCallback(int32_t kind, TAsioCallback fn) {
  switch (kind) {
    case 1:
      // The cast restores the type that AsioCallback erased. Nothing checks it, so fn must have
      // the signature that belongs to kind.
      d->onAccept = reinterpret_cast<TAcceptProc>(fn);
      return 1;
    case 2:
      d->onDisconnect = reinterpret_cast<TDisconnectProc>(fn);
      return 1;
    case 3:
      d->onReceive = reinterpret_cast<TReceiveProc>(fn);
      return 1;
    case 4:
      d->onSendDone = reinterpret_cast<TSendDoneProc>(fn);
      return 1;
    default:
      return 0;
  }
}

int32_t TAsioComponent::Init(int32_t port) {
  {
    std::lock_guard g(d->lock);
    if (!d->work) {
      // A stopped io_context returns from run() at once until it is restarted, so this is needed
      // to run again after Uninit.
      d->io.restart();
      d->work.emplace(asio::make_work_guard(d->io));
    }
  }
  if (port > 0) return Listen("0.0.0.0", uint16_t(port)) != 0 ? 1 : 0;
  return 1;
}

uint16_t TAsioComponent::Listen(const std::string &addr, uint16_t port) {
  asio::error_code ec;
  auto address = asio::ip::make_address(addr, ec);
  if (ec) return 0;
  auto acc = std::make_shared<tcp::acceptor>(d->io);
  tcp::endpoint ep(address, port);
  acc->open(ep.protocol(), ec);
  if (!ec) acc->set_option(tcp::acceptor::reuse_address(true), ec);
  if (!ec) acc->bind(ep, ec);
  if (!ec) acc->listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return 0;
  const uint16_t bound = acc->local_endpoint(ec).port();
  {
    std::lock_guard g(d->lock);
    d->acceptors.push_back(acc);
  }
  // Accepting starts on the loop thread; until SvrRun runs, arriving connections wait in the
  // system's backlog.
  asio::post(d->io, [this, acc] { d->Accept(acc); });
  return bound;
}

int32_t TAsioComponent::SvrRun() {
  {
    std::lock_guard g(d->runLock);
    d->running = true;
    d->runThread = std::this_thread::get_id();
  }
  for (;;) {
    try {
      // After a handler throws, run() may be entered again without a restart; a normal return
      // means the loop was stopped or ran out of work.
      d->io.run();
      break;
    } catch (...) {
      // A handler failed; keep serving the other connections.
      vtl::LogCaught("socket component: loop handler");
    }
  }
  {
    std::lock_guard g(d->runLock);
    d->running = false;
  }
  d->runCv.notify_all();
  return 1;
}

int32_t TAsioComponent::Uninit() {
  std::vector<std::shared_ptr<tcp::acceptor>> accs;
  {
    std::lock_guard g(d->lock);
    d->work.reset();
    accs.swap(d->acceptors);
  }
  // Makes run() return after the current handler. If SvrRun has not started yet, its run() returns
  // immediately.
  d->io.stop();
  {
    // Let a loop running on another thread finish its current handler.
    std::unique_lock g(d->runLock);
    // When Uninit is called from a callback on the loop thread, waiting would only block the loop
    // it waits for. From another thread the wait is limited to five seconds.
    if (d->running && d->runThread != std::this_thread::get_id())
      d->runCv.wait_for(g, std::chrono::seconds(5), [&] { return !d->running; });
  }
  for (auto &a : accs) {
    asio::error_code ec;
    a->close(ec);
  }
  // Works on a copy because Close erases from conns and takes the same non-recursive lock.
  std::vector<std::shared_ptr<Conn>> all;
  {
    std::lock_guard g(d->lock);
    for (auto &[h, c] : d->conns) all.push_back(c);
  }
  for (auto &c : all) d->Close(c);
  return 1;
}

int32_t TAsioComponent::ClientInit(int32_t *handle) {
  if (!handle) return 0;
  auto c = std::make_shared<Conn>();
  c->rbuf.resize(kReadChunk);
  std::lock_guard g(d->lock);
  c->handle = d->nextHandle++;
  d->conns[c->handle] = c;
  *handle = c->handle;
  return c->handle;
}

int32_t TAsioComponent::ClientConnToSvr(int32_t handle, const char *ip, int32_t port, UserValue user) {
  auto c = d->Find(handle);
  if (!c || !ip || port < 0 || port > 65535) return 0;
  asio::error_code ec;
  auto address = asio::ip::make_address_v4(ip, ec);
  if (ec) return 0;
  // Held through the whole attempt, so a close of this handle from another thread waits until the
  // connect has succeeded or failed.
  std::lock_guard g(c->deliverLock);
  if (c->connected || c->closed) return 0;

  auto sock = std::make_unique<tcp::socket>(d->io);
  sock->open(tcp::v4(), ec);
  if (ec) return 0;
  sock->native_non_blocking(true, ec);
  if (ec) return 0;
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(uint16_t(port));
  sa.sin_addr.s_addr = htonl(address.to_uint());
  const int fd = sock->native_handle();
  int rc = ::connect(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa);
  if (rc != 0) {
    // The socket is non-blocking, so EINPROGRESS is the normal answer and poll bounds the wait. On
    // a failed return the local socket is closed and the handle remains usable for another
    // attempt.
    if (errno != EINPROGRESS) return 0;
    pollfd p{fd, POLLOUT, 0};
    int pr;
    do {
      pr = ::poll(&p, 1, FConnectTimeOut);
    } while (pr < 0 && errno == EINTR);
    if (pr <= 0) return 0;  // time-out or failure
    int err = 0;
    socklen_t len = sizeof err;
    // A refused connect also makes the socket writable, so only SO_ERROR tells success from
    // failure.
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) return 0;
  }
  sock->set_option(tcp::no_delay(true), ec);
  c->sock = std::move(sock);
  c->user = user;
  // Set last: senders test this atomic flag without deliverLock, and seeing it true guarantees
  // that they also see sock.
  c->connected = true;
  asio::post(d->io, [this, c] { d->StartRead(c); });
  return 1;
}

int32_t TAsioComponent::ClientSendData(int32_t handle, const char *buffer, int32_t length) {
  auto c = d->Find(handle);
  if (!c || length < 0 || (length > 0 && !buffer)) return 0;
  {
    std::lock_guard g(d->obsLock);
    // Called before the connection check, so refused sends are observed too. It runs under obsLock
    // and must not call SetSendObserver.
    if (d->observer) d->observer(handle, length);
  }
  // Only the flags are looked at here: taking deliverLock would order it
  // after the caller's own locks, while callbacks take those after it.
  if (!c->connected || c->closed) return 0;
  bool ok = true;
  {
    std::lock_guard w(c->writeLock);
    const int fd = c->sock->native_handle();
    int32_t sent = 0;
    // One deadline covers the whole call, however many partial writes it takes.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSendTimeOutMs);
    while (ok && sent < length) {
      // For 100 bytes, a first send may take 60; the loop then waits for room and offers the other
      // 40 from offset 60. MSG_NOSIGNAL turns a broken connection into an error instead of a
      // SIGPIPE.
      ssize_t n = ::send(fd, buffer + sent, size_t(length - sent), MSG_NOSIGNAL);
      if (n > 0) {
        sent += int32_t(n);
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
          ok = false;
        } else {
          // The result is not needed: the next send either proceeds, reports the error or finds
          // the deadline passed.
          pollfd p{fd, POLLOUT, 0};
          ::poll(&p, 1, int(left.count()));
        }
      } else {
        ok = false;
      }
    }
  }
  if (!ok) {
    // Part of the bytes may have gone out: the stream is out of step,
    // so the connection ends here.
    d->Close(c);
    return 0;
  }
  // An empty send returns 1, because 0 means the data was lost.
  return length > 0 ? length : 1;
}

int32_t TAsioComponent::SendData(void *stream, int32_t handle, const char *buffer, int32_t length) {
  auto c = d->Find(handle);
  if (!c || length < 0 || (length > 0 && !buffer)) return 0;
  if (!c->connected || c->closed) return 0;
  // Copied so that the caller may reuse its buffer on return; the result 1 means queued, not sent.
  auto bytes = std::make_shared<std::vector<char>>(buffer, buffer + length);
  asio::post(d->io, [this, c, bytes, stream] {
    c->queue.push_back({bytes, stream});
    // If a write is under way, its completion handler picks up this entry.
    if (!c->writing) d->WriteNext(c);
  });
  return 1;
}

int32_t TAsioComponent::ClientDisConn(int32_t handle) {
  auto c = d->Find(handle);
  return c && d->Close(c) ? 1 : 0;
}

int32_t TAsioComponent::CloseSocket(int32_t handle) { return ClientDisConn(handle); }

void TAsioComponent::SetSendObserver(std::function<void(int32_t, int32_t)> fn) {
  std::lock_guard g(d->obsLock);
  d->observer = std::move(fn);
}

int TAsioComponent::ConnectionCount() const {
  std::lock_guard g(d->lock);
  // Includes handles from ClientInit that are not connected yet.
  return int(d->conns.size());
}

}  // namespace vtl::asio_component
