#pragma once
// 32-bit millisecond tick counts, as the transport measures time. Elapsed
// times are differences modulo 2^32, so they survive the counter's wrap.

#include <cstdint>
#include <functional>

namespace vtl::transport {

uint32_t GetTick();

// Milliseconds from Ithen to Inow, modulo 2^32.
inline uint32_t TickDiff(uint32_t Inow, uint32_t Ithen) { return Inow - Ithen; }

// Replaces the clock (tests drive time by hand); an empty function restores
// the steady clock.
void SetTickSource(std::function<uint32_t()> Isource);

}  // namespace vtl::transport
