// The listing board inside the main window, and the steps of the log-in
// that belong to it (the first page of listings, the board menu, the
// favourites menu) and to the friends window.  The shell calls them at their
// place in the log-in.
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "board/InfoList.h"
#include "board/InfoListView.h"
#include "session/GoableVar.h"
#include "shell/FrmLogin.h"
#include "shell/FrmMain.h"

namespace vtl {

void TFrmMain::BuildInfoList() {
  InfoView = new board::TInfoListView(tabInfo);
  InfoView->setObjectName(QStringLiteral("InfoView"));
  auto *layout = new QVBoxLayout(tabInfo);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(InfoView);

  board::TInfoListEnv env;
  // Dm stays empty: the list takes dmMain when it reads, so a data module
  // created after this window is the one used.
  env.UserID = &GUserID;
  env.ReadingInfo = &GReadingInfo;
  env.CurInfoId = &GCurInfoId;
  env.Tray = TrayIcon;
  env.panInfo = panInfo;
  env.TimerReadInfo = TimerReadInfo;
  env.InfoPageShowing = [this] { return pgInfo->currentWidget() == tabInfo; };
  env.ShowInfoPage = [this] { pgInfo->setCurrentWidget(tabInfo); };
  env.MainMerged = [this] {
    tbrMain->setEnabled(true);
    for (QToolButton *b : FToolButtons) b->setEnabled(true);
    butClose->setEnabled(true);
  };
  // The detail, upgrade and friends windows report through these hooks once
  // they belong to this window; until then the list sees none of them.
  InfoList = new board::TInfoList(InfoView, std::move(env), this);
  InfoList->setObjectName(QStringLiteral("InfoList"));
  // A publish reads 我的发布 again while that list shows.
  Hooks.ReadOwnListings = [this] {
    if (!InfoView->PanInfoFind->isHidden() && InfoView->panFindOldtxt->text() == QStringLiteral("我的发布"))
      InfoList->ReadInfoFind();
  };
}

void TFrmMain::StopInfoList() {
  if (InfoList) InfoList->Stop();
}

void TFrmMain::ReadInfo() {
  // The board the log-in chose is this window's; the list reads with it.
  InfoList->Foruminfo1ID = Foruminfo1ID;
  InfoList->ForuStr1 = ForuStr1;
  InfoList->ForuText1 = ForuText1;
  InfoList->ReadInfo();
}

void TFrmMain::CreatMainMemu() {}

void TFrmMain::CreatShouCangMemu() {}

void TFrmMain::butFriendsClick(bool Iclicked) {
  if (!Hooks.FriendsWindow) return;
  QWidget *friends = Hooks.FriendsWindow();
  if (!friends) return;
  if (friends->isMinimized()) friends->showNormal();
  // At the log-in the window opens without being placed; a click on 好友
  // places it at the screen's right edge.
  if (LoginWindowShowing() || !Iclicked) return;
  if (QScreen *screen = QGuiApplication::primaryScreen()) {
    const QRect s = screen->geometry();
    friends->move(s.width() - friends->width() - 10, (s.height() - friends->height()) / 2);
  }
  friends->show();
  friends->raise();
}

// The process-wide time formats set at start-up already hold; Linux has no
// per-user time format for a program to set.
void TFrmMain::SetSysTimeFormat(const QString &) {}

}  // namespace vtl
