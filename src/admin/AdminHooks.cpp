/*
 * Fills the main window's hook table with functions that open the administration windows. The
 * windows created here are made on first use and kept in global pointers, so later calls reuse the
 * same instance. Panels are docked into the main host when there is one, while dialogs run modally
 * through exec.
 */
#include "admin/AdminHooks.h"

#include "admin/AdvertsWindow.h"
#include "admin/ColoursDialog.h"
#include "admin/DealListWindow.h"
#include "admin/MemberListWindow.h"
#include "admin/MemberTypesWindow.h"
#include "admin/MemberWindow.h"
#include "admin/PasswordDialog.h"
#include "admin/UpgradeDialog.h"
#include "platform/ui/MainHost.h"
#include "remote/QueryFacade.h"
#include "session/SessionState.h"

namespace vtl {

namespace {

TMemberListWindow *MemberList() {
  if (!GMemberListWindow) GMemberListWindow = new TMemberListWindow;
  return GMemberListWindow;
}

void ShowMemberList(TMemberListFace Iface) {
  // The window is docked before its face is switched. Statistics goes to the SubMain page, the
  // other faces to SubInfo; without a host the face is still set.
  TMemberListWindow *list = MemberList();
  if (MainHost())
    MainHost()->DockWindow(list, Iface == TMemberListFace::Statistics ? THostPage::SubMain : THostPage::SubInfo);
  list->ShowFace(Iface);
  if (Iface == TMemberListFace::Administration) remote::GQueryFacade->MyExec(QStringLiteral("exec UpdateUserInfo"));
  if (Iface == TMemberListFace::Statistics) list->StartStatistics();
}

// The advert window on the working page, its list read again.
void ShowAdverts() {
  // The destructor of TAdvertsWindow clears this pointer, so a destroyed window is built anew
  // here.
  if (!GAdvertsWindow) GAdvertsWindow = new TAdvertsWindow;
  if (MainHost()) MainHost()->DockWindow(GAdvertsWindow, THostPage::SubMain);
  GAdvertsWindow->ShowList();
}

// 我的成交: the deal list on tabSubInfo; showing it reads its first page.
void ShowReceivedDeals() {
  if (!GDealListWindow) GDealListWindow = new TDealListWindow;
  if (MainHost()) MainHost()->DockWindow(GDealListWindow, THostPage::SubInfo);
}

}  // namespace

void InstallAdminHooks(TWindowHooks &Ihooks) {
  Ihooks.ShowMemberList = &ShowMemberList;
  // MemberList creates the window if needed, so a refresh works before the list was ever opened;
  // it neither docks it nor changes its face.
  Ihooks.RefreshStatistics = [] { MemberList()->StartStatistics(); };
  Ihooks.ShowMemberTypes = [] {
    if (!GMemberTypesWindow) GMemberTypesWindow = new TMemberTypesWindow;
    GMemberTypesWindow->exec();
  };
  Ihooks.ShowPasswordChange = [] {
    if (!GPasswordDialog) GPasswordDialog = new TPasswordDialog;
    GPasswordDialog->exec();
  };
  Ihooks.ShowUpgrade = [] {
    if (!GUpgradeDialog) GUpgradeDialog = new TUpgradeDialog;
    // The dialog is reused, so both versions are copied on each opening, and before exec, which
    // returns only when the dialog closes.
    GUpgradeDialog->LocalVersion = GLocalVersion;
    GUpgradeDialog->RemoteVersion = GRemoteVersion;
    GUpgradeDialog->exec();
  };
  Ihooks.ShowReceivedDeals = &ShowReceivedDeals;
  Ihooks.ShowOwnProfile = &OpenOwnProfile;
  Ihooks.ShowAdverts = &ShowAdverts;
  Ihooks.ShowFontColours = [] {
    if (!GColoursDialog) GColoursDialog = new TColoursDialog;
    GColoursDialog->exec();
  };
  Ihooks.ShowRegistration = &OpenRegistration;
  Ihooks.ShowMemberCard = [](const QString &IuserId) {
    // Only a positive whole number opens a card: "17" does, while "", "abc", "0" and "-3" are
    // ignored.
    bool ok = false;
    const int id = IuserId.toInt(&ok);
    if (ok && id > 0) OpenMemberCardById(id);
  };
}

}  // namespace vtl
