#pragma once
// The limits of the client request a worker thread is serving: how long one
// statement may run, and the flag that stops the request's work when its
// connection closes.  TDbConnection's progress handler reads them from the
// thread, so the layers between the session and the statement need not pass
// them along.  Statements outside a request scope run without limits.
#include <atomic>
#include <chrono>

namespace vtl::server {

struct TRequestLimits {
  std::chrono::milliseconds Statement{0};     // 0: no time limit
  const std::atomic<bool> *Cancel = nullptr;  // true: stop at once
};

class TRequestScope {
 public:
  explicit TRequestScope(const TRequestLimits &Ilimits) : FPrevious(GCurrent) { GCurrent = &Ilimits; }
  ~TRequestScope() { GCurrent = FPrevious; }
  TRequestScope(const TRequestScope &) = delete;
  TRequestScope &operator=(const TRequestScope &) = delete;

  // The limits of the request the calling thread serves, or null.
  static const TRequestLimits *Current() { return GCurrent; }

 private:
  static inline thread_local const TRequestLimits *GCurrent = nullptr;
  const TRequestLimits *FPrevious;
};

}  // namespace vtl::server
