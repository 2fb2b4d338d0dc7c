/*
 * Drives the chat window with its friends pages, recent contacts, tray icon and the chat windows
 * opened from it. Signals of FSession set the work going: a message for an open chat is shown by
 * ShowTimerTimer, while a pending one makes MsgTimerTimer alert the member and waits in
 * FSession.Pending until TrayDblClick takes it out through ShowFirstMessages. UpdateLoginState
 * starts or stops the session according to GChatSvrConned, after log-in and after a load of the
 * friends list. ChatForms records the chat windows, hidden ones included, until FreeTimerTimer or
 * RemoveChatWindow deletes them.
 */
#include "messaging/FriendsWindow.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTime>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "local/DataModule.h"
#include "messaging/ChatText.h"
#include "messaging/ChatWindow.h"
#include "messaging/FileManagerWindow.h"
#include "messaging/MessagingHooks.h"
#include "platform/core/BackgroundWorker.h"
#include "platform/core/Dialogs.h"
#include "platform/core/LogCaught.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/DataSetTableModel.h"
#include "platform/ui/DebugConsole.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MainHost.h"
#include "platform/ui/ProcessDelay.h"
#include "platform/ui/TrayIcon.h"
#include "remote/ChatClient.h"
#include "remote/ChatRecord.h"
#include "session/SessionState.h"

namespace vtl {

TFriendsWindow *GFriendsWindow = nullptr;

namespace {

// The file manager is made here if start-up has not done so, so both ways of opening it work
// without a check of their own.
void ShowFileManager() {
  if (!GFileManagerWindow) GFileManagerWindow = new TFileManagerWindow;
  GFileManagerWindow->show();
  GFileManagerWindow->raise();
}

constexpr int kWidth = 246;
constexpr int kHeight = 558;
// Messages for open chat windows are shown for at most this long before the
// event loop runs again.
constexpr int kShowBudgetMs = 15;

const QString &Online() {
  static const QString s = QStringLiteral("在线");
  return s;
}
const QString &Offline() {
  static const QString s = QStringLiteral("离线");
  return s;
}

QRect Desktop() {
  // Without a primary screen a size of 1024 by 768 is assumed, so the placement sums still have
  // numbers to work with.
  QScreen *s = QGuiApplication::primaryScreen();
  return s ? s->geometry() : QRect(0, 0, 1024, 768);
}

// ImageList1: the still icon and the blank half of the blink.
QIcon TrayImage(int Iindex) {
  QPixmap pm(32, 32);
  pm.fill(Qt::transparent);
  // An index other than 0 leaves the picture fully transparent; that is the blank phase of the
  // blinking tray icon.
  if (Iindex == 0) {
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(62, 129, 78));
    p.setPen(Qt::NoPen);
    p.drawEllipse(2, 2, 28, 28);
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(18);
    p.setFont(f);
    p.drawText(pm.rect(), Qt::AlignCenter, QStringLiteral("V"));
  }
  return QIcon(pm);
}

// The recent contacts: the 在线 column shows the online or offline picture,
// and a screen reader hears it as text.
class TRecentModel : public ui::TDataSetTableModel {
 public:
  using ui::TDataSetTableModel::TDataSetTableModel;

  QVariant data(const QModelIndex &Iindex, int Irole) const override {
    if (Iindex.column() != kOnlineColumn) return ui::TDataSetTableModel::data(Iindex, Irole);
    // The cell holds a number, 1 for online. It is read through the base class, as this override
    // answers the display role with an empty text to keep the number out of the grid.
    const bool online = ui::TDataSetTableModel::data(Iindex, Qt::DisplayRole).toInt() == 1;
    switch (Irole) {
      case Qt::DisplayRole:
        return QString();
      case Qt::DecorationRole:
        return PresencePicture(online);
      case Qt::AccessibleTextRole:
      case Qt::ToolTipRole:
        return online ? Online() : Offline();
      default:
        return ui::TDataSetTableModel::data(Iindex, Irole);
    }
  }

  // Has to match the place of "imIndex" in the SetColumns call of BuildControls, counted from 0.
  static constexpr int kOnlineColumn = 1;
};

// Runs Iaction with the receive loop's re-entry guard set.
class TBusy {
 public:
  // The flag is cleared on every way out of the scope, exceptions included. It does not count
  // nesting: an inner guard would clear the flag of an outer one, so callers test the flag before
  // they make a guard.
  explicit TBusy(bool &Iflag) : FFlag(Iflag) { FFlag = true; }
  ~TBusy() { FFlag = false; }

 private:
  bool &FFlag;
};

}  // namespace

TFriendsWindow *CreateFriendsWindow() {
  // The pointer is set once the constructor has returned, so code called from the constructor
  // still finds GFriendsWindow null.
  if (!GFriendsWindow) GFriendsWindow = new TFriendsWindow;
  return GFriendsWindow;
}

