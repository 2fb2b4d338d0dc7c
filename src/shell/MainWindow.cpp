/*
 * Builds the frameless main window and sees to its size, its tray icon and its orderly end. The
 * constructor puts a toolbar, a stack of pages and a status bar below each other; the status panel
 * floats on the tabSubMain page, where the log-in window positions it and polls labState as the
 * start-up state. Size changes go through ButFrmMAXClick, which keeps its own maximised flag. On
 * closing, closeEvent stops the timers and closes the data sets, and the destructor then ends the
 * two background workers before any member is destroyed.
 */
#include "shell/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QScreen>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "board/InfoList.h"
#include "local/DataModule.h"
#include "platform/core/BackgroundWorker.h"
#include "platform/core/Dialogs.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/FramelessHelper.h"
#include "platform/ui/Guard.h"
#include "platform/ui/TrayIcon.h"
#include "session/SessionState.h"
#include "shell/Connect.h"
#include "shell/DebugWindow.h"

namespace vtl {

TMainWindow *GMainWindow = nullptr;

namespace {

// Draws the icon at run time, a white V on green, so no image file is needed. A QPixmap requires
// the application object to exist already.
QIcon AppIcon() {
  QPixmap pix(32, 32);
  pix.fill(QColor(62, 129, 78));
  QPainter p(&pix);
  p.setPen(Qt::white);
  QFont f = p.font();
  f.setPixelSize(22);
  f.setBold(true);
  p.setFont(f);
  p.drawText(pix.rect(), Qt::AlignCenter, QStringLiteral("V"));
  return QIcon(pix);
}

QLabel *NewLabel(QWidget *Iparent, const char *Iname, const QString &Itext = QString()) {
  auto *l = new QLabel(Itext, Iparent);
  l->setObjectName(QLatin1String(Iname));
  return l;
}

}  // namespace

TMainWindow::TMainWindow(QWidget *Iparent) : QWidget(Iparent) {
  setObjectName(QStringLiteral("FrmMain"));
  setWindowTitle(QStringLiteral("Vantrel物流信息平台"));
  setWindowIcon(AppIcon());
  // Without a system frame the toolbar has to supply the title and the minimise, maximise and
  // close buttons, and FFrame makes labBiaoTi act as the title bar.
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  // The toolbar may be clipped: the window must reach 800 x 600.
  setMinimumSize(640, 480);
  setStyleSheet(
      QStringLiteral("#FrmMain { background: rgb(62,129,78); }"
                     "#tbrMain { background: rgb(62,129,78); }"
                     "#tbrMain QLabel, #tbrMain QToolButton { color: white; }"
                     "#tbrMain QToolButton:disabled { color: rgb(170,200,175); }"
                     "#tbrMain QToolButton:hover, #tbrMain QToolButton:pressed"
                     " { background: rgb(144,204,70); border: none; border-radius: 3px; }"
                     "#tabSubMain, #tabMain, #tabInfo, #tabSubInfo { background: rgb(232,242,234); }"
                     "#PanState { background: white; border: 1px solid rgb(62,129,78); }"
                     "#panStatusBar { background: rgb(240,240,240); }"));
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);  // the border of two pixels
  layout->setSpacing(0);
  BuildToolbar();
  layout->addWidget(tbrMain);
  BuildPages();
  // The stretch of 1 gives all spare height to the pages; toolbar and status bar keep their own.
  layout->addWidget(pgMain, 1);
  auto *bar = new QFrame(this);
  bar->setObjectName(QStringLiteral("panStatusBar"));
  auto *barLayout = new QHBoxLayout(bar);
  barLayout->setContentsMargins(6, 2, 6, 2);
  panInfo = NewLabel(bar, "panInfo");
  totalUsers = NewLabel(bar, "totalUsers");
  totalUsers->setToolTip(QStringLiteral("单击刷新"));
  barLayout->addWidget(panInfo, 1);
  barLayout->addWidget(totalUsers);
  layout->addWidget(bar);
  // Has to follow BuildPages, because the panel is created as a child of tabSubMain.
  BuildStatusPanel();
  BuildTray();

