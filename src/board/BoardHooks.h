#pragma once
// The main window's hooks that the listing board windows fill.
namespace vtl {

struct TWindowHooks;

void InstallBoardHooks(TWindowHooks &Ihooks);

}  // namespace vtl
