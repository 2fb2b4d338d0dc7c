#pragma once

namespace vtl::ui {

// Waits Imsecs while the user-interface thread keeps handling its events
// (timers, paints, queued calls).  User-interface thread only.
void ProcessDelay(int Imsecs);

}  // namespace vtl::ui
