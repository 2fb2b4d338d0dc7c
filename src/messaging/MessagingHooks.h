#pragma once
// The main window's hooks that the messaging windows fill.
namespace vtl {

struct TWindowHooks;

void InstallMessagingHooks(TWindowHooks &Ihooks);

}  // namespace vtl