  // Neither started nor given an interval here; the log-in window sets the interval once the
  // system is ready.
  TimerReadInfo = new QTimer(this);
  TimerReadInfo->setObjectName(QStringLiteral("TimerReadInfo"));
  FSync = std::make_unique<TBackgroundWorker>();
  FSync->setObjectName(QStringLiteral("BMDUpdateSet"));
  // The body runs updateSet on this window, so the window must outlive the worker. The destructor
  // sees to that.
  FSync->OnExecute = [this](TBackgroundWorker &) { updateSet(); };
  FAddrRefresh = std::make_unique<TBackgroundWorker>();
  FAddrRefresh->setObjectName(QStringLiteral("BMDUpdateAddr"));
  BuildInfoList();
  WireToolbar();

  FFrame = new ui::TFramelessHelper(this, 20);
  FFrame->SetOverChildren(false);
  // Needs labBiaoTi, so the helper comes after BuildToolbar. A double click on the title does the
  // same as the maximise button.
  FFrame->AddTitleWidget(labBiaoTi);
  connect(FFrame, &ui::TFramelessHelper::TitleDoubleClicked, this, &TMainWindow::ButFrmMAXClick);
}

// Both workers are told to stop before either is deleted, so the second can already wind down
// while the first is being joined. This happens in the body of the destructor, where all members
// the workers may use still exist.
TMainWindow::~TMainWindow() {
  GAppClosing = true;
  StopInfoList();
  if (TimerReadInfo) TimerReadInfo->stop();
  FSync->Terminate();
  FAddrRefresh->Terminate();
  // The synchronisation's body reaches its worker through FSync: the worker
  // is destroyed (and its thread joined) while FSync still points at it.
  delete FSync.get();
  // The object is already deleted; release only empties the pointer, so that the unique_ptr does
  // not delete it a second time. A reset would empty FSync before the deletion, too early for the
  // body.
  FSync.release();
  delete FAddrRefresh.get();
  FAddrRefresh.release();
  // The globals are cleared only if they still point at this window, so another window that has
  // taken its place keeps them.
  if (GMainWindow == this) GMainWindow = nullptr;
  if (MainHost() == this) SetMainHost(nullptr);
}

// Adds the button at the right end of the bar, so the order of the calls is the order on screen.
// tbrMain must already have its layout.
QToolButton *TMainWindow::AddToolButton(const char *Iname, const QString &Icaption) {
  auto *b = new QToolButton(tbrMain);
  b->setObjectName(QLatin1String(Iname));
  b->setText(Icaption);
  b->setAccessibleName(Icaption);
  b->setAutoRaise(true);
  tbrMain->layout()->addWidget(b);
  return b;
}

