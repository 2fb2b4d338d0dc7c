/*
 * Reads the millisecond tick from a replaceable source, or from the steady clock when none is set.
 */
#include "transport/Tick.h"

#include <chrono>
#include <mutex>

namespace vtl::transport {

namespace {
std::mutex gTickLock;
std::function<uint32_t()> gTickSource;
}  // namespace

uint32_t GetTick() {
  {
    // Held while the source runs, so the source must not call GetTick itself.
    std::lock_guard g(gTickLock);
    if (gTickSource) return gTickSource();
  }
  using namespace std::chrono;
  return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void SetTickSource(std::function<uint32_t()> Isource) {
  std::lock_guard g(gTickLock);
  gTickSource = std::move(Isource);
}

}  // namespace vtl::transport
