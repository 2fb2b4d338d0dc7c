#include "board/BoardHooks.h"

#include <QAction>
#include <QMenu>

#include "board/Favourites.h"
#include "board/FrmDiTu.h"
#include "board/FrmHelp.h"
#include "board/FrmVInfo.h"
#include "board/InfoGrid.h"
#include "board/InfoList.h"
#include "board/InfoListView.h"
#include "local/DmMain.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MainHost.h"
#include "session/GoableVar.h"

namespace vtl {

namespace {

void ShowHelp() {
  GFormCaption = QStringLiteral("帮助");
  if (!FrmHelp) FrmHelp = new TFrmHelp;
  if (MainHost()) MainHost()->DockWindow(FrmHelp, THostPage::SubMain);
  FrmHelp->OpenDocument();
  FrmHelp->show();
  FrmHelp->repaint();
}

// The listing popup menu of one grid: "查看信息" and "收藏本信息".
void AddPopupMenu(board::TInfoGrid *Igrid, board::TInfoList *Ilist, bool IisInfo) {
  auto *menu = new QMenu(Igrid);
  menu->setObjectName(IisInfo ? QStringLiteral("infoMenu") : QStringLiteral("infoFindMenu"));
  QAction *view = menu->addAction(QStringLiteral("查看信息"));
  view->setObjectName(QStringLiteral("infoMenuVinfo"));
  QAction *keep = menu->addAction(QStringLiteral("收藏本信息"));
  keep->setObjectName(QStringLiteral("MenuItem2"));
  QObject::connect(view, &QAction::triggered, Igrid, [Ilist, IisInfo] {
    ui::Guard([Ilist, IisInfo] {
      Ilist->IsInfo = IisInfo;
      if (FrmVInfo) FrmVInfo->infoMenuVinfoClick();
    });
  });
  QObject::connect(keep, &QAction::triggered, Igrid, [Ilist, IisInfo] {
    ui::Guard([Ilist, IisInfo] {
      Ilist->IsInfo = IisInfo;
      board::MenuItem2Click();
    });
  });
  Igrid->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(Igrid, &QWidget::customContextMenuRequested, menu, [Igrid, menu](const QPoint &Iat) {
    const QModelIndex at = Igrid->indexAt(Iat);
    if (at.isValid()) Igrid->setCurrentIndex(at);
    menu->popup(Igrid->viewport()->mapToGlobal(Iat));
  });
}

}  // namespace

void InstallBoardHooks(TWindowHooks &Ihooks) {
  Ihooks.ShowHelp = [] { ShowHelp(); };
  Ihooks.FillFavouritesMenu = [](QMenu *Imenu) { board::CreatShouCangMemu(Imenu); };
  Ihooks.ShowInfoById = [](const QString &IinfoId) {
    if (FrmVInfo) FrmVInfo->Vinfo(IinfoId.toLongLong());
  };
}

void AttachBoardWindows(board::TInfoList *Ilist, board::TInfoListView *Iview) {
  if (!Ilist || !Iview) return;
  if (FrmVInfo) FrmVInfo->Attach(Ilist, Iview);
  AddPopupMenu(Iview->cxGridInfo, Ilist, true);
  AddPopupMenu(Iview->cxGridInfoFind, Ilist, false);
  ui::ConnectGuarded(Ilist, &board::TInfoList::MapClicked, Ilist, [](bool IisInfo) {
    if (!FrmDiTu) FrmDiTu = new TFrmDiTu;
    FrmDiTu->ShowListingRoute(IisInfo ? dmMain->CDS_info : dmMain->CDS_infoFind);
  });
}

}  // namespace vtl