TFriendsWindow::TFriendsWindow(QWidget *Iparent) : TBaseWindow(Iparent) {
  setObjectName(QStringLiteral("FrmFriends"));
  NameResultSet(FFound, "CDS_FriendsUserList", &FFoundSource, "DS_FriendsUserList");
  NameResultSet(FPictureRow, "CDS_UserPic");
  setWindowTitle(QStringLiteral("在线聊天"));
  setAccessibleName(QStringLiteral("在线聊天"));
  resize(kWidth, kHeight);
  // The steps build on each other: BuildGroupsMenu needs the bottom bar made by BuildControls, and
  // readFriends comes last, when the reader and the connection to FriendsListLoaded are in place.
  BuildControls();
  BuildTray();
  ConnectTimers();
  WireSession();
  connect(this, &TFriendsWindow::FriendsListLoaded, this, &TFriendsWindow::UpdateLoginState);
  connect(this, &TFriendsWindow::ChatAsked, this,
          [this](const QString &Iid, const QString &Iname) { OpenChatWith(Iid, Iname); });
  WireFriendsReader();
  WireSearchReader();
  BuildGroupsMenu(FBottomBar);
  s_WithSound = true;
  try {
    ReopenLastChat();
  } catch (...) {
    // Recent contacts that cannot be read are logged and left out; the window is still built and
    // the friends list still read.
    LogCaught("friends window: recent contacts");
  }
  readFriends();
}

TFriendsWindow::~TFriendsWindow() {
  // The friends-list read ends before the set it fills goes.
  delete FReceiveWorker;
  FReceiveWorker = nullptr;
  delete FPages;
  FPages = nullptr;
  // The chat windows are children of this window. Deleting them here, while the members still
  // exist, also takes them off the child list, so the base destructor does not delete them a
  // second time.
  for (TChatWindowRecord &r : ChatForms) delete r.ChatForm;
  ChatForms.clear();
  ChatFormCount = 0;
  if (GFriendsWindow == this) GFriendsWindow = nullptr;
}