void TMainWindow::BuildToolbar() {
  tbrMain = new QWidget(this);
  tbrMain->setObjectName(QStringLiteral("tbrMain"));
  tbrMain->setAttribute(Qt::WA_StyledBackground);
  auto *bar = new QHBoxLayout(tbrMain);
  bar->setContentsMargins(6, 2, 6, 2);
  labBiaoTi = NewLabel(tbrMain, "labBiaoTi", QStringLiteral("Vantrel物流信息平台"));
  QFont f = labBiaoTi->font();
  f.setBold(true);
  f.setPixelSize(16);
  labBiaoTi->setFont(f);
  bar->addWidget(labBiaoTi);
  LabLogName = NewLabel(tbrMain, "LabLogName");
  bar->addWidget(LabLogName);
  // The advert banner over its link: side by side, the tool buttons left
  // the banner a few pixels of width.
  auto *advert = new QWidget(tbrMain);
  auto *advertColumn = new QVBoxLayout(advert);
  advertColumn->setContentsMargins(0, 0, 0, 0);
  advertColumn->setSpacing(0);
  ImgGG = NewLabel(advert, "ImgGG");
  ImgGG->setAccessibleName(QStringLiteral("广告"));
  ImgGG->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  ImgGG->setMinimumSize(120, 30);
  advertColumn->addWidget(ImgGG, 1);
  FAdvertLink = NewLabel(advert, "RzURLLabel2");
  FAdvertLink->setOpenExternalLinks(true);
  advertColumn->addWidget(FAdvertLink);
  // The advert takes the spare width, which also pushes the buttons to the right edge.
  bar->addWidget(advert, 1);

  FMyListings = AddToolButton("RzToolButton4", QStringLiteral("我的发布"));
  // The elements of a braced list are evaluated from left to right, so the buttons are created,
  // and thereby laid out, in the order written. butSysSet is assigned along the way.
  FToolButtons = {FMyListings,
                  AddToolButton("butMyReceive", QStringLiteral("我的接收")),
                  AddToolButton("butMyBargain", QStringLiteral("我的成交")),
                  AddToolButton("butMyShouCang", QStringLiteral("我的收藏")),
                  AddToolButton("butHistory", QStringLiteral("历史信息")),
                  butSysSet = AddToolButton("butSysSet", QStringLiteral("系统设置")),
                  AddToolButton("butQiYeKu", QStringLiteral("企业库")),
                  AddToolButton("butAbout", QStringLiteral("关于")),
                  AddToolButton("butHelp", QStringLiteral("帮助"))};
  // Enabled by the first completed read of the main list.
  for (QToolButton *b : FToolButtons) b->setEnabled(false);
  BuildSettingsMenu();
  butSysSet->setMenu(FrmPM);
  // A click opens the menu at once; the button has no action of its own.
  butSysSet->setPopupMode(QToolButton::InstantPopup);
  ui::SetMenuButtonReachable(butSysSet);

  butMinFrm = AddToolButton("butMinFrm", QStringLiteral("最小化"));
  butMaxFrm = AddToolButton("butMaxFrm", QStringLiteral("最大化"));
  butClose = AddToolButton("butClose", QStringLiteral("退出系统"));
  // Enabled by the log-in window's timer when the start-up is complete, and disabled again while
  // an upgrade runs.
  butClose->setEnabled(false);
  connect(butMinFrm, &QToolButton::clicked, this, [this] {
    // Minimising alone would leave the window in the task bar; hide takes it away from there too,
    // and the tray icon brings it back.
    showMinimized();
    hide();
  });
  connect(butMaxFrm, &QToolButton::clicked, this, &TMainWindow::ButFrmMAXClick);
  OnClick(butClose, &QToolButton::clicked, this, [this] { butCloseClick(); });
}

// Two stacks, one inside the other: pgMain switches between the working page tabMain and the page
// for embedded windows, tabSubMain, and pgInfo divides tabMain once more. A stack shows the first
// page added until told otherwise, so ShowLoginWindow has to switch to tabSubMain itself.
void TMainWindow::BuildPages() {
  pgMain = new QStackedWidget(this);
  pgMain->setObjectName(QStringLiteral("pgMain"));
  tabMain = new QWidget(pgMain);
  tabMain->setObjectName(QStringLiteral("tabMain"));
  tabMain->setAttribute(Qt::WA_StyledBackground);
  auto *mainLayout = new QVBoxLayout(tabMain);
  mainLayout->setContentsMargins(0, 0, 0, 0);
  pgInfo = new QStackedWidget(tabMain);
  pgInfo->setObjectName(QStringLiteral("pgInfo"));
  tabInfo = new QWidget(pgInfo);
  tabInfo->setObjectName(QStringLiteral("tabInfo"));
  tabInfo->setAttribute(Qt::WA_StyledBackground);
  tabSubInfo = new QWidget(pgInfo);
  tabSubInfo->setObjectName(QStringLiteral("tabSubInfo"));
  tabSubInfo->setAttribute(Qt::WA_StyledBackground);
  pgInfo->addWidget(tabInfo);
  pgInfo->addWidget(tabSubInfo);
  mainLayout->addWidget(pgInfo);
  tabSubMain = new QWidget(pgMain);
  tabSubMain->setObjectName(QStringLiteral("tabSubMain"));
  tabSubMain->setAttribute(Qt::WA_StyledBackground);
  pgMain->addWidget(tabMain);
  pgMain->addWidget(tabSubMain);
}

