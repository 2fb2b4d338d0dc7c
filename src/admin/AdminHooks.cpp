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

TFrmUserInfoList *MemberList() {
  if (!FrmUserInfoList) FrmUserInfoList = new TFrmUserInfoList;
  return FrmUserInfoList;
}

void ShowMemberList(TMemberListFace Iface) {
  TFrmUserInfoList *list = MemberList();
  if (MainHost())
    MainHost()->DockWindow(list, Iface == TMemberListFace::Statistics ? THostPage::SubMain : THostPage::SubInfo);
  list->ShowFace(Iface);
  if (Iface == TMemberListFace::Administration) remote::GRmoHelper->MyExec(QStringLiteral("exec UpdateUserInfo"));
  if (Iface == TMemberListFace::Statistics) list->StartStatistics();
}

// The advert window on the working page, its list read again.
void ShowAdverts() {
  if (!FrmGuangGao) FrmGuangGao = new TFrmGuangGao;
  if (MainHost()) MainHost()->DockWindow(FrmGuangGao, THostPage::SubMain);
  FrmGuangGao->ShowList();
}

// 我的成交: the deal list on tabSubInfo; showing it reads its first page.
void ShowReceivedDeals() {
  if (!FrmSendBargain) FrmSendBargain = new TFrmSendBargain;
  if (MainHost()) MainHost()->DockWindow(FrmSendBargain, THostPage::SubInfo);
}

}  // namespace

void InstallAdminHooks(TWindowHooks &Ihooks) {
  Ihooks.ShowMemberList = &ShowMemberList;
  Ihooks.RefreshStatistics = [] { MemberList()->StartStatistics(); };
  Ihooks.ShowMemberTypes = [] {
    if (!Frm_VIPType) Frm_VIPType = new TFrm_VIPType;
    Frm_VIPType->exec();
  };
  Ihooks.ShowPasswordChange = [] {
    if (!FrmPassWord) FrmPassWord = new TFrmPassWord;
    FrmPassWord->exec();
  };
  Ihooks.ShowUpgrade = [] {
    if (!FrmGif) FrmGif = new TFrmGif;
    FrmGif->LocalVersion = GLocalVersion;
    FrmGif->RemoteVersion = GRemoteVersion;
    FrmGif->exec();
  };
  Ihooks.ShowReceivedDeals = &ShowReceivedDeals;
  Ihooks.ShowOwnProfile = &OpenOwnProfile;
  Ihooks.ShowAdverts = &ShowAdverts;
  Ihooks.ShowFontColours = [] {
    if (!FrmYanSe) FrmYanSe = new TFrmYanSe;
    FrmYanSe->exec();
  };
  Ihooks.ShowRegistration = &OpenRegistration;
  Ihooks.ShowMemberCard = [](const QString &IuserId) {
    bool ok = false;
    const int id = IuserId.toInt(&ok);
    if (ok && id > 0) OpenMemberCardById(id);
  };
}

}  // namespace vtl
