/*
 * Holds one process-wide host pointer without owning it.
 */
#include "platform/ui/MainHost.h"

namespace vtl {

namespace {
TMainHost *GHost = nullptr;
}

TMainHost *MainHost() { return GHost; }

void SetMainHost(TMainHost *Ihost) { GHost = Ihost; }

}  // namespace vtl
