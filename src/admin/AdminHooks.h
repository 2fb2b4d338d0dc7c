#pragma once
// The main window's hooks that the administration windows fill.
namespace vtl {

struct TWindowHooks;

void InstallAdminHooks(TWindowHooks &Ihooks);

}  // namespace vtl