void TFriendsWindow::BuildControls() {
  auto *root = new QVBoxLayout(ClientArea());
  root->setContentsMargins(4, 4, 4, 4);
  root->setSpacing(4);

  auto *me = new QHBoxLayout;
  FPicture = new QLabel(ClientArea());
  FPicture->setObjectName(QStringLiteral("Image1"));
  FPicture->setFixedSize(48, 48);
  FPicture->setPixmap(TrayImage(0).pixmap(48, 48));
  FPicture->setToolTip(QStringLiteral("点击右键可以修改或删除头像"));
  FPicture->setAccessibleName(QStringLiteral("我的头像"));
  LabMeName = new QLabel(QStringLiteral("未登录"), ClientArea());
  LabMeName->setObjectName(QStringLiteral("LabMeName"));
  ui::SetLiveLabel(LabMeName, QStringLiteral("我的名称:"));
  labOnline = new QLabel(Offline(), ClientArea());
  labOnline->setObjectName(QStringLiteral("labOnline"));
  ui::SetLiveLabel(labOnline, QStringLiteral("聊天连接:"));
  auto *names = new QVBoxLayout;
  names->addWidget(LabMeName);
  names->addWidget(labOnline);
  BuildPictureMenu();
  me->addWidget(FPicture);
  me->addLayout(names, 1);
  root->addLayout(me);

  FPagingBar = new QWidget(ClientArea());
  FPagingBar->setObjectName(QStringLiteral("RzPanel7"));
  FPagingBar->setAccessibleName(QStringLiteral("好友分页"));
  // The paging bar and the bottom bar stay disabled until UpdateLoginState finds the chat server
  // connected.
  FPagingBar->setEnabled(false);
  auto *tabs = new QHBoxLayout(FPagingBar);
  tabs->setContentsMargins(0, 0, 0, 0);
  // Takes the member pointer by reference and fills it. The buttons share one parent, so
  // auto-exclusive keeps a single one of them checked.
  auto tabButton = [&](QToolButton *&Ib, const char *Iname, const QString &Itext) {
    Ib = new QToolButton(FPagingBar);
    Ib->setObjectName(QString::fromLatin1(Iname));
    Ib->setText(Itext);
    Ib->setAccessibleName(Itext);
    Ib->setCheckable(true);
    Ib->setAutoExclusive(true);
    tabs->addWidget(Ib);
  };
  tabButton(butFriends, "butFriends", QStringLiteral("我的好友"));
  tabButton(butLianXiRen, "butLianXiRen", QStringLiteral("最新联系人"));
  tabButton(butFind, "butFind", QStringLiteral("加好友"));
  butFriends->setChecked(true);
  root->addWidget(FPagingBar);

  pgQQ = new QTabWidget(ClientArea());
  pgQQ->setObjectName(QStringLiteral("pgQQ"));
  pgQQ->setAccessibleName(QStringLiteral("好友分页"));
  // The tab bar is hidden because the three tool buttons take its place; the pages must be added
  // in the order of the buttons, as both are matched by index.
  pgQQ->tabBar()->hide();
  auto *tabFriends = new QWidget;
  tabFriends->setObjectName(QStringLiteral("tabFriends"));
  tabFriends->setAccessibleName(QStringLiteral("我的好友"));
  BuildFriendsTab(tabFriends);
  pgQQ->addTab(tabFriends, QStringLiteral("我的好友"));

  // 最新联系人, with the hidden diagnostic list and memo behind the grid.
  auto *tabLast = new QWidget;
  tabLast->setObjectName(QStringLiteral("tabLastChat"));
  auto *tl = new QVBoxLayout(tabLast);
  tl->setContentsMargins(0, 0, 0, 0);
  auto *stack = new QStackedWidget(tabLast);
  stack->setObjectName(QStringLiteral("stackLastChat"));
  FRecentGrid = new QTableView(stack);
  FRecentGrid->setObjectName(QStringLiteral("cxGridLastChat"));
  FRecentGrid->setAccessibleName(QStringLiteral("最新联系人"));
  FRecentGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  FRecentGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FRecentGrid->verticalHeader()->hide();
  FRecentGrid->horizontalHeader()->setStretchLastSection(true);
  FLastChatModel = new TRecentModel(this);
  FLastChatModel->SetReadOnly(true);
  FLastChatModel->SetColumns({ui::TGridColumn(QStringLiteral("FriendsUserName"), QStringLiteral("联系人")),
                              ui::TGridColumn(QStringLiteral("imIndex"), QStringLiteral("在线")),
                              ui::TGridColumn(QStringLiteral("Chattime"), QStringLiteral("时间"))});
  if (GDataModule) FLastChatModel->SetDataSource(&GDataModule->DS_LastChat);
  FRecentGrid->setModel(FLastChatModel);
  // Must follow setModel, which creates the selection model handed over here.
  FLastChatModel->SetSelectionModel(FRecentGrid->selectionModel());
  ui::ConnectGuarded(FRecentGrid, &QTableView::doubleClicked, this, [this](const QModelIndex &Iindex) {
    if (!GDataModule || !Iindex.isValid()) return;
    TLocalQuery &q = GDataModule->Q_LastChat;
    // Records count from 1 and grid rows from 0, so a double-click on row 0 selects record 1.
    q.SetRecNo(Iindex.row() + 1);
    OpenChatWith(q.FieldByName(QStringLiteral("FriendsUserId"))->AsString(),
                 q.FieldByName(QStringLiteral("FriendsUserName"))->AsString());
  });
  auto *diag = new QWidget(stack);
  auto *dl = new QVBoxLayout(diag);
  dl->setContentsMargins(0, 0, 0, 0);
  FOnlineIds = new QListWidget(diag);
  FOnlineIds->setObjectName(QStringLiteral("ListBox1"));
  FOnlineIds->setAccessibleName(QStringLiteral("在线好友编号"));
  mmo_show = new QPlainTextEdit(diag);
  mmo_show->setObjectName(QStringLiteral("mmo_show"));
  mmo_show->setAccessibleName(QStringLiteral("聊天日志"));
  mmo_show->setReadOnly(true);
  // Beyond 5000 lines the text box drops its oldest ones, so a long session does not let the log
  // grow without end.
  mmo_show->setMaximumBlockCount(5000);
  dl->addWidget(FOnlineIds);
  dl->addWidget(mmo_show, 1);
  // The grid is page 0 of the stack and the diagnostic page is 1; eventFilter brings up the latter
  // by that number.
  stack->addWidget(FRecentGrid);
  stack->addWidget(diag);
  tl->addWidget(stack);
  pgQQ->addTab(tabLast, QStringLiteral("最新联系人"));

  auto *tabFind = new QWidget;
  tabFind->setObjectName(QStringLiteral("tabFind"));
  tabFind->setAccessibleName(QStringLiteral("加好友"));
  BuildFindTab(tabFind);
  pgQQ->addTab(tabFind, QStringLiteral("加好友"));
  root->addWidget(pgQQ, 1);

  connect(butFriends, &QToolButton::clicked, this, [this] { pgQQ->setCurrentIndex(0); });
  connect(butLianXiRen, &QToolButton::clicked, this, [this] { pgQQ->setCurrentIndex(1); });
  connect(butFind, &QToolButton::clicked, this, [this] { pgQQ->setCurrentIndex(2); });
  // Connected after the three pages were added, so the jump from no page to the first one does not
  // run this handler. It also keeps the buttons right when code changes the page: setChecked does
  // not emit clicked, so the two do not call each other in a circle.
  ui::ConnectGuarded(pgQQ, &QTabWidget::currentChanged, this, [this](int Iindex) {
    QToolButton *b[] = {butFriends, butLianXiRen, butFind};
    if (Iindex >= 0 && Iindex < 3) b[Iindex]->setChecked(true);
    // The recent contacts are read anew each time their page comes up, before TabChanged runs.
    if (Iindex == 1) ReopenLastChat();
    TabChanged(Iindex);
  });

  FBottomBar = new QWidget(ClientArea());
  FBottomBar->setObjectName(QStringLiteral("RzPanel2"));
  FBottomBar->setAccessibleName(QStringLiteral("底部按钮"));
  FBottomBar->setEnabled(false);
  FBottomBar->installEventFilter(this);
  auto *bottom = new QHBoxLayout(FBottomBar);
  bottom->setContentsMargins(0, 0, 0, 0);
  FHide = new QPushButton(QStringLiteral("隐藏"), FBottomBar);
  FHide->setObjectName(QStringLiteral("RzBitBtn3"));
  FHide->setAccessibleName(QStringLiteral("隐藏聊天窗口"));
  auto *butFileMM = new QPushButton(QStringLiteral("文件"), FBottomBar);
  butFileMM->setObjectName(QStringLiteral("butFileMM"));
  butFileMM->setAccessibleName(QStringLiteral("文件管理"));
  ui::ConnectGuarded(butFileMM, &QPushButton::clicked, this, [](auto &&...) { ShowFileManager(); });
  bottom->addWidget(butFileMM);
  // Where the desktop has no notification area, waiting messages are
  // opened from here instead of by a double-click on the tray icon.
  butNewMsg = new QPushButton(QStringLiteral("新消息"), ClientArea());
  butNewMsg->setObjectName(QStringLiteral("butNewMsg"));
  butNewMsg->setAccessibleName(QStringLiteral("查看新消息"));
  butNewMsg->setStyleSheet(QStringLiteral("color: #c00000; font-weight: bold"));
  butNewMsg->hide();
  ui::ConnectGuarded(butNewMsg, &QPushButton::clicked, this, [this](auto &&...) { TrayDblClick(); });
  bottom->addStretch(1);
  bottom->addWidget(FHide);
  root->addWidget(butNewMsg);  // a row of its own: the bottom row has no room left
  root->addWidget(FBottomBar);
  ui::ConnectGuarded(FHide, &QPushButton::clicked, this, [this](auto &&...) {
    // The menu entry names the next action, so its text changes together with the window's state.
    // The entry itself is made later, in BuildTray; it is looked up at the click.
    FShowHideMain->setText(QStringLiteral("&S.显示主窗体"));
    HideMainForm();
  });
}

