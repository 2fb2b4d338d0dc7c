#include "board/BoardHooks.h"

#include <QAction>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QToolButton>
#include <utility>

#include "board/BoardsWindow.h"
#include "board/Favourites.h"
#include "board/HelpWindow.h"
#include "board/InfoGrid.h"
#include "board/InfoList.h"
#include "board/InfoListView.h"
#include "board/ListingDetailWindow.h"
#include "board/PlacesWindow.h"
#include "board/PublishWindow.h"
#include "board/RouteMapWindow.h"
#include "board/Routes.h"
#include "local/DataModule.h"
#include "platform/ui/DBLookupCombo.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MainHost.h"
#include "session/SessionState.h"

namespace vtl {

namespace {

QPointer<board::TRoutes> GRoutes;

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
  QAction *hide = menu->addAction(QStringLiteral("屏蔽该公司"));
  hide->setObjectName(QStringLiteral("MenuHideCorp"));
  QObject::connect(hide, &QAction::triggered, Igrid, [Ilist, IisInfo] {
    ui::Guard([Ilist, IisInfo] {
      Ilist->IsInfo = IisInfo;
      if (GRoutes) GRoutes->HideRow(IisInfo);
    });
  });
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

// The publishing window filled from a listing: its boards, places, text and
// receiver; "仅发送给好友" is ticked exactly when the receiver is a friend.
static void PublishAgain(const TPublishPrefill &Iprefill) {
  if (!FrmInfo) return;
  TdmMain &dm = *dmMain;
  const std::pair<TLocalQuery *, int> boards[] = {{&dm.Q_VForuminfo1, Iprefill.Foruminfo1},
                                                  {&dm.Q_VForuminfo2, Iprefill.Foruminfo2},
                                                  {&dm.Q_VForuminfo3, Iprefill.Foruminfo3}};
  for (const auto &[query, id] : boards) {
    if (!query->Active()) query->Open();
    query->Locate(QStringLiteral("ForuminfoID"), id);
  }
  FrmInfo->cbForuminfo1->SetKeyValue(Iprefill.Foruminfo1);
  FrmInfo->cbForuminfo2->SetKeyValue(Iprefill.Foruminfo2);
  FrmInfo->cbForuminfo3->SetKeyValue(Iprefill.Foruminfo3);
  const std::pair<TLocalQuery *, QString> places[] = {{&dm.Q_LoopDeparture, Iprefill.DepartureName},
                                                      {&dm.Q_LoopDestination, Iprefill.DestinationName}};
  for (const auto &[query, name] : places) {
    if (!query->Active()) query->Open();
    query->Locate(QStringLiteral("AddrFullName"), name);
  }
  FrmInfo->txtAddrChuFa->setText(Iprefill.DepartureName);
  FrmInfo->LookupDeparture->setText(Iprefill.DepartureName);
  FrmInfo->txtAddrMuDi->setText(Iprefill.DestinationName);
  FrmInfo->LookupDestination->setText(Iprefill.DestinationName);
  FrmInfo->MemoInfo->setPlainText(Iprefill.Info);
  FrmInfo->show();  // its show step puts the receiver back to "全部"
  FrmInfo->raise();
  const int at = FrmInfo->txtReceiverUserId->findText(Iprefill.ReceiverUserName);
  if (at >= 0) FrmInfo->txtReceiverUserId->setCurrentIndex(at);
  FrmInfo->cxCheckBox1->setChecked(Iprefill.ReceiverUserName != QStringLiteral("全部"));
}

void InstallBoardHooks(TWindowHooks &Ihooks) {
  Ihooks.ShowHelp = [] { ShowHelp(); };
  Ihooks.FillFavouritesMenu = [](QMenu *Imenu) { board::CreatShouCangMemu(Imenu); };
  Ihooks.ShowInfoById = [](const QString &IinfoId) {
    if (FrmVInfo) FrmVInfo->Vinfo(IinfoId.toLongLong());
  };
  Ihooks.ShowPublishAgain = [](const TPublishPrefill &Iprefill) { PublishAgain(Iprefill); };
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

// The saved routes' announcements go to the main window's balloon and the
// message sound; the detail window gets "屏蔽该公司".
static void AttachRoutes(board::TInfoList *Ilist, board::TInfoListView *Iview) {
  delete GRoutes;
  GRoutes = new board::TRoutes(Ilist, Iview, Ilist);
  GRoutes->Balloon = [](const QString &Ititle, const QString &Itext) {
    if (MainHost() && MainHost()->Hooks.MainBalloon)
      MainHost()->Hooks.MainBalloon(Ititle, Itext);
    else
      qInfo().noquote() << Ititle << Itext;
  };
  GRoutes->Sound = [] {
    if (MainHost() && MainHost()->Hooks.PlayMsgSound) MainHost()->Hooks.PlayMsgSound();
  };
  if (!FrmVInfo || FrmVInfo->findChild<QToolButton *>(QStringLiteral("butHideCorp"))) return;
  auto *hide = new QToolButton(FrmVInfo->panButtons);
  hide->setObjectName(QStringLiteral("butHideCorp"));
  hide->setText(QStringLiteral("屏蔽该公司"));
  hide->setAccessibleName(QStringLiteral("屏蔽该公司"));
  hide->setToolTip(QStringLiteral("屏蔽该公司"));
  hide->setToolButtonStyle(Qt::ToolButtonTextOnly);
  hide->setMinimumSize(72, 28);
  if (auto *l = qobject_cast<QBoxLayout *>(FrmVInfo->panButtons->layout()))
    l->insertWidget(l->indexOf(FrmVInfo->butClose), hide);
  ui::ConnectGuarded(hide, &QToolButton::clicked, FrmVInfo, [](bool) {
    const QString publisher = FrmVInfo->Value("publisherUserId");
    if (GRoutes && !publisher.isEmpty() && GRoutes->HideCorp(publisher.toLongLong(), FrmVInfo->Value("corporatename")))
      FrmVInfo->close();
  });
}

board::TRoutes *SavedRoutes() { return GRoutes; }

void AttachBoardWindows(board::TInfoList *Ilist, board::TInfoListView *Iview) {
  if (!Ilist || !Iview) return;
  if (FrmVInfo) FrmVInfo->Attach(Ilist, Iview);
  AttachRoutes(Ilist, Iview);
  AddPopupMenu(Iview->cxGridInfo, Ilist, true);
  AddPopupMenu(Iview->cxGridInfoFind, Ilist, false);
  ui::ConnectGuarded(Ilist, &board::TInfoList::MapClicked, Ilist, [](bool IisInfo) {
    if (!FrmDiTu) FrmDiTu = new TFrmDiTu;
    FrmDiTu->ShowListingRoute(IisInfo ? dmMain->CDS_info : dmMain->CDS_infoFind);
  });
}

}  // namespace vtl
