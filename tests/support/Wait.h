#pragma once
// The one wait of the tests: polls a condition until it holds or the time is
// up, running the Qt event loop meanwhile where an application exists, so
// that queued hand-overs, timers and socket notifications go on.
#include <functional>

namespace vtl::test {

// True as soon as Icond holds; false when it still does not after Ims.
bool WaitFor(const std::function<bool()> &Icond, int Ims = 10000);

// Runs events (or sleeps) for Ims without a condition.
void Pause(int Ims);

}  // namespace vtl::test
