#include "shell/AppForms.h"

#include <QPointer>
#include <QWidget>

#include <vector>

#include "shell/FrmAbout.h"
#include "shell/FrmLogout.h"
#include "shell/FrmMain.h"
#include "shell/FrmPub.h"
#include "shell/forms/FrmAddr.h"
#include "shell/forms/FrmAddrList.h"
#include "shell/forms/FrmDiTu.h"
#include "shell/forms/FrmForuminfo.h"
#include "shell/forms/FrmGif.h"
#include "shell/forms/FrmGuangGao.h"
#include "shell/forms/FrmHelp.h"
#include "shell/forms/FrmInfo.h"
#include "shell/forms/FrmPassWord.h"
#include "shell/forms/FrmReceQQFriends.h"
#include "shell/forms/FrmSendBargain.h"
#include "shell/forms/FrmSendQQFriends.h"
#include "shell/forms/FrmShouCang.h"
#include "shell/forms/FrmUserInfo.h"
#include "shell/forms/FrmUserInfoList.h"
#include "shell/forms/FrmUserOnline.h"
#include "shell/forms/FrmVInfo.h"
#include "shell/forms/FrmYanSe.h"
#include "shell/forms/Frm_VIPType.h"
#include "shell/forms/TempForm.h"
#include "shell/forms/view_FileMM.h"

namespace vtl {

namespace {

std::vector<QPointer<QWidget>> GCreated;

template <typename T>
void Create(T *&Ivar) {
  Ivar = new T;
  GCreated.emplace_back(Ivar);
}

}  // namespace

void CreateAppForms() {
  FrmMain = new TFrmMain;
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
}

void FreeAppForms() {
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
}

QStringList CreatedFormNames() {
  QStringList out;
  for (const auto &w : GCreated)
    if (w) out << w->objectName();
  return out;
}

}  // namespace vtl
