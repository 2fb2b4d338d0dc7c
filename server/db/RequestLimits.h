#pragma once
// The limits of the client request a thread is serving: how long one
// statement may run, the flag that stops the request's work when its
// connection closes, and whether the request runs on the network thread.
// TDbConnection's progress handler reads them from the thread, so the layers
// between the session and the statement need not pass them along.
// Statements outside a request scope run without limits.
#include <atomic>
#include <chrono>
#include <exception>

namespace vtl::server {

struct TRequestLimits {
  std::chrono::milliseconds Statement{0};     // 0: no time limit
  const std::atomic<bool> *Cancel = nullptr;  // true: stop at once
  // The request is tried on the network thread, which must not wait: a
  // statement past the time limit, a database lock held by another
  // connection or a write makes it give way (EGiveWay) and run again on a
  // worker.  Only requests that change nothing are tried so.
  bool OnNetworkThread = false;
  // true: stop at once, the request's worker is wanted for others
  // (WorkerShare.h).
  const std::atomic<bool> *Shed = nullptr;
};

// The message of a request stopped so.
inline constexpr char kShedMessage[] = "statement stopped: the server is busy with long requests, try again later";

// A request tried on the network thread that must run on a worker instead;
// it has changed nothing.
class EGiveWay : public std::exception {
 public:
  const char *what() const noexcept override { return "the request runs on a worker"; }
};

class TRequestScope {
 public:
  explicit TRequestScope(const TRequestLimits &Ilimits) : FPrevious(GCurrent) { GCurrent = &Ilimits; }
  ~TRequestScope() { GCurrent = FPrevious; }
  TRequestScope(const TRequestScope &) = delete;
  TRequestScope &operator=(const TRequestScope &) = delete;

  // The limits of the request the calling thread serves, or null.
  static const TRequestLimits *Current() { return GCurrent; }
  // Whether the calling thread serves a request on the network thread.
  static bool OnNetworkThread() { return GCurrent && GCurrent->OnNetworkThread; }
  // Makes such a request give way when Iwhen holds.
  static void GiveWayIf(bool Iwhen) {
    if (Iwhen && OnNetworkThread()) throw EGiveWay();
  }

 private:
  static inline thread_local const TRequestLimits *GCurrent = nullptr;
  const TRequestLimits *FPrevious;
};

}  // namespace vtl::server