void TFriendsWindow::BuildTray() {
  TrayIcon = new ui::TTrayIcon(this);
  TrayIcon->setObjectName(QStringLiteral("TrayIcon"));
  TrayIcon->SetIcon(TrayImage(0));
  TrayIcon->SetHint(QStringLiteral("Vantrel即时通"));
  FTrayMenu = new QMenu(this);
  FTrayMenu->setObjectName(QStringLiteral("PopupMenu2"));
  FTrayMenu->setAccessibleName(QStringLiteral("即时聊天菜单"));
  FShowHideMain = FTrayMenu->addAction(QStringLiteral("&H.隐藏聊天窗口"));
  FShowHideMain->setObjectName(QStringLiteral("MenuItem1"));
  // The file manager: from this menu and the 文件 button, its only ways in.
  QAction *fileMM = FTrayMenu->addAction(QStringLiteral("&F.文件管理"));
  fileMM->setObjectName(QStringLiteral("MenuFileMM"));
  ui::ConnectGuarded(fileMM, &QAction::triggered, this, [](auto &&...) { ShowFileManager(); });
  FTrayMenu->addSeparator();
  FQuitChat = FTrayMenu->addAction(QStringLiteral("&X.退出即时聊天"));
  FQuitChat->setObjectName(QStringLiteral("X1"));
  TrayIcon->SetMenu(FTrayMenu);
  TrayIcon->Show();
  ui::ConnectGuarded(FShowHideMain, &QAction::triggered, this, [this](auto &&...) { ShowHideMainClick(); });
  // While the program is running, close() ends in closeEvent, which hides the window and leaves
  // the session alone.
  ui::ConnectGuarded(FQuitChat, &QAction::triggered, this, [this](auto &&...) { close(); });
  ui::ConnectGuarded(TrayIcon, &ui::TTrayIcon::RestoreRequested, this, [this](auto &&...) { TrayDblClick(); });
  FTrayAnim = new QTimer(this);
  FTrayAnim->setInterval(300);
  connect(FTrayAnim, &QTimer::timeout, this, [this] {
    // The picture changes every 300 ms, so one full blink takes 600 ms.
    FIconIndex = FIconIndex == 0 ? 1 : 0;
    TrayIcon->SetIcon(TrayImage(FIconIndex));
  });
}

void TFriendsWindow::ConnectTimers() {
  // Makes one timer and stores it in the member passed by reference. The action is copied into the
  // connection, since the lambda given by the caller is gone once make returns.
  auto make = [this](QTimer *&It, const char *Iname, int Ims, bool IsingleShot, auto Ifn) {
    It = new QTimer(this);
    It->setObjectName(QString::fromLatin1(Iname));
    It->setInterval(Ims);
    It->setSingleShot(IsingleShot);
    ui::ConnectGuarded(It, &QTimer::timeout, this, [Ifn](auto &&...) { Ifn(); });
  };
  make(tmr_getlst, "tmr_getlst", 300, true, [this] { tmr_getlstTimer(); });
  make(MsgTimer, "MsgTimer", 100, true, [this] { MsgTimerTimer(); });
  // A message for an open chat window is shown on the next turn of the
  // event loop: the open window is where a member waits for an answer.
  make(ShowTimer, "ShowTimer", 0, true, [this] { ShowTimerTimer(false); });
  make(FreeTimer, "FreeTimer", 100, true, [this] { FreeTimerTimer(); });
  // This one repeats, unlike the others: after the window has slid away, the pointer may come to
  // its edge at any time.
  make(MoveTimer, "MoveTimer", 500, false, [this] { MoveTimerTimer(); });
}

// ---- the session ----------------------------------------------------------

