/*
 * Puts the client's windows together and takes them down again. CreateAppForms makes the main
 * window, fills its hooks, runs its FormCreate and then makes the other windows. Each window is
 * reachable through a global pointer and is also entered in GCreated, whose order drives the
 * deletion in reverse and the two listings. FreeApplication frees the windows through FreeAppForms
 * and after that the services they worked with.
 */
#include "shell/AppForms.h"

#include <QPointer>
#include <QWidget>
#include <memory>
#include <utility>
#include <vector>

#include "admin/AdminHooks.h"
#include "admin/AdvertsWindow.h"
#include "admin/ColoursDialog.h"
#include "admin/DealListWindow.h"
#include "admin/MemberListWindow.h"
#include "admin/MemberTypesWindow.h"
#include "admin/MemberWindow.h"
#include "admin/OnlineStatisticsWindow.h"
#include "admin/PasswordDialog.h"
#include "admin/UpgradeDialog.h"
#include "board/BoardHooks.h"
#include "board/CatalogWindow.h"
#include "board/FavouritesWindow.h"
#include "board/HelpWindow.h"
#include "board/ListingDetailWindow.h"
#include "board/PlacePicker.h"
#include "board/PublishWindow.h"
#include "board/RouteMapWindow.h"
#include "local/DataModule.h"
#include "local/DataSetPool.h"
#include "messaging/ChatScratchEditor.h"
#include "messaging/FileManagerWindow.h"
#include "messaging/FriendRequestAnswerDialog.h"
#include "messaging/FriendRequestDialog.h"
#include "messaging/MessagingHooks.h"
#include "messaging/MsgSound.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/BaseWindow.h"
#include "platform/ui/MainHost.h"
#include "platform/ui/TrayIcon.h"
#include "remote/QueryFacade.h"
#include "session/SessionState.h"
#include "shell/AboutBox.h"
#include "shell/ChatLink.h"
#include "shell/ForcedLogoutDialog.h"
#include "shell/LoginStore.h"
#include "shell/LoginWindow.h"
#include "shell/MainWindow.h"
#include "shell/SplashWindow.h"

