#pragma once
// The main window's hooks that the listing board's windows fill, and the
// board windows' ties to the information list.
namespace vtl {

struct TWindowHooks;

namespace board {
class TInfoList;
class TInfoListView;
class TRoutes;
}  // namespace board

void InstallBoardHooks(TWindowHooks &Ihooks);

// Ties the detail, favourites and map windows to the list: double-clicks,
// the rows' chat and map buttons, and the listing popup menu of both grids.
// Called once both the list and the windows exist.
void AttachBoardWindows(board::TInfoList *Ilist, board::TInfoListView *Iview);

// The saved routes and hidden companies tied to the list by AttachBoardWindows.
board::TRoutes *SavedRoutes();

}  // namespace vtl