void TFriendsWindow::WireSession() {
  client::TChatSession *s = &FSession;
  // The session has no knowledge of windows; it asks through this callback whether a chat with
  // that id is in ChatForms. A chat window that is hidden but not yet freed counts as open.
  s->IsChatOpen = [this](const QString &Iid) { return GetChatForm(Iid) != nullptr; };
  s->EncodeBody = ChatBodyFromText;
  // This window is the context of each connection made here, so the connections end with it.
  auto on = [this, s](auto Isignal, auto Ifn) { connect(s, Isignal, this, Ifn); };
  on(&client::TChatSession::LinkChanged, [this](bool Iup) { SetOnline(Iup); });
  on(&client::TChatSession::LinkBack, [this] { tmr_getlst->start(); });
  on(&client::TChatSession::Notice, [this](const QString &Itext) { AddShow(Itext); });
  on(&client::TChatSession::DebugNote, [](const QString &Itext) { ui::DebugWrite(Itext); });
  on(&client::TChatSession::OnlineListChanged, [this](const QStringList &Iids) { ShowOnlineList(Iids); });
  on(&client::TChatSession::PresenceChanged, [this] { FFriendsTree->viewport()->update(); });
  on(&client::TChatSession::RecentChanged, [this] { ReopenLastChat(); });
  on(&client::TChatSession::LoggedInElsewhere, [this] { ShowElsewhereLogin(); });
  on(&client::TChatSession::NotKept,
     [this](const QString &Iid, const QString &Ireason) { HandleNotKept(Iid, Ireason); });
  on(&client::TChatSession::FileAnswer, [](const chatwire::TChatRecord &Irecord) {
    // With no file manager made yet, the answer is dropped.
    if (GFileManagerWindow) GFileManagerWindow->RfFileAnswer(Irecord);
  });
  on(&client::TChatSession::OnlineCount, [](int Icount) {
    if (MainHost() && MainHost()->Hooks.ShowOnlineCount) MainHost()->Hooks.ShowOnlineCount(Icount);
  });
  // The log-out asks the member what to do; it runs after this read.
  on(&client::TChatSession::LogoutOrdered, [this] {
    QTimer::singleShot(0, this, [] {
      ui::Guard([] {
        if (MainHost() && MainHost()->Hooks.ChatLogout) MainHost()->Hooks.ChatLogout();
      });
    });
  });
  // Enabling a running timer does not put its time back.
  on(&client::TChatSession::MessagePending, [this] {
    // The first message of a burst sets the time: messages at 0, 40 and 80 ms give one alert at
    // about 100 ms. Starting the timer again for each of them would push the alert back every
    // time.
    if (!MsgTimer->isActive()) MsgTimer->start();
  });
  on(&client::TChatSession::MessageForOpenChat, [this] {
    if (!ShowTimer->isActive()) ShowTimer->start();
  });
  // Shows the waiting messages at once instead of on the next turn of the event loop, and has each
  // one painted before going on.
  on(&client::TChatSession::ShowNow, [this] { ShowTimerTimer(true); });
}

// ---- receive loop ---------------------------------------------------------

void TFriendsWindow::SetOnline(bool Ion) {
  const QString name = Ion ? GUserName : QStringLiteral("未登录");
  // Both labels are written only when their text differs, so a repeated report of the same link
  // state does not touch these live labels.
  if (LabMeName->text() != name) ui::SetLiveText(LabMeName, name);
  const QString &state = Ion ? Online() : Offline();
  if (labOnline->text() != state) ui::SetLiveText(labOnline, state);
}

void TFriendsWindow::ShowOnlineList(const QStringList &Iids) {
  FOnlineIds->clear();
  FOnlineIds->addItems(Iids);
  if (FOnlineIds->count() > 0) FOnlineIds->setCurrentRow(0);
  FFriendsTree->viewport()->update();
}

void TFriendsWindow::ShowElsewhereLogin() {
  const QString title = QStringLiteral("Vantrel温馨提示");
  const QString text = QStringLiteral("您的账户已经在其他地方登录，请重新登录！");
  // The main window's balloon is preferred; the tray icon's own balloon serves when there is no
  // main window or it has set no hook.
  if (MainHost() && MainHost()->Hooks.MainBalloon)
    MainHost()->Hooks.MainBalloon(title, text);
  else
    TrayIcon->ShowBalloon(title, text, ui::TBalloonIcon::Info, 10000);
}

void TFriendsWindow::HandleNotKept(const QString &IrecipientId, const QString &Ireason) {
  TNotKept answer{IrecipientId, Ireason};
  TChatWindow *form = GetChatForm(IrecipientId);
  // The chat may have been closed since the message was sent, so it is opened again for the
  // notice. OpenChatWith returns null for an empty id or the user's own, and the notice is then
  // left out.
  if (!form) form = OpenChatWith(IrecipientId, FriendName(IrecipientId, IrecipientId));
  if (!form) return;
  AppendToChat(form, QStringLiteral("系统提示 ") + ChatNow(), NotKeptLine(answer));
}

// ---- storing and showing ----------------------------------------------------

void TFriendsWindow::MarkShown(int ITopicId, const QString &IotherId, const QString &Iname) {
  // The session records the row as shown and its answer decides whether to go on. The recent
  // contacts are reread only if their page is current or this window is visible; an error there is
  // logged and does not undo the mark.
  if (!FSession.MarkShown(ITopicId, IotherId, Iname)) return;
  if (pgQQ->currentIndex() != 1 && !isVisible()) return;
  try {
    ReopenLastChat();
  } catch (...) {
    LogCaught("friends window: recent contacts");
  }
}

void TFriendsWindow::AppendToChat(TChatWindow *Iform, const QString &Iheading, const QString &Itext) {
  Iform->AddLines(Iheading, Itext);
  emit MessageShown(Iform->targetuserid, Itext);
}