void TMainWindow::BuildStatusPanel() {
  // The panel is in no layout: TLoginWindow::Place sets its geometry, and it stays hidden until
  // the log-in window is shown.
  PanState = new QFrame(tabSubMain);
  PanState->setObjectName(QStringLiteral("PanState"));
  auto *layout = new QVBoxLayout(PanState);
  layout->setContentsMargins(8, 4, 8, 4);
  auto *row = new QHBoxLayout;
  // This first text is none of those the log-in window waits for, so its timer does nothing until
  // the label changes.
  labState = NewLabel(PanState, "labState", QStringLiteral("正在连接服务器......"));
  // Read by its text, which is what changes; what it is stays the description.
  ui::SetLiveLabel(labState);
  labState->setAccessibleDescription(QStringLiteral("状态"));
  labDownLoad = NewLabel(PanState, "labDownLoad", QStringLiteral("下载完整安装包"));
  labDownLoad->setOpenExternalLinks(true);
  row->addWidget(labState, 1);
  row->addWidget(labDownLoad);
  layout->addLayout(row);
  pbstate = new QProgressBar(PanState);
  pbstate->setObjectName(QStringLiteral("pbstate"));
  pbstate->setAccessibleName(QStringLiteral("进度"));
  // Ten steps in all; the log-in window sets the last two, 9 and 10, while it opens the catalogs.
  pbstate->setRange(0, 10);
  pbstate->setValue(0);
  pbstate->setTextVisible(false);
  pbstate->setFixedHeight(10);
  layout->addWidget(pbstate);
  auto *counts = new QHBoxLayout;
  // Makes a caption and a value side by side. For "labRegNum" the caption is named
  // "labRegNumCaption", and its text is passed on to describe the value label, which by itself
  // holds only a number.
  auto addCount = [&](const QString &Icaption, const char *Iname) {
    auto *caption = new QLabel(Icaption, PanState);
    caption->setObjectName(QLatin1String(Iname) + QStringLiteral("Caption"));
    counts->addWidget(caption);
    QLabel *l = NewLabel(PanState, Iname);
    ui::SetLiveLabel(l, Icaption);
    counts->addWidget(l);
    return l;
  };
  labRegNum = addCount(QStringLiteral("注册会员:"), "labRegNum");
  labOnlineNum = addCount(QStringLiteral("在线会员:"), "labOnlineNum");
  labInfoNum = addCount(QStringLiteral("今日信息:"), "labInfoNum");
  labInfoOldNum = addCount(QStringLiteral("历史信息:"), "labInfoOldNum");
  counts->addStretch();
  layout->addLayout(counts);
  PanState->hide();
}

void TMainWindow::BuildTray() {
  TrayIcon = new ui::TTrayIcon(this);
  TrayIcon->setObjectName(QStringLiteral("TrayIcon"));
  TrayIcon->SetIcon(AppIcon());
  TrayIcon->SetHint(QStringLiteral("Vantrel软件1.0.0.1"));
  auto *menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("PopupMenu1"));
  connect(menu->addAction(QStringLiteral("隐藏窗口")), &QAction::triggered, this, [this] {
    showMinimized();
    hide();
  });
  // Clearing the flag gives the two toggles a known start: the first maximises, the second sets
  // 800 x 600 at 20, 20, whatever the state was before. FFirstShow is cleared as well, or
  // showEvent would toggle a third time.
  auto restore = [this] {
    // Maximised first, then toggled once more: the window always comes back
    // in its normal 800 x 600 form.
    FFirstShow = false;
    setProperty("vtlMaximised", false);
    ButFrmMAXClick();
    ButFrmMAXClick();
    showNormal();
    activateWindow();
  };
  connect(menu->addAction(QStringLiteral("显示窗口")), &QAction::triggered, this, restore);
  connect(TrayIcon, &ui::TTrayIcon::RestoreRequested, this, restore);
  // Goes through close, and so through the question in closeEvent.
  connect(menu->addAction(QStringLiteral("退出系统")), &QAction::triggered, this, [this] { close(); });
  TrayIcon->SetMenu(menu);
  TrayIcon->Show();
}

// Toggles between the two sizes. The state is a property of its own, because setGeometry does not
// change Qt's window state. An unset property reads as false, so the first call maximises: a
// screen of 1920 x 1080 gives 1920 x 1050, leaving 30 pixels free at the bottom.
void TMainWindow::ButFrmMAXClick() {
  QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  const QRect area = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
  if (property("vtlMaximised").toBool()) {
    setProperty("vtlMaximised", false);
    setGeometry(20, 20, 800, 600);
  } else {
    setProperty("vtlMaximised", true);
    setGeometry(0, 0, area.width(), area.height() - 30);
  }
  FitTitleWidths();
}

// Gives the title a sixth of the width, at most 240 pixels: 133 for a window of 800, 240 from 1440
// on.
void TMainWindow::FitTitleWidths() {
  // The title takes what the toolbar leaves; the layout does the rest.
  labBiaoTi->setMinimumWidth(qMin(240, qMax(0, width() / 6)));
}

