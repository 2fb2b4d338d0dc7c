#include "messaging/MessagingHooks.h"

#include "platform/ui/MainHost.h"

namespace vtl {

void InstallMessagingHooks(TWindowHooks &) {}

}  // namespace vtl