// Takes one entry from the pending queue and shows it. False means a friend request or an
// acceptance was handed to a hook, which ends the loop in TrayDblClick; any entries left stay
// queued.
bool TFriendsWindow::ShowFirstMessages() {
  int id = -1, type = 0;
  QString from, sender;
  FSession.Pending.Pop(id, type, from, sender);
  bool goOn = true;
  std::optional<TChatLogRow> row;
  // The id starts at -1 for no entry, and an entry of a type other than 1 is taken out without
  // being loaded.
  if (id != -1 && type == 1) row = FSession.LoadRow(id);
  // An entry queued twice (two loads before it was shown) is shown once.
  if (row && (row->IsRead == kChatUnread || id < -1)) {
    GFormCaption = QStringLiteral("与[") + row->SenderName + QStringLiteral("]对话");
    QString text = ChatTextFromBody(row->TopicBody);
    const bool request = text.contains(QStringLiteral("addfriends"));
    // "friendsnotok" does not contain "friendsok", since "not" stands between, so a refusal falls
    // through to the ordinary display below.
    const bool accepted = !request && text.contains(QStringLiteral("friendsok"));
    if (request || accepted) {
      MarkShown(id, from, row->SenderName);
      // Cuts the marker, 10 characters for "addfriends" and 9 for "friendsok": "A:hiaddfriends"
      // becomes "A:hi". The cut is made at the end, so it relies on the marker being the last
      // thing in the text.
      text.chop(request ? 10 : 9);
      GFormCaption = request ? QStringLiteral("收到加为好友信息请求") : text;
      // This branch returns early and does not reach the same test at the end, so the blinking is
      // stopped here, before the hook runs.
      if (FSession.Pending.Empty) StopTrayAnimation();
      auto &hook = request ? MessagingHooks().ReceivedFriendRequest : MessagingHooks().FriendRequestAccepted;
      if (hook)
        hook(from, text);
      else
        AddShow(QStringLiteral("好友请求窗口不可用：") + from);
      return false;
    }
    // Cuts the 12 characters of the refusal's marker; the rest is shown as a normal chat line.
    if (text.contains(QStringLiteral("friendsnotok"))) text.chop(12);
    const QString name = row->SenderName.isEmpty() ? QStringLiteral("陌生人") : row->SenderName;
    TChatWindow *form = GetChatForm(from);
    if (!form) form = OpenChatWith(from, name);
    if (form) {
      if (form->isMinimized()) form->showNormal();
      GFormCaption = QStringLiteral("与[") + form->ToUserName->text() + QStringLiteral("]对话");
      form->PanToUserName->setText(QStringLiteral("   ") + name);
      AppendToChat(form, name.trimmed() + u' ' + row->TopicDateTime, text);
      form->InputEdit->setFocus();
      // Marked only once the text is in a window. If none could be opened, the row stays unread.
      MarkShown(id, from, name);
    }
  }
  if (FSession.Pending.Empty) StopTrayAnimation();
  return goOn;
}

// Empties FSession.Shown into the open chat windows. Ipaint asks for each text to be painted at
// once, as ShowNow does; from the timer the painting is left to the event loop.
void TFriendsWindow::ShowTimerTimer(bool Ipaint) {
  ShowTimer->stop();
  QElapsedTimer t;
  t.start();
  while (!FSession.Shown.Empty) {
    // The time is tested before an entry is taken out, so stopping here loses none: those left are
    // still queued when the timer fires again.
    if (t.elapsed() >= kShowBudgetMs) {
      ShowTimer->start();  // the rest on the next turn of the event loop
      return;
    }
    int id = -1, type = 0;
    QString from, sender;
    FSession.Shown.Pop(id, type, from, sender);
    TChatWindow *form = type == 1 ? GetChatForm(from) : nullptr;
    // An entry whose chat window has gone in the meantime, or whose type is not 1, leaves this
    // queue without being shown here.
    if (!form) continue;
    std::optional<TChatLogRow> row = FSession.LoadRow(id);
    if (!row) continue;
    const QString name = row->SenderName.trimmed().isEmpty() ? QStringLiteral("陌生人") : row->SenderName.trimmed();
    form->targetuserid = from;
    if (form->ToUserId->text() != from) form->ToUserId->setText(from);
    AppendToChat(form, name + u' ' + row->TopicDateTime, ChatTextFromBody(row->TopicBody));
    if (!form->isActiveWindow()) form->raise();
    if (Ipaint) form->ShowEdit->viewport()->repaint();
    // An unread row is marked and may refresh the recent contacts; one that is already marked
    // otherwise is just dropped from the session's keeping by Forget.
    if (row->IsRead == kChatUnread)
      MarkShown(id, from, name);
    else
      FSession.Forget(id);
  }
}

void TFriendsWindow::MsgTimerTimer() {
  MsgTimer->stop();
  StartTrayAnimation();
  if (s_WithSound) {
    // OnSound, when set, takes the place of the built-in sound; s_WithSound silences both.
    if (OnSound)
      OnSound();
    else
      MsgSound.Play();
  }
  const QString text = QStringLiteral("您收到了新的消息！");
  TrayIcon->ShowBalloon(QStringLiteral("消息通知"), text, ui::TBalloonIcon::Info, 10000);
  // A screen reader hears the balloon as an alert of this window.
  setAccessibleDescription(text);
  QAccessibleEvent ev(this, QAccessible::Alert);
  QAccessible::updateAccessibility(&ev);
}

void TFriendsWindow::StartTrayAnimation() {
  if (!FTrayAnim->isActive()) FTrayAnim->start();
  if (butNewMsg && !TrayIcon->Available()) butNewMsg->show();
}

void TFriendsWindow::StopTrayAnimation() {
  FTrayAnim->stop();
  if (butNewMsg) butNewMsg->hide();
  // Back to the still icon: a blink stopped in its blank phase would otherwise leave an empty
  // place in the tray.
  FIconIndex = 0;
  TrayIcon->SetIcon(TrayImage(0));
}

bool TFriendsWindow::TrayAnimating() const { return FTrayAnim->isActive(); }

void TFriendsWindow::UpdateLoginState() {
  // Runs after log-in and again whenever the friends list has loaded. Without a connection it
  // stops the list request and the session, leaving the bars as they are.
  if (!GChatSvrConned) {
    tmr_getlst->stop();
    FSession.Stop();
    return;
  }
  ui::SetLiveText(labOnline, Online());
  // start() on a running timer begins its interval anew. A list that loads during the two-second
  // wait of tmr_getlstTimer therefore has that wait counted again from here.
  tmr_getlst->start();
  ui::SetLiveText(LabMeName, GUserName);
  FBottomBar->setEnabled(true);
  FPagingBar->setEnabled(true);
  FSession.Start();
}

