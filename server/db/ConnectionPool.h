#pragma once
// A storage's connections, shared by the workers: a request leases one and
// gives it back when the lease ends.  The storage says how a connection is
// opened and how one given back is made ready for the next request.
#include <cstddef>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

namespace vtl::server {

template <class TConn>
class TConnectionPool {
 public:
  // Opens a new connection; raises ESqlError when it cannot.
  using TOpen = std::function<std::unique_ptr<TConn>()>;
  // Readies a connection given back for its next lease; false when it cannot
  // be reused (it is then closed).
  using TReady = std::function<bool(TConn &)>;

  // IkeepIdle: how many idle connections are kept at the most (one given
  // back beyond it is closed).
  TConnectionPool(TOpen Iopen, TReady Iready, size_t IkeepIdle = std::numeric_limits<size_t>::max())
      : FOpen(std::move(Iopen)), FReady(std::move(Iready)), FKeepIdle(IkeepIdle) {}
  TConnectionPool(const TConnectionPool &) = delete;
  TConnectionPool &operator=(const TConnectionPool &) = delete;

  // A connection for one request; back in the pool when the lease ends.
  class TLease {
   public:
    TLease(TConnectionPool &Ipool, std::unique_ptr<TConn> Iconn) : FPool(Ipool), FConn(std::move(Iconn)) {}
    ~TLease() { FPool.Release(std::move(FConn)); }
    TLease(const TLease &) = delete;
    TLease &operator=(const TLease &) = delete;
    TConn &operator*() const { return *FConn; }
    TConn *operator->() const { return FConn.get(); }

   private:
    TConnectionPool &FPool;
    std::unique_ptr<TConn> FConn;
  };

  // An idle connection, or a new one when none is idle.
  TLease Acquire() {
    {
      std::lock_guard<std::mutex> g(FLock);
      if (!FIdle.empty()) {
        auto conn = std::move(FIdle.back());
        FIdle.pop_back();
        return TLease(*this, std::move(conn));
      }
    }
    return TLease(*this, FOpen());
  }

  // Takes Iconn back (a lease's end does; so does the storage with the
  // connection it opened to make its schema): idle once ready, closed when
  // it cannot be made ready or enough are idle.
  void Release(std::unique_ptr<TConn> Iconn) {
    if (!Iconn || !FReady(*Iconn)) return;
    std::lock_guard<std::mutex> g(FLock);
    if (FIdle.size() < FKeepIdle) FIdle.push_back(std::move(Iconn));
  }

 private:
  const TOpen FOpen;
  const TReady FReady;
  const size_t FKeepIdle;
  std::mutex FLock;
  std::vector<std::unique_ptr<TConn>> FIdle;
};

}  // namespace vtl::server
