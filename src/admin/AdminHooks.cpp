#include "admin/AdminHooks.h"

#include "platform/ui/MainHost.h"

namespace vtl {

void InstallAdminHooks(TWindowHooks &) {}

}  // namespace vtl