void TFriendsWindow::StartChatSession() {
  FSession.MarkLinkUp();  // the log-in asks for the online list itself below
  ShowOwnPicture(MessagingHooks().OwnPicture ? MessagingHooks().OwnPicture() : QImage());
  UpdateLoginState();
}

void TFriendsWindow::tmr_getlstTimer() {
  tmr_getlst->stop();
  remote::TChatClient *c = remote::GChatClient.get();
  if (!c) return;
  // An empty list is read first; the request follows two seconds later on
  // this timer, the window staying usable meanwhile.
  const bool empty = !GDataModule || !GDataModule->CDS_Friends.Active() || GDataModule->CDS_Friends.IsEmpty();
  // FGetlstWaited allows a single wait: if the list is still empty on the second call, the request
  // goes out all the same, so a user without friends does not keep rereading the list.
  if (empty && !FGetlstWaited) {
    FGetlstWaited = true;
    readFriends();
    tmr_getlst->setInterval(2000);
    tmr_getlst->start();
    return;
  }
  FGetlstWaited = false;
  // The interval was raised to 2000 ms for the wait and has to be put back for the next request.
  tmr_getlst->setInterval(300);
  QString list;
  if (GDataModule && GDataModule->CDS_Friends.Active()) {
    const TDataSet &f = GDataModule->CDS_Friends;
    const int idCol = f.FieldIndex(QStringLiteral("FriendsUserId"));
    for (int r = 0; idCol >= 0 && r < f.RecordCount(); ++r) {
      const QString id = f.CellValue(r, idCol).toString().trimmed();
      // Each id gets a comma in front, the first one too: members 12 and 57 give ",12,57". Group
      // rows have no member id and are skipped.
      if (!id.isEmpty()) list += u',' + id;
    }
  }
  c->Getonlineuser(list, GGetMsg);
  // The value goes out with one request only; later ones send 0 until it is set again.
  GGetMsg = 0;
}

// ---- friends ----------------------------------------------------------------

// ---- chat windows -----------------------------------------------------------

TChatWindow *TFriendsWindow::GetChatForm(const QString &ITargetUserId) const {
  // The ids are compared as they are, without trimming; OpenChatWith trims an id before it is
  // searched for or recorded, and other callers have to pass it in the same form.
  for (const TChatWindowRecord &r : ChatForms)
    if (r.TargetUserId == ITargetUserId) return r.ChatForm;
  return nullptr;
}

void TFriendsWindow::AddChatWindow(TChatWindow *IChatWindow, const QString &ITargetUserId) {
  ChatForms.push_back({ITargetUserId, IChatWindow});
  ChatFormCount = int(ChatForms.size());
}

void TFriendsWindow::RemoveChatWindow(const QString &ITargetUserId) {
  for (auto it = ChatForms.begin(); it != ChatForms.end(); ++it) {
    if (it->TargetUserId != ITargetUserId) continue;
    TChatWindow *form = it->ChatForm;
    // The record goes before the window is deleted, so ChatForms and its count at no moment name a
    // window already destroyed. The iterator is invalid after the erase, hence the return.
    ChatForms.erase(it);
    ChatFormCount = int(ChatForms.size());
    delete form;
    return;
  }
}

void TFriendsWindow::FreeTimerTimer() {
  FreeTimer->stop();
  size_t i = 0;
  while (i < ChatForms.size()) {
    // A minimised window still counts as visible in Qt and is kept; closed or hidden ones are
    // freed.
    if (ChatForms[i].ChatForm->isVisible()) {
      ++i;
      continue;
    }
    TChatWindow *form = ChatForms[i].ChatForm;
    // The index is not advanced after an erase, as the next record moves into this place: with
    // three windows and the second hidden, index 1 then names the former third.
    ChatForms.erase(ChatForms.begin() + qsizetype(i));
    ChatFormCount = int(ChatForms.size());
    delete form;
  }
}

QPoint TFriendsWindow::ChatWindowPlace(const QSize &Isize) const {
  const QRect d = Desktop();
  // Centres the window and shifts it 20 to the right and 30 down for each one recorded. For a 600
  // by 400 window on a 1920 by 1080 screen the first goes to (660, 340) and, with two recorded,
  // the third to (700, 400).
  return {(d.width() - Isize.width()) / 2 + ChatFormCount * 20, (d.height() - Isize.height()) / 2 + ChatFormCount * 30};
}

// Returns the one window of this member, made on demand, or null for an empty id and for the
// user's own. Callers have to test the result.
TChatWindow *TFriendsWindow::OpenChatWith(const QString &IuserId, const QString &IuserName) {
  const QString id = IuserId.trimmed();
  if (id.isEmpty()) return nullptr;
  if (id == OwnId()) {
    ErrorBox(QStringLiteral("不能给自已发信息！"), QStringLiteral("聊天"));
    return nullptr;
  }
  TChatWindow *form = GetChatForm(id);
  if (!form) {
    form = new TChatWindow(this);
    // The place is worked out before AddChatWindow raises the count, so the first window stands
    // exactly in the centre.
    form->SetPlacement(ChatWindowPlace(form->size()));
    form->SetTarget(id, IuserName);
    GFormCaption = QStringLiteral("与[") + IuserName + QStringLiteral("]对话");
    form->setWindowTitle(GFormCaption);
    AddChatWindow(form, id);
    form->ShowEdit->setReadOnly(true);
  }
  if (form->isMinimized()) form->showNormal();
  form->show();
  form->raise();
  return form;
}