// Only the first show maximises the window; coming back from hidden keeps the size it had. The
// flag is cleared before the call, so a nested show event cannot toggle again.
void TMainWindow::showEvent(QShowEvent *Ievent) {
  QWidget::showEvent(Ievent);
  if (FFirstShow) {
    FFirstShow = false;
    ButFrmMAXClick();
  }
}

void TMainWindow::resizeEvent(QResizeEvent *Ievent) {
  QWidget::resizeEvent(Ievent);
  FitTitleWidths();
}

void TMainWindow::closeEvent(QCloseEvent *Ievent) {
  // The question is skipped when CloseWithoutAsking has set the flag. A refusal ignores the event
  // and returns before anything has been stopped.
  if (!FCloseAsked && !AskOkCancel(QStringLiteral("确认退出系统吗？"), QStringLiteral("Vantrel"))) {
    Ievent->ignore();
    return;
  }
  Ievent->accept();
  GAppClosing = true;
  // The list is saved while it is still running and its data sets are open, so this has to stay
  // ahead of StopInfoList and the closing below.
  if (InfoList) InfoList->Save();
  StopInfoList();
  TimerReadInfo->stop();
  if (TimerTrim) TimerTrim->stop();
  // The listing sets and the local queries are closed before the end.
  if (GDataModule) {
    // The members have different classes, so the list names the common base; the compiler could
    // not deduce one type from the mixed pointers.
    for (TDataSet *set : std::initializer_list<TDataSet *>{
             &GDataModule->CDS_info,          &GDataModule->CDS_infoFind,    &GDataModule->CDS_UserInfo,
             &GDataModule->CDS_Temp,          &GDataModule->Q_Vdestination,  &GDataModule->Q_LoopDeparture,
             &GDataModule->Q_LoopDestination, &GDataModule->Q_Vdeparture1,   &GDataModule->Q_Vdeparture2,
             &GDataModule->Q_Vdeparture3,     &GDataModule->Q_Vdestination1, &GDataModule->Q_Vdestination2,
             &GDataModule->Q_Vdestination3,   &GDataModule->Q_Vdestination4, &GDataModule->Q_Foruminfo,
             &GDataModule->Q_VForuminfo1,     &GDataModule->Q_VForuminfo2,   &GDataModule->Q_VForuminfo3,
             &GDataModule->Q_ShouCang,        &GDataModule->Q_VVIPLeiXing,   &GDataModule->Q_VVip,
             &GDataModule->Q_FontColor})
      set->Close();
  }
  // Ends the event loop explicitly, so the program does not go on running when the tray icon or
  // another window is still there. The window itself is destroyed later.
  QCoreApplication::quit();
}

// The flag is never reset here, so later closes do not ask either.
void TMainWindow::CloseWithoutAsking() {
  FCloseAsked = true;
  close();
}

void TMainWindow::ShowCounters() {
  ui::SetLiveText(labRegNum, GRegNum);
  ui::SetLiveText(labOnlineNum, GOnlineNum);
  ui::SetLiveText(labInfoNum, GInfoNum);
  ui::SetLiveText(labInfoOldNum, GInfoOldNum);
}

// Builds the part of the status text that comes from the server's counters and keeps it in
// totalUsersCaption. The online count is held apart, so each can be refreshed without the other.
void TMainWindow::ShowTotalUsers() {
  totalUsersCaption = QStringLiteral("今日信息数") + GInfoNum + QStringLiteral(", 历史信息数") + GInfoOldNum +
                      QStringLiteral(", 注册人数:") + GRegNum;
  totalUsers->setText(TotalUsersText());
}

void TMainWindow::ShowOnlineCount(int Icount) {
  OnlineCount = Icount;
  ui::SetLiveText(totalUsers, TotalUsersText());
}

// A negative count means not known yet and is left out, while 0 is shown. With counters 12, 340
// and 56 and a count of 7 the text is "今日信息数12, 历史信息数340, 注册人数:56, 在线人数:7".
QString TMainWindow::TotalUsersText() const {
  if (OnlineCount < 0) return totalUsersCaption;
  return totalUsersCaption + QStringLiteral(", 在线人数:") + QString::number(OnlineCount);
}

}  // namespace vtl
