// Steps of the log-in that belong to the listing board (the first page of
// listings, the board menu, the favourites menu) and to the friends window.
// The shell calls them at their place in the log-in; the board and the
// messaging windows give them their content.
#include "shell/FrmMain.h"

namespace vtl {

void TFrmMain::ReadInfo() {}

void TFrmMain::CreatMainMemu() {}

void TFrmMain::CreatShouCangMemu() {}

void TFrmMain::butFriendsClick() {}

// The process-wide time formats set at start-up already hold; Linux has no
// per-user time format for a program to set.
void TFrmMain::SetSysTimeFormat(const QString &) {}

}  // namespace vtl