// ---- window -----------------------------------------------------------------

void TFriendsWindow::FormShow() {
  GFormCaption = QStringLiteral("在线聊天");
  TBaseWindow::FormShow();
  pgQQ->setCurrentIndex(0);
  TabChanged(0);
  // While a slide is running it owns the position; placing the window here would disturb it.
  if (FSliding) return;
  const QRect d = Desktop();
  move(d.width() - width() - 10, (d.height() - height()) / 2);
}

void TFriendsWindow::closeEvent(QCloseEvent *Ievent) {
  // Only when the whole program is closing is the close accepted. The session and the message
  // timers are stopped first, and FreeTimer is started to delete the chat windows that are no
  // longer visible.
  if (GAppClosing) {
    FSession.Stop();
    ShowTimer->stop();
    MsgTimer->stop();
    FreeTimer->start();
    Ievent->accept();
    return;
  }
  Ievent->ignore();
  if (isVisible()) hide();
}

void TFriendsWindow::moveEvent(QMoveEvent *Ievent) {
  TBaseWindow::moveEvent(Ievent);
  if (GFileManagerWindow && GFileManagerWindow->isVisible()) {
    // A visible file manager follows this window, one pixel beyond its right edge.
    GFileManagerWindow->move(x() + width() + 1, y());
    GFileManagerWindow->show();
  }
}

bool TFriendsWindow::eventFilter(QObject *Iwatched, QEvent *Ievent) {
  // A double-click on the bottom bar brings up the diagnostic page with the chat log; returning
  // true keeps the event from the bar itself.
  if (Iwatched == FBottomBar && Ievent->type() == QEvent::MouseButtonDblClick) {
    auto *stack = findChild<QStackedWidget *>(QStringLiteral("stackLastChat"));
    if (stack) stack->setCurrentIndex(1);
    pgQQ->setCurrentIndex(1);
    return true;
  }
  return TBaseWindow::eventFilter(Iwatched, Ievent);
}

void TFriendsWindow::AddShow(const QString &Itext) {
  QString line = Itext;
  line.replace(u'|', u':');
  mmo_show->appendPlainText(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")) + u':' + line);
}

void TFriendsWindow::ReopenLastChat() {
  if (!GDataModule || !GDataModule->conn.Connected()) return;
  TLocalQuery &q = GDataModule->Q_LastChat;
  // The SQL is set on each call, so it follows a change of GUserID. The newest contact comes
  // first.
  q.SetSQL(QStringLiteral("Select * from WL_LastChat Where UserId = %1 order by Chattime Desc").arg(GUserID));
  q.Open();
}

void TFriendsWindow::TrayDblClick() {
  if (!FSession.Pending.Empty) {
    // Messages go before the window: as long as some are pending, a double-click shows those and
    // does not bring this window up. The loop ends with the queue or at the first friend request
    // or acceptance.
    while (!FSession.Pending.Empty && ShowFirstMessages()) {
    }
    return;
  }
  if (!isVisible()) show();
  if (isMinimized()) showNormal();
  const QRect d = Desktop();
  move(d.width() - width() - 10, (d.height() - height()) / 2);
  FShowHideMain->setText(QStringLiteral("&H.隐藏主窗体"));
  // The window already stands within the distance that ShowMainForm leaves alone, so no slide
  // follows; the call is needed to stop MoveTimer.
  ShowMainForm();
}

void TFriendsWindow::ShowHideMainClick() {
  // Equal only when the window stands flush with the right edge of the screen, which is where
  // ShowMainForm ends a slide.
  if (x() == Desktop().width() - width()) {
    FShowHideMain->setText(QStringLiteral("&S.显示主窗体"));
    HideMainForm();
  } else {
    FShowHideMain->setText(QStringLiteral("&H.隐藏主窗体"));
    ShowMainForm();
  }
}

void TFriendsWindow::HideMainForm() {
  if (FSliding) return;
  TBusy sliding(FSliding);
  const int dw = Desktop().width();
  // The steps grow by 20 each time. With a screen 1920 wide and x at 1674, x runs through 1684,
  // 1714, 1764 and 1834 to 1924, which ends the loop.
  for (int step = 10; x() < dw; step += 20) {
    move(x() + step, y());
    ui::ProcessDelay(30);
  }
  // Three pixels stay on the screen; they are what the pointer can touch for MoveTimerTimer to
  // bring the window back.
  move(dw - 3, y());
  MoveTimer->start();
}

void TFriendsWindow::ShowMainForm() {
  MoveTimer->stop();
  if (FSliding) return;
  TBusy sliding(FSliding);
  const int target = Desktop().width() - width();
  // Mirrors the slide out: for a window 246 wide on a 1920 screen the target is 1674, and x runs
  // from 1917 through 1907, 1877, 1827 and 1757 to 1674. qMax keeps the last, longest step from
  // passing the target, and a window already within 10 pixels of it is not moved.
  for (int step = 10; x() > target + 10; step += 20) {
    move(qMax(target, x() - step), y());
    ui::ProcessDelay(30);
  }
}

void TFriendsWindow::MoveTimerTimer() {
  QWidget *under = QApplication::widgetAt(QCursor::pos());
  // widgetAt gives null where no widget of this program lies under the pointer. The top-level
  // window is compared, so touching a child control counts as well.
  if (!under || under->window() != this) return;
  FShowHideMain->setText(QStringLiteral("&H.隐藏主窗体"));
  ShowMainForm();
}

}  // namespace vtl
