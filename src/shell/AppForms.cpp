#include "shell/AppForms.h"

#include <QPointer>
#include <QWidget>
#include <memory>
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
#include "board/BoardsWindow.h"
#include "board/FavouritesWindow.h"
#include "board/HelpWindow.h"
#include "board/ListingDetailWindow.h"
#include "board/PlacePicker.h"
#include "board/PlacesWindow.h"
#include "board/PublishWindow.h"
#include "board/RouteMapWindow.h"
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
#include "session/SessionState.h"
#include "shell/AboutBox.h"
#include "shell/ForcedLogoutDialog.h"
#include "shell/LoginStore.h"
#include "shell/LoginWindow.h"
#include "shell/MainWindow.h"

namespace vtl {

namespace {

// The message sound of the saved routes' alerts, made on first use.
std::unique_ptr<TMsgSound> GRouteSound;

std::vector<QPointer<QWidget>> GCreated;

template <typename T>
void Create(T *&Ivar) {
  Ivar = new T;
  GCreated.emplace_back(Ivar);
}

// What the chat session asks of the main window.
void InstallMainWindowHooks(TWindowHooks &Ihooks) {
  Ihooks.ChatLogout = [] { FrmMain->LabLogNameDblClick(); };
  Ihooks.ShowOnlineCount = [](int Icount) {
    ui::SetLiveText(FrmMain->totalUsers,
                    FrmMain->totalUsersCaption + QStringLiteral(", 在线人数:") + QString::number(Icount));
  };
  Ihooks.MainBalloon = [](const QString &Ititle, const QString &Itext) {
    FrmMain->TrayIcon->ShowBalloon(Ititle, Itext, ui::TBalloonIcon::Info, 10000);
  };
  // The member's picture: the log-in's photo, its stream and its compression.
  TMessagingHooks &m = MessagingHooks();
  m.OwnPicture = [] { return FrmMain ? FrmMain->jpgFile : QImage(); };
  m.OwnJpeg = [] { return &FrmMain->jpgFile; };
  m.PictureStream = [] { return &FrmMain->UserPicStream; };
  m.CompressPicture = [](const QString &Ifile, int Iquality, int Iwidth, int Iheight) {
    return FrmMain->CompressMainFun(Ifile, Iquality, Iwidth, Iheight);
  };
}

}  // namespace

void InstallShellHooks() {
  // Base windows dock in the main window while the log-in window is up; the
  // help window then fills its host page.
  SetBaseWindowEnv({.LoginWindowShowing = &LoginWindowShowing, .DockedShown = [] {
                      if (FrmHelp) FrmHelp->setWindowState(FrmHelp->windowState() | Qt::WindowMaximized);
                    }});
}

void CreateAppForms() {
  InstallShellHooks();
  FrmMain = new TFrmMain;
  SetMainHost(FrmMain);
  InstallBoardHooks(FrmMain->Hooks);
  InstallMessagingHooks(FrmMain->Hooks);
  InstallAdminHooks(FrmMain->Hooks);
  InstallMainWindowHooks(FrmMain->Hooks);
  FrmMain->Hooks.ShowTotalUsers = [] {
    if (FrmMain) FrmMain->ShowTotalUsers();
  };
  FrmMain->Hooks.PasswordChanged = [](const QString &Ipassword) { RememberChangedPassword(GUserName, Ipassword); };
  FrmMain->Hooks.PlayMsgSound = [] {
    if (!GRouteSound) GRouteSound = std::make_unique<TMsgSound>();
    GRouteSound->Play();
  };
  FrmMain->Hooks.CompressPicture = [](const QString &Ifile, int Iquality, int Iw, int Ih, QByteArray &Iout) {
    FrmMain->UserPicStream.clear();
    const bool ok = FrmMain->CompressMainFun(Ifile, Iquality, Iw, Ih);
    Iout = FrmMain->UserPicStream;
    return ok;
  };
  GCreated.emplace_back(FrmMain);
  FrmMain->FormCreate();
  Create(FrmGif);
  Create(Frm_VIPType);
  Create(FrmAddr);
  Create(FrmInfo);
  Create(FrmVInfo);
  Create(FrmUserInfoList);
  Create(FrmUserInfo);
  Create(FrmForuminfo);
  Create(FrmPassWord);
  Create(FrmSendBargain);
  Create(view_FileMM);
  Create(FrmYanSe);
  Create(FrmPub);
  FrmPub->setObjectName(QStringLiteral("FrmPub"));
  // The plain base window has no caption until it shows one.
  FrmPub->setAccessibleName(GFormCaption);
  Create(FrmUserOnline);
  Create(FrmShouCang);
  Create(FrmAbout);
  Create(FrmGuangGao);
  Create(FrmLogout);
  Create(FrmSendQQFriends);
  Create(FrmReceQQFriends);
  Create(FrmHelp);
  Create(FrmDiTu);
  Create(FrmAddrList);
  Create(TempForm);
  AttachBoardWindows(FrmMain->InfoList, FrmMain->InfoView);
}

void FreeAppForms() {
  GRouteSound.reset();
  // Last created first: the main window, which the others may still use,
  // goes last.
  for (auto it = GCreated.rbegin(); it != GCreated.rend(); ++it) delete it->data();
  GCreated.clear();
  FrmGif = nullptr, Frm_VIPType = nullptr, FrmAddr = nullptr, FrmInfo = nullptr, FrmVInfo = nullptr;
  FrmUserInfoList = nullptr, FrmUserInfo = nullptr, FrmForuminfo = nullptr, FrmPassWord = nullptr;
  FrmSendBargain = nullptr, view_FileMM = nullptr, FrmYanSe = nullptr, FrmPub = nullptr;
  FrmUserOnline = nullptr, FrmShouCang = nullptr, FrmAbout = nullptr, FrmGuangGao = nullptr;
  FrmLogout = nullptr, FrmSendQQFriends = nullptr, FrmReceQQFriends = nullptr, FrmHelp = nullptr;
  FrmDiTu = nullptr, FrmAddrList = nullptr, TempForm = nullptr, FrmMain = nullptr;
  SetMainHost(nullptr);
}

QList<QWidget *> CreatedForms() {
  QList<QWidget *> out;
  for (const auto &w : GCreated)
    if (w) out << w.data();
  return out;
}

QStringList CreatedFormNames() {
  QStringList out;
  for (const auto &w : GCreated)
    if (w) out << w->objectName();
  return out;
}

}  // namespace vtl