namespace vtl {

namespace {

// The message sound of the saved routes' alerts, made on first use.
std::unique_ptr<TMsgSound> GRouteSound;

// Guarded pointers in creation order. An entry turns null when its window is destroyed elsewhere,
// so deleting it again does nothing and the listings skip it.
std::vector<QPointer<QWidget>> GCreated;

// The global is set once the constructor has returned, so a window cannot find itself through it
// while being built. A window made without this helper has to be entered in GCreated by hand to be
// freed and listed.
template <typename T, typename... TArgs>
void Create(T *&Ivar, TArgs &&...Iargs) {
  Ivar = new T(std::forward<TArgs>(Iargs)...);
  GCreated.emplace_back(Ivar);
}

// What the chat session asks of the main window.
void InstallMainWindowHooks(TWindowHooks &Ihooks) {
  // These hooks look up GMainWindow at each call instead of capturing it. Apart from OwnPicture,
  // which answers with a null image, they need a living main window and must not be called after
  // FreeAppForms.
  Ihooks.ChatLogout = [] { GMainWindow->LabLogNameDblClick(); };
  Ihooks.ShowOnlineCount = [](int Icount) { GMainWindow->ShowOnlineCount(Icount); };
  Ihooks.MainBalloon = [](const QString &Ititle, const QString &Itext) {
    GMainWindow->TrayIcon->ShowBalloon(Ititle, Itext, ui::TBalloonIcon::Info, 10000);
  };
  // The member's picture: the log-in's photo, its stream and its compression.
  TMessagingHooks &m = MessagingHooks();
  m.OwnPicture = [] { return GMainWindow ? GMainWindow->jpgFile : QImage(); };
  // This and the next hook hand out addresses inside the main window, valid only as long as it
  // lives.
  m.OwnJpeg = [] { return &GMainWindow->jpgFile; };
  m.PictureStream = [] { return &GMainWindow->UserPicStream; };
  m.CompressPicture = [](const QString &Ifile, int Iquality, int Iwidth, int Iheight) {
    return GMainWindow->CompressMainFun(Ifile, Iquality, Iwidth, Iheight);
  };
}

}  // namespace

void InstallShellHooks() {
  // Base windows dock in the main window while the log-in window is up; the
  // help window then fills its host page.
  SetBaseWindowEnv({.LoginWindowShowing = &LoginWindowShowing, .DockedShown = [] {
                      // Adds the maximised flag and keeps the other state flags. The rule is
                      // installed before the help window is made, hence the test for null.
                      if (GHelpWindow) GHelpWindow->setWindowState(GHelpWindow->windowState() | Qt::WindowMaximized);
                    }});
}

void CreateAppForms() {
  InstallShellHooks();
  // Not made through Create: the hooks need the object to exist, and FormCreate further down must
  // find the hooks and the main host in place.
  GMainWindow = new TMainWindow;
  SetMainHost(GMainWindow);
  InstallBoardHooks(GMainWindow->Hooks);
  InstallMessagingHooks(GMainWindow->Hooks);
  InstallAdminHooks(GMainWindow->Hooks);
  InstallMainWindowHooks(GMainWindow->Hooks);
  GMainWindow->Hooks.ShowTotalUsers = [] {
    if (GMainWindow) GMainWindow->ShowTotalUsers();
  };
  // GUserName is read when the password changes, not now, so the password is remembered under the
  // name in use at that moment.
  GMainWindow->Hooks.PasswordChanged = [](const QString &Ipassword) { RememberChangedPassword(GUserName, Ipassword); };
  GMainWindow->Hooks.PlayMsgSound = [] {
    if (!GRouteSound) GRouteSound = std::make_unique<TMsgSound>();
    GRouteSound->Play();
  };
  // An advert's picture: compressed as the member's own is, leaving the
  // member's own picture alone.
  GMainWindow->Hooks.CompressPicture = [](const QString &Ifile, int Iquality, int Iw, int Ih, QByteArray &Iout) {
    // Takes the decoded picture and is dropped on return; the caller gets the bytes in Iout.
    QImage image;
    TMainWindow::CompressPictureFile(Ifile, Iquality, Iw, Ih, Iout, image);
    return true;
  };
  // Entered before FormCreate, so FreeAppForms can still free the main window if that step throws.
  // As the first entry it is the last one deleted.
  GCreated.emplace_back(GMainWindow);
  GMainWindow->FormCreate();
  Create(GUpgradeDialog);
  Create(GMemberTypesWindow);
  Create(GPlacesWindow, PlacesCatalog());
  Create(GPublishWindow);
  Create(GListingDetailWindow);
  Create(GMemberListWindow);
  Create(GMemberWindow);
  Create(GBoardsWindow, BoardsCatalog());
  Create(GPasswordDialog);
  Create(GDealListWindow);
  Create(GFileManagerWindow);
  Create(GColoursDialog);
  Create(GBaseWindow);
  GBaseWindow->setObjectName(QStringLiteral("FrmPub"));
  // The plain base window has no caption until it shows one.
  GBaseWindow->setAccessibleName(GFormCaption);
  Create(GOnlineStatisticsWindow);
  Create(GFavouritesWindow);
  Create(GAboutBox);
  Create(GAdvertsWindow);
  Create(GForcedLogoutDialog);
  Create(GFriendRequestDialog);
  Create(GFriendRequestAnswerDialog);
  Create(GHelpWindow);
  Create(GRouteMapWindow);
  Create(GPlacePicker);
  Create(GChatScratchEditor);
  // Stays last, after the board windows above have been made.
  AttachBoardWindows(GMainWindow->InfoList, GMainWindow->InfoView);
}

void FreeAppForms() {
  // The sound is no window and has no entry in GCreated, so it is freed separately.
  GRouteSound.reset();
  // Last created first: the main window, which the others may still use,
  // goes last.
  for (auto it = GCreated.rbegin(); it != GCreated.rend(); ++it) delete it->data();
  GCreated.clear();
  // The deletions went through GCreated and leave a plain pointer such as GAboutBox dangling. Each
  // global filled by CreateAppForms therefore has to be set to null here; a new window needs its
  // entry too.
  GUpgradeDialog = nullptr, GMemberTypesWindow = nullptr, GPlacesWindow = nullptr, GPublishWindow = nullptr,
  GListingDetailWindow = nullptr;
  GMemberListWindow = nullptr, GMemberWindow = nullptr, GBoardsWindow = nullptr, GPasswordDialog = nullptr;
  GDealListWindow = nullptr, GFileManagerWindow = nullptr, GColoursDialog = nullptr, GBaseWindow = nullptr;
  GOnlineStatisticsWindow = nullptr, GFavouritesWindow = nullptr, GAboutBox = nullptr, GAdvertsWindow = nullptr;
  GForcedLogoutDialog = nullptr, GFriendRequestDialog = nullptr, GFriendRequestAnswerDialog = nullptr,
  GHelpWindow = nullptr;
  GRouteMapWindow = nullptr, GPlacePicker = nullptr, GChatScratchEditor = nullptr, GMainWindow = nullptr;
  SetMainHost(nullptr);
}

void FreeApplication() {
  if (GLoginWindow) delete GLoginWindow.data();
  if (GSplashWindow) delete GSplashWindow.data();
  // Copied before FreeAppForms sets the global to null. If GCreated held the main window, the
  // guarded copy is null afterwards and the delete does nothing; a main window made without
  // CreateAppForms is deleted here.
  QPointer<TMainWindow> main = GMainWindow;
  FreeAppForms();
  delete main.data();
  GMainWindow = nullptr;
  // From here on the created windows are gone, so their destructors could still use these
  // services.
  FreeChatClient();
  remote::GQueryFacade.reset();
  FreeGDataSetPool();
  delete GDataModule;
  GDataModule = nullptr;
}

// Windows destroyed meanwhile are left out, so a position in the list is not a fixed creation
// number. The returned pointers are unguarded.
QList<QWidget *> CreatedForms() {
  QList<QWidget *> out;
  for (const auto &w : GCreated)
    if (w) out << w.data();
  return out;
}

// Filters as CreatedForms does: taken at the same moment, both lists match entry by entry.
QStringList CreatedFormNames() {
  QStringList out;
  for (const auto &w : GCreated)
    if (w) out << w->objectName();
  return out;
}

}  // namespace vtl
