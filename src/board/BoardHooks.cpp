/*
 * Connects the board windows to the rest of the client. InstallBoardHooks fills the main window's
 * callbacks, so that the shell can open help, publishing, maintenance and listing details.
 * AttachBoardWindows then ties one listing list and its view to the detail window, the saved
 * routes, a popup menu on each grid and the route map. The handlers look up the global windows,
 * and the routes in GRoutes, when they run rather than when they are installed, so a window that
 * does not exist yet is skipped or, for help and the map, created on first use.
 */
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

#include "board/CatalogWindow.h"
#include "board/Favourites.h"
#include "board/HelpWindow.h"
#include "board/InfoGrid.h"
#include "board/InfoList.h"
#include "board/InfoListView.h"
#include "board/ListingDetailWindow.h"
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

// A guarded pointer: it turns null when the routes object is destroyed, whoever destroys it, so
// the handlers test it before each use.
QPointer<board::TRoutes> GRoutes;

void ShowHelp() {
  GFormCaption = QStringLiteral("帮助");
  if (!GHelpWindow) GHelpWindow = new THelpWindow;
  if (MainHost()) MainHost()->DockWindow(GHelpWindow, THostPage::SubMain);
  GHelpWindow->OpenDocument();
  GHelpWindow->show();
  GHelpWindow->repaint();
}

// The listing popup menu of one grid: "查看信息" and "收藏本信息".
void AddPopupMenu(board::TInfoGrid *Igrid, board::TInfoList *Ilist, bool IisInfo) {
  // The grid owns the menu. Both grids share one Ilist, so each action first sets IsInfo to its
  // own grid; otherwise the handler could work on whichever grid was used last.
  auto *menu = new QMenu(Igrid);
  menu->setObjectName(IisInfo ? QStringLiteral("infoMenu") : QStringLiteral("infoFindMenu"));
  QAction *view = menu->addAction(QStringLiteral("查看信息"));
  view->setObjectName(QStringLiteral("infoMenuVinfo"));
  QAction *keep = menu->addAction(QStringLiteral("收藏本信息"));
  keep->setObjectName(QStringLiteral("MenuItem2"));
  QAction *hide = menu->addAction(QStringLiteral("屏蔽该公司"));
  hide->setObjectName(QStringLiteral("MenuHideCorp"));
  // The actions may ask or tell with a box: they run once the menu's call
  // (or a reader's press) has returned, as the buttons' do.
  ui::ConnectDeferred(hide, &QAction::triggered, Igrid, [Ilist, IisInfo] {
    Ilist->IsInfo = IisInfo;
    if (GRoutes) GRoutes->HideRow(IisInfo);
  });
  ui::ConnectDeferred(view, &QAction::triggered, Igrid, [Ilist, IisInfo] {
    Ilist->IsInfo = IisInfo;
    if (GListingDetailWindow) GListingDetailWindow->infoMenuVinfoClick();
  });
  ui::ConnectDeferred(keep, &QAction::triggered, Igrid, [Ilist, IisInfo] {
    Ilist->IsInfo = IisInfo;
    board::MenuItem2Click();
  });
  Igrid->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(Igrid, &QWidget::customContextMenuRequested, menu, [Igrid, menu](const QPoint &Iat) {
    const QModelIndex at = Igrid->indexAt(Iat);
    // The actions carry no row of their own, so the row under the pointer is made current before
    // the menu opens. A click on empty space keeps the current row and still opens the menu.
    if (at.isValid()) Igrid->setCurrentIndex(at);
    menu->popup(Igrid->viewport()->mapToGlobal(Iat));
  });
}

}  // namespace

