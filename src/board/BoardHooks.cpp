#include "board/BoardHooks.h"

#include "board/FrmAddr.h"
#include "board/FrmForuminfo.h"
#include "board/FrmInfo.h"
#include "platform/ui/MainHost.h"

namespace vtl {

void InstallBoardHooks(TWindowHooks &Ihooks) {
  // Publishing and catalogue maintenance.
  Ihooks.ShowPublish = [] {
    if (!FrmInfo) return;
    FrmInfo->show();
    FrmInfo->raise();
    FrmInfo->activateWindow();
  };
  Ihooks.ShowBoardMaintenance = [] {
    if (FrmForuminfo) FrmForuminfo->exec();
  };
  Ihooks.ShowPlaceMaintenance = [](int IaddrType) {
    if (!FrmAddr) return;
    FrmAddr->aAddrType = IaddrType;
    FrmAddr->exec();
  };
}

}  // namespace vtl
