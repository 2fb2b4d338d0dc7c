#pragma once
// The bytes the data connections hold between them: requests as they are
// received and replies until they are written.  Each connection keeps its
// own count and asks here before it holds more, so the whole stays within
// one bound whatever the clients send or fail to read.
#include <QtGlobal>
#include <atomic>

namespace vtl::server {

class THeldBytes {
 public:
  explicit THeldBytes(qint64 Ilimit) : FLimit(Ilimit) {}

  // Takes In bytes if the total stays within the bound.
  bool TryTake(qint64 In) {
    qint64 held = FHeld.load();
    do {
      if (held + In > FLimit) return false;
    } while (!FHeld.compare_exchange_weak(held, held + In));
    return true;
  }
  // Takes In bytes whatever the bound (small pieces every connection may hold).
  void Take(qint64 In) { FHeld += In; }
  void Give(qint64 In) { FHeld -= In; }
  qint64 Held() const { return FHeld.load(); }
  qint64 Limit() const { return FLimit; }

 private:
  const qint64 FLimit;
  std::atomic<qint64> FHeld{0};
};

}  // namespace vtl::server