// The publishing window filled from a listing: its boards, places, text and
// receiver; "仅发送给好友" is ticked exactly when the receiver is a friend.
static void PublishAgain(const TPublishPrefill &Iprefill) {
  // Without a publishing window nothing happens. The data module is used without a test and must
  // exist by now.
  if (!GPublishWindow) return;
  TDataModule &dm = *GDataModule;
  const std::pair<TLocalQuery *, int> boards[] = {{&dm.Q_VForuminfo1, Iprefill.Foruminfo1},
                                                  {&dm.Q_VForuminfo2, Iprefill.Foruminfo2},
                                                  {&dm.Q_VForuminfo3, Iprefill.Foruminfo3}};
  // The shared queries are opened if needed and moved to the listing's boards before the combos
  // get their keys. An id that is not found is not reported.
  for (const auto &[query, id] : boards) {
    if (!query->Active()) query->Open();
    query->Locate(QStringLiteral("ForuminfoID"), id);
  }
  GPublishWindow->cbForuminfo1->SetKeyValue(Iprefill.Foruminfo1);
  GPublishWindow->cbForuminfo2->SetKeyValue(Iprefill.Foruminfo2);
  GPublishWindow->cbForuminfo3->SetKeyValue(Iprefill.Foruminfo3);
  // Places are located by full name, not by id, and the same name then goes into both the text box
  // and the lookup.
  const std::pair<TLocalQuery *, QString> places[] = {{&dm.Q_LoopDeparture, Iprefill.DepartureName},
                                                      {&dm.Q_LoopDestination, Iprefill.DestinationName}};
  for (const auto &[query, name] : places) {
    if (!query->Active()) query->Open();
    query->Locate(QStringLiteral("AddrFullName"), name);
  }
  GPublishWindow->txtAddrChuFa->setText(Iprefill.DepartureName);
  GPublishWindow->LookupDeparture->setText(Iprefill.DepartureName);
  GPublishWindow->txtAddrMuDi->setText(Iprefill.DestinationName);
  GPublishWindow->LookupDestination->setText(Iprefill.DestinationName);
  GPublishWindow->MemoInfo->setPlainText(Iprefill.Info);
  GPublishWindow->show();  // its show step puts the receiver back to "全部"
  GPublishWindow->raise();
  // The receiver has to be chosen after show(), whose reset would undo it. If the name is not in
  // the box, findText gives -1 and the reset's choice stays.
  const int at = GPublishWindow->txtReceiverUserId->findText(Iprefill.ReceiverUserName);
  if (at >= 0) GPublishWindow->txtReceiverUserId->setCurrentIndex(at);
  // The tick depends on the listing's receiver name, not on what the combo could select; any name
  // other than "全部" sets it.
  GPublishWindow->FFriendsOnly->setChecked(Iprefill.ReceiverUserName != QStringLiteral("全部"));
}

// The callbacks capture nothing and read the globals at each call, so they can be installed before
// the windows are created.
void InstallBoardHooks(TWindowHooks &Ihooks) {
  Ihooks.ShowHelp = [] { ShowHelp(); };
  Ihooks.FillFavouritesMenu = [](QMenu *Imenu) { board::CreatShouCangMemu(Imenu); };
  // An id that is not a number converts to 0 and is passed on as 0.
  Ihooks.ShowInfoById = [](const QString &IinfoId) {
    if (GListingDetailWindow) GListingDetailWindow->Vinfo(IinfoId.toLongLong());
  };
  Ihooks.ShowPublishAgain = [](const TPublishPrefill &Iprefill) { PublishAgain(Iprefill); };
  // Publishing and catalogue maintenance.
  Ihooks.ShowPublish = [] {
    if (!GPublishWindow) return;
    GPublishWindow->show();
    GPublishWindow->raise();
    GPublishWindow->activateWindow();
  };
  Ihooks.ShowBoardMaintenance = [] {
    if (GBoardsWindow) GBoardsWindow->exec();
  };
  Ihooks.ShowPlaceMaintenance = [](int IaddrType) {
    if (!GPlacesWindow) return;
    // The type must be set first, because exec() does not return until the window is closed.
    GPlacesWindow->PlaceType = IaddrType;
    GPlacesWindow->exec();
  };
}

