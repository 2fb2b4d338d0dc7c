#include "board/BoardHooks.h"

#include "platform/ui/MainHost.h"

namespace vtl {

void InstallBoardHooks(TWindowHooks &) {}

}  // namespace vtl