// The saved routes' announcements go to the main window's balloon and the
// message sound; the detail window gets "屏蔽该公司".
static void AttachRoutes(board::TInfoList *Ilist, board::TInfoListView *Iview) {
  // Attaching again replaces the earlier routes object; deleting a null pointer is harmless the
  // first time. Menus and buttons go through GRoutes and so reach the new one.
  delete GRoutes;
  GRoutes = new board::TRoutes(Ilist, Iview, Ilist);
  // With no main window, or no balloon hook set, the announcement goes to the log instead.
  GRoutes->Balloon = [](const QString &Ititle, const QString &Itext) {
    if (MainHost() && MainHost()->Hooks.MainBalloon)
      MainHost()->Hooks.MainBalloon(Ititle, Itext);
    else
      qInfo().noquote() << Ititle << Itext;
  };
  GRoutes->Sound = [] {
    if (MainHost() && MainHost()->Hooks.PlayMsgSound) MainHost()->Hooks.PlayMsgSound();
  };
  // The button is found by its name, so a second attach does not add another. The routes are
  // already in place when this returns early.
  if (!GListingDetailWindow || GListingDetailWindow->findChild<QToolButton *>(QStringLiteral("butHideCorp"))) return;
  auto *hide = new QToolButton(GListingDetailWindow->panButtons);
  hide->setObjectName(QStringLiteral("butHideCorp"));
  hide->setText(QStringLiteral("屏蔽该公司"));
  hide->setAccessibleName(QStringLiteral("屏蔽该公司"));
  hide->setToolTip(QStringLiteral("屏蔽该公司"));
  hide->setToolButtonStyle(Qt::ToolButtonTextOnly);
  hide->setMinimumSize(72, 28);
  // The button takes the place of butClose: if that is at index 3, the new one gets 3 and butClose
  // moves to 4. If butClose is not in the layout the index is -1, which appends.
  if (auto *l = qobject_cast<QBoxLayout *>(GListingDetailWindow->panButtons->layout()))
    l->insertWidget(l->indexOf(GListingDetailWindow->butClose), hide);
  ui::ConnectGuarded(hide, &QToolButton::clicked, GListingDetailWindow, [](bool) {
    // A listing without a publisher id does nothing, and the window closes only when HideCorp
    // reports success, so otherwise the listing stays open.
    const QString publisher = GListingDetailWindow->Value("publisherUserId");
    if (GRoutes && !publisher.isEmpty() &&
        GRoutes->HideCorp(publisher.toLongLong(), GListingDetailWindow->Value("corporatename")))
      GListingDetailWindow->close();
  });
}

// Null until AttachBoardWindows has run and after the routes object is gone; callers have to test
// it.
board::TRoutes *SavedRoutes() { return GRoutes; }

// Needs both the list and the view, and does nothing if either is missing. The flag given to
// AddPopupMenu tells the main grid (true) from the search grid (false).
void AttachBoardWindows(board::TInfoList *Ilist, board::TInfoListView *Iview) {
  if (!Ilist || !Iview) return;
  if (GListingDetailWindow) GListingDetailWindow->Attach(Ilist, Iview);
  AttachRoutes(Ilist, Iview);
  AddPopupMenu(Iview->FInfoGrid, Ilist, true);
  AddPopupMenu(Iview->FFindGrid, Ilist, false);
  // The flag sent with the signal picks the data set, so the map shows the route from the grid
  // that was clicked. The map window is created at the first click and reused.
  ui::ConnectGuarded(Ilist, &board::TInfoList::MapClicked, Ilist, [](bool IisInfo) {
    if (!GRouteMapWindow) GRouteMapWindow = new TRouteMapWindow;
    GRouteMapWindow->ShowListingRoute(IisInfo ? GDataModule->CDS_info : GDataModule->CDS_infoFind);
  });
}

}  // namespace vtl
