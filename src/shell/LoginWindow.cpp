/*
 * Runs the log-in from the end of the splash to the hand-over to the main window. ShowLoginWindow
 * creates the window, docks it and starts a one-second timer. Each tick compares the text of the
 * main window's labState, which doubles as the start-up state, and once that is ready it enables
 * the buttons and stops. butLoginClick then fetches the member record into FMember, compares the
 * password and fills the session globals in the order the later steps read them. It ends by saving
 * the choices and scheduling its own deletion, so nothing may keep a pointer to the window after
 * LoggedIn.
 */
#include "shell/LoginWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>

#include "admin/UpgradeDialog.h"
#include "local/DataModule.h"
#include "platform/core/AppSettings.h"
#include "platform/core/Dialogs.h"
#include "platform/core/Utils.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/Guard.h"
#include "platform/ui/TrayIcon.h"
#include "protocol/MemberLogIn.h"
#include "remote/QueryFacade.h"
#include "session/SessionState.h"
#include "shell/ChatLink.h"
#include "shell/Connect.h"
#include "shell/ForcedLogoutDialog.h"
#include "shell/LoginStore.h"
#include "shell/MainWindow.h"
#include "shell/ShellSettings.h"
#include "shell/SplashWindow.h"

namespace vtl {

QPointer<TLoginWindow> GLoginWindow;

bool LoginWindowShowing() { return GLoginWindow && GLoginWindow->isVisible(); }

namespace {

// ConnectTimerTimeout compares labState with these two texts character by character. Changing the
// wording of kSynced here without changing it where the label is set would leave the log-in button
// disabled for good.
const QString kReady = QStringLiteral("系统准备就绪...");
const QString kSynced = QStringLiteral("正在初始化系统...(3/4)");

QLabel *NewLabel(QWidget *Iparent, const char *Iname, const QString &Itext, const QRect &Igeometry) {
  auto *l = new QLabel(Itext, Iparent);
  l->setObjectName(QLatin1String(Iname));
  l->setGeometry(Igeometry);
  return l;
}

QPushButton *NewButton(QWidget *Iparent, const char *Iname, const QString &Itext, const QRect &Igeometry) {
  auto *b = new QPushButton(Itext, Iparent);
  b->setObjectName(QLatin1String(Iname));
  b->setAccessibleName(Itext);
  b->setGeometry(Igeometry);
  return b;
}

// A closed set, an empty set and a missing column all give an empty string, so callers can test
// for empty and put in a default without checking the set first.
QString CellText(TDataSet &Ids, const char *Iname) {
  TField *f = Ids.Active() && !Ids.IsEmpty() ? Ids.FindField(QLatin1String(Iname)) : nullptr;
  return f ? f->AsString() : QString();
}

// Zero stands for no row, no such column and null alike, which is why LoadDefaultBoard takes board
// 0 as no board chosen.
int CellInt(TDataSet &Ids, const char *Iname) {
  TField *f = Ids.Active() && !Ids.IsEmpty() ? Ids.FindField(QLatin1String(Iname)) : nullptr;
  return f && !f->IsNull() ? f->AsInteger() : 0;
}

}  // namespace

TLoginWindow::TLoginWindow(QWidget *Iparent) : QWidget(Iparent) {
  setObjectName(QStringLiteral("FrmLogin"));
  NameResultSet(FMember, "CDS_Login");
  setWindowTitle(QStringLiteral("用户登录"));
  // Docked in the main window it is no window of its own: a reader takes the
  // name, not the title.
  setAccessibleName(windowTitle());
  setFixedSize(541, 316);
  // A plain QWidget subclass paints no style sheet background or border without this attribute.
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QStringLiteral(
      "#FrmLogin { background: white; border: 1px solid rgb(62,129,78); }"
      "#labHead { background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 rgb(62,129,78), stop:1 rgb(144,204,70));"
      " color: white; font-size: 26px; font-weight: bold; }"
      "QPushButton { background: rgb(62,129,78); color: white; border-radius: 4px; padding: 4px; }"
      "QPushButton:disabled { background: rgb(190,210,195); }"));
  auto *head = NewLabel(this, "labHead", QStringLiteral("Vantrel物流信息平台"), QRect(1, 1, 539, 110));
  head->setAlignment(Qt::AlignCenter);
  NewLabel(this, "labUserName", QStringLiteral("用户名："), QRect(120, 135, 70, 24));
  NewLabel(this, "labPassword", QStringLiteral("密  码："), QRect(120, 172, 70, 24));
  UserName = new QLineEdit(this);
  UserName->setObjectName(QStringLiteral("UserName"));
  UserName->setAccessibleName(QStringLiteral("用户名："));
  UserName->setGeometry(190, 135, 220, 26);
  Password = new QLineEdit(this);
  Password->setObjectName(QStringLiteral("Password"));
  Password->setAccessibleName(QStringLiteral("密  码："));
  Password->setEchoMode(QLineEdit::Password);
  Password->setGeometry(190, 172, 220, 26);
  chkAutoRun = new QCheckBox(QStringLiteral("开机自动启动"), this);
  chkAutoRun->setObjectName(QStringLiteral("chkAutoRun"));
  chkAutoRun->setGeometry(190, 208, 110, 22);
  ChkSavePass = new QCheckBox(QStringLiteral("记住密码"), this);
  ChkSavePass->setObjectName(QStringLiteral("ChkSavePass"));
  ChkSavePass->setGeometry(310, 208, 100, 22);
  labSavePass = NewLabel(this, "labSavePass", QString(), QRect(190, 230, 330, 18));
  labSavePass->setStyleSheet(QStringLiteral("color: rgb(190,60,40);"));
  labSavePass->hide();
  butLogin = NewButton(this, "butLogin", QStringLiteral("登录"), QRect(150, 250, 76, 30));
  butCancel = NewButton(this, "butCancel", QStringLiteral("取消"), QRect(233, 250, 76, 30));
  ButReg = NewButton(this, "ButReg", QStringLiteral("注册"), QRect(316, 250, 76, 30));
  // Both stay off until ConnectTimerTimeout has seen the ready text, because a log-in before that
  // would run without the opened catalogs.
  butLogin->setEnabled(false);
  ButReg->setEnabled(false);
  FConnectTimer = new QTimer(this);
  FConnectTimer->setObjectName(QStringLiteral("Timer1"));
  FConnectTimer->setInterval(1000);

  OnSignal(FConnectTimer, &QTimer::timeout, this, [this] { ConnectTimerTimeout(); });
  // The action runs after the click returned: a second click queued meanwhile
  // finds the button disabled by the first.
  OnClick(butLogin, &QPushButton::clicked, this, [this] {
    if (butLogin->isEnabled()) butLoginClick();
  });
  OnClick(butCancel, &QPushButton::clicked, this, [this] { butCancelClick(); });
  OnClick(ButReg, &QPushButton::clicked, this, [this] { ButRegClick(); });
  OnSignal(chkAutoRun, &QCheckBox::clicked, this, [this] { chkAutoRunClick(); });
  // Ticking "记住密码" finds out at once whether anything can keep the password.
  OnSignal(ChkSavePass, &QCheckBox::clicked, this, [this] {
    if (ChkSavePass->isChecked()) AskCredentialStore(false);
  });
  // textEdited fires for typing only, not for setText, so filling in the remembered password does
  // not count as an edit.
  connect(Password, &QLineEdit::textEdited, this, [this] { FPasswordEdited = true; });
  // Enter in either edit logs in once the button is enabled.
  for (QLineEdit *e : {UserName, Password})
    OnClick(e, &QLineEdit::returnPressed, this, [this] {
      if (butLogin->isEnabled()) butLoginClick();
    });
}

TLoginWindow::~TLoginWindow() = default;

// Applies the stored choices; a value that was never stored leaves its check box or global as it
// is. It needs no parent, so ShowLoginWindow can call it before docking.
void TLoginWindow::FormCreate() {
  const TLoginValues v = ReadLoginValues();
  UserName->setText(v.UserName);
  if (v.AutoRun) chkAutoRun->setChecked(*v.AutoRun);
  if (v.SavePass) ChkSavePass->setChecked(*v.SavePass);
  if (v.IsNoOneRun) GIsNoOneRun = *v.IsNoOneRun;
  // setChecked emits no clicked signal, so the handler is called by hand. It has to run before the
  // next test: it ticks ChkSavePass, and the store is then asked even if only the auto-run choice
  // was saved.
  if (chkAutoRun->isChecked()) chkAutoRunClick();
  if (ChkSavePass->isChecked()) AskCredentialStore(true);
  if (!GIsNoOneRun && GMainWindow) GMainWindow->SetSysTimeFormat(QStringLiteral("HH:mm"));
}

QString TLoginWindow::NoCredentialStoreText() { return QStringLiteral("本机没有可用的密码保管服务，密码不会被记住"); }

void TLoginWindow::AskCredentialStore(bool Ifill) {
  // The answer may come after the user has begun to type. Any kind except Unavailable proves that
  // a store answered, so the note is updated first, even when nothing is to be filled in.
  ReadRememberedPassword(this, [this, Ifill](const TStoredPassword &Ianswer) {
    ShowCredentialStore(Ianswer.Kind != TStoredPassword::Unavailable);
    if (!Ifill || Ianswer.Kind != TStoredPassword::Found) return;
    // The flag alone would miss text set by code, and the text alone would miss a password typed
    // and then deleted; either one keeps the box as it is.
    if (FPasswordEdited || !Password->text().isEmpty()) return;
    Password->setText(Ianswer.Password);
  });
}

void TLoginWindow::ShowCredentialStore(bool Iavailable) {
  const QString note = Iavailable ? QString() : NoCredentialStoreText();
  ChkSavePass->setToolTip(note);
  ChkSavePass->setAccessibleDescription(note);
  labSavePass->setText(note);
  labSavePass->setVisible(!Iavailable);
}

// Centres the window in its host, 70 pixels above the middle, and puts the status panel right
// below it. In a host of 800 x 600 the left edge is (800 - 541) / 2, rounded to 130, and the top
// is 142 - 70 = 72, so the panel starts at 388. A host too small for this gives 0, never a
// negative position.
void TLoginWindow::Place() {
  QWidget *host = parentWidget();
  if (!host) return;
  const int top = qMax(0, int(qRound((host->height() - height()) / 2.0)) - 70);
  const int left = qMax(0, int(qRound((host->width() - width()) / 2.0)));
  move(left, top);
  // The coordinates are the host's, so the panel is moved only while it is a child of the same
  // host.
  if (GMainWindow && GMainWindow->PanState->parentWidget() == host) {
    GMainWindow->PanState->setGeometry(left, top + height(), width(), GMainWindow->PanState->sizeHint().height());
    GMainWindow->PanState->raise();
  }
}

bool TLoginWindow::eventFilter(QObject *Iobj, QEvent *Ievent) {
  // Watches the host, not this window: no layout holds the window, so it must be placed again by
  // hand at each resize. The event is passed on unchanged.
  if (Iobj == parentWidget() && Ievent->type() == QEvent::Resize) Place();
  return QWidget::eventFilter(Iobj, Ievent);
}

// Must follow the docking, since both the placing and the event filter need the parent. Qt drops
// the filter by itself when this window is destroyed.
void TLoginWindow::FormShow() {
  Place();
  if (parentWidget()) parentWidget()->installEventFilter(this);
  if (GMainWindow) GMainWindow->PanState->setVisible(true);
  FConnectTimer->start();
}

void TLoginWindow::FormClose() { FConnectTimer->stop(); }

// Auto-run forces the password to be remembered and locks that box. Unticking only unlocks it and
// leaves the tick. The setChecked call emits no clicked, so the credential store is not asked from
// here.
void TLoginWindow::chkAutoRunClick() {
  if (chkAutoRun->isChecked()) {
    ChkSavePass->setChecked(true);
    ChkSavePass->setEnabled(false);
  } else {
    ChkSavePass->setEnabled(true);
  }
}

// Only empties the two edits; the window stays open and the check boxes keep their state.
void TLoginWindow::butCancelClick() {
  UserName->clear();
  Password->clear();
}

// Opens the catalogs that are still closed and moves the progress bar through its last two steps,
// 9 after the first catalog and 10 after the last. Queries already open are skipped, so a repeated
// call does not read them again.
void TLoginWindow::OpenCatalogs() {
  std::vector<TLocalQuery *> queries = GDataModule->CatalogQueries();
  for (size_t i = 0; i < queries.size(); ++i) {
    if (!queries[i]->Active()) queries[i]->Open();
    if (i == 0) GMainWindow->pbstate->setValue(9);
  }
  GMainWindow->pbstate->setValue(10);
}

// Needs GMainWindow and GDataModule to be set. Any label text other than the two constants makes
// the tick do nothing, so the watch simply waits while the synchronisation reports its earlier
// steps.
void TLoginWindow::ConnectTimerTimeout() {
  QLabel *state = GMainWindow->labState;
  if (state->text() == kSynced) {
    // A failure is shown by the data module and ends this tick; the next
    // tick tries again.
    if (!GDataModule->conn.Connected() && !GDataModule->OpenConnection()) return;
    OpenCatalogs();
    if (GLoginSvrConned) {
      ui::SetLiveText(state, kReady);
      // A refresh left pending is started here unless one is already running, so that two never
      // run side by side.
      if (GDataModule->AddrRefreshPending() && !GMainWindow->AddrRefreshRunning()) GMainWindow->StartAddrRefresh();
    } else {
      ui::SetLiveText(state, QStringLiteral("连接服务器失败，稍候再试..."));
    }
    GMainWindow->repaint();
  }
  // The label is read again instead of using an else, so a text just changed to kReady above is
  // handled in the same tick.
  if (state->text() == kReady) {
    // The server's own count: the members really online.
    GMainWindow->ShowCounters();
    GMainWindow->ShowTotalUsers();
    ButReg->setEnabled(true);
    butLogin->setEnabled(true);
    GMainWindow->butClose->setEnabled(true);
    FConnectTimer->stop();
    bool ok = false;
    const int secs = GReadInfoSecs.toInt(&ok);
    // Text that is no number, zero or a negative value becomes 10, giving an interval of 10000 ms.
    // Without this a zero interval would make the timer fire continuously.
    if (!ok || secs <= 0) GReadInfoSecs = QStringLiteral("10");
    GMainWindow->TimerReadInfo->setInterval(GReadInfoSecs.toInt() * 1000);
    emit Ready();
  }
}

void TLoginWindow::butLoginClick() {
  // This test also carries the comparison further down: with no record found the stored password
  // is empty, and an empty entry would match it.
  if (Password->text().isEmpty()) {
    ShowError(QStringLiteral("密码不能为空，请重新输入!"));
    Password->setFocus();
    return;
  }
  if (!GLoginSvrConned) {
    ErrorBox(QStringLiteral("登录服务器失败，请稍候重试！"), QStringLiteral("登录服务器"));
    return;
  }
  butLogin->setEnabled(false);
  ButReg->setEnabled(false);
  // A failure that ends the log-in early (a server error, a lost
  // connection) must leave another try possible.
  struct TReenable {
    TLoginWindow *Form;
    bool Done = false;
    ~TReenable() {
      if (Done || !Form) return;
      Form->butLogin->setEnabled(true);
      Form->ButReg->setEnabled(true);
    }
  } reenable{this};
  ui::SetLiveText(GMainWindow->labState, QStringLiteral("正在验证用户名...(1/4)"));
  TClientDataSet &login = FMember;
  // The record of an earlier attempt is dropped first, so a failed query cannot leave old cells to
  // be compared.
  login.Close();
  // The server checks the password; its answer echoes it only when it matched.
  remote::GQueryFacade->OpenDataset(
      &login, proc::MemberLogInSql(UserName->text().trimmed(), ScrambleHex(Password->text(), GSettings().ScrambleKey)));
  GPrivilege = CellText(login, "privilege");
  if (GPrivilege.isEmpty()) GPrivilege = QStringLiteral("海运;陆运;空运");
  GVipName = CellText(login, "VIP");
  if (GVipName.isEmpty()) GVipName = QStringLiteral("普通");
  QString stored = CellText(login, "Password");
  if (!stored.isEmpty()) stored = UnscrambleHex(stored, GSettings().ScrambleKey);
  // An unknown name gives no row and a wrong password no echo; both leave stored empty, which
  // cannot equal the non-empty entry. The two cases get the same message.
  if (stored != Password->text()) {
    GUserID = 0;
    GUserName.clear();
    GPassWord.clear();
    GVipId = 0;
    butLogin->setEnabled(true);
    ButReg->setEnabled(true);
    // The buttons were turned on by hand before the message, so the guard has nothing left to do.
    reenable.Done = true;
    ShowError(QStringLiteral("登录失败，请检查用户名和密码!"));
    return;
  }
  reenable.Done = true;
  GSessionKey = CellText(login, "SessionKey");
  // The key goes to the facade and into GSessionKey before the steps below; ConnectChat passes
  // GSessionKey and the GUserID set by ApplyMemberRecord.
  remote::GQueryFacade->SetSessionKey(GSessionKey);
  ApplyMemberRecord();
  GPassWord = stored;
  LoadDefaultBoard();
  GMainWindow->LabLogName->setText(UserName->text() + QStringLiteral(",欢迎您!"));
  GMainWindow->ReadInfo();
  GMainWindow->TrayIcon->SetHint(GMainWindow->TrayIcon->Hint() + QStringLiteral("(") + UserName->text() +
                                 QStringLiteral(")"));
  GMainWindow->CreatMainMemu();
  LoadPhoto();
  GMainWindow->pgMain->setCurrentWidget(GMainWindow->tabMain);
  ui::SetLiveText(GMainWindow->labState, QStringLiteral("正在连接即时聊天服务器...(3/4)"));
  GMainWindow->repaint();
  ConnectChat();
  // The member's id is part of the SQL text, so the set is closed and opened again with the new
  // statement before the favourites menu is built from it.
  GDataModule->Q_ShouCang.Close();
  GDataModule->Q_ShouCang.SetSQL(QStringLiteral("Select * from WL_ShouCang Where UserId = %1").arg(GUserID));
  GDataModule->Q_ShouCang.Open();
  GMainWindow->CreatShouCangMemu();
  GMainWindow->butFriendsClick();
  // Drops the raw bytes that LoadPhoto stored; the decoded picture stays in jpgFile.
  GMainWindow->UserPicStream.clear();
  ui::SetLiveText(GMainWindow->labState, QStringLiteral("正在读取最新数据...(4/4)"));
  GMainWindow->repaint();
  if (GDataModule->Q_Vdestination.Active()) GDataModule->Q_Vdestination.First();
  if (GDataModule->Q_Vdeparture.Active()) GDataModule->Q_Vdeparture.First();
  Remember();
  FormClose();
  emit LoggedIn();
  hide();
  // Deletion waits for the event loop, so the member calls below still run on a live object.
  // GLoginWindow is cleared by hand because a QPointer would keep the address until the deletion
  // itself.
  deleteLater();
  GLoginWindow = nullptr;
  CheckUpgrade();
  try {
    ShowAdvert();
  } catch (...) {
    // GLoggingIn must drop on this path too, or the program would go on believing that a log-in is
    // under way.
    GLoggingIn = false;
    throw;
  }
  GLoggingIn = false;
}

void TLoginWindow::ApplyMemberRecord() {
  TClientDataSet &login = FMember;
  GUserID = CellInt(login, "UserID");
  GUserName = UserName->text();
  GVipId = CellInt(login, "VipId");
  GIsAdmin = CellInt(login, "IsAdmin");
}

// Makes the member's default board the current filter. Board 12 gives " Foruminfo1 = 12" and a
// caption with its name. With no board, or one missing from the catalog, the globals and the main
// window keep what they had.
void TLoginWindow::LoadDefaultBoard() {
  TLocalQuery &boards = GDataModule->Q_Foruminfo;
  if (!boards.Active()) boards.Open();
  const int board = CellInt(FMember, "Foruminfo1");
  if (board == 0 || !boards.Locate(QStringLiteral("ForuminfoId"), board)) return;
  GForuWhere = QStringLiteral(" Foruminfo1 = %1").arg(board);
  GMainWindow->Foruminfo1ID = board;
  // Reads the row that Locate has just moved to, so nothing may move the cursor in between.
  GForuCaption = QStringLiteral("当前版块:") + boards.FieldByName(QStringLiteral("Foruminfo"))->AsString();
  GMainWindow->ForuStr1 = GForuWhere;
  GMainWindow->ForuText1 = GForuCaption;
}

// Leaves the main window's picture untouched when the record has none; bytes that cannot be
// decoded leave jpgFile a null image.
void TLoginWindow::LoadPhoto() {
  TField *pic = FMember.FindField(QStringLiteral("Pic"));
  if (!pic || FMember.IsEmpty() || pic->IsNull()) return;
  GMainWindow->UserPicStream = pic->AsBytes();
  GMainWindow->jpgFile = QImage();
  GMainWindow->jpgFile.loadFromData(GMainWindow->UserPicStream);
}

void TLoginWindow::ConnectChat() {
  // No message either way: the friends window reconnects later.
  // The chat server knows the member by the session key of this log-in.
  const bool ok = ChatConnToSvr(GChatSvrIp, GChatSvrPort, QString::number(GUserID), GSessionKey);
  GGetMsg = ok ? 1 : 0;
  GChatSvrConned = ok;
  // The hook runs whether or not the connection succeeded; GChatSvrConned, set just before, tells
  // the result.
  if (MainHost() && MainHost()->Hooks.StartChatSession) MainHost()->Hooks.StartChatSession();
}

void TLoginWindow::Remember() {
  if (!WriteLoginValues(UserName->text(), ChkSavePass->isChecked(), chkAutoRun->isChecked(), !GIsNoOneRun,
                        Password->text()))
    ShowCredentialStore(false);
  SetAutostart(chkAutoRun->isChecked(), ClientProgramPath());
}

void TLoginWindow::CheckUpgrade() {
  if (!GUpgradeDialog) return;
  GUpgradeDialog->LocalVersion = GLocalVersion;
  GUpgradeDialog->RemoteVersion = GRemoteVersion;
  // Any difference starts the upgrade, not only a higher remote version. The versions are copied
  // to the dialog before this test, so it has them even when nothing is to be done.
  if (GLocalVersion == GRemoteVersion) return;
  GUpgradeDialog->InfoFileUrl = GShellSettings().UpdateHost + QStringLiteral("/AutoUpgraderPro.inf");
  GUpgradeDialog->show();
  GMainWindow->butClose->setEnabled(false);
  GUpgradeDialog->StartUpgrade();
}

// Looks for the advert of the current board first and then for the general one: with Foruminfo1ID
// 5 it tries the pair "5", "0" and then "0", "0". It runs after LoadDefaultBoard, which may set
// that id. A closed set leaves the banner as it is.
void TLoginWindow::ShowAdvert() {
  TLocalQuery &ads = GDataModule->Q_GuangGao;
  if (!ads.Active()) return;
  const bool found =
      ads.Locate(QStringLiteral("Foruminfo1;Foruminfo2"),
                 QVariantList{QString::number(GMainWindow->Foruminfo1ID), QStringLiteral("0")}) ||
      ads.Locate(QStringLiteral("Foruminfo1;Foruminfo2"), QVariantList{QStringLiteral("0"), QStringLiteral("0")});
  TField *pic = found ? ads.FindField(QStringLiteral("adPic")) : nullptr;
  if (pic && !pic->IsNull()) {
    GMainWindow->pic = QImage();
    GMainWindow->pic.loadFromData(pic->AsBytes());
    GMainWindow->ImgGG->setPixmap(QPixmap::fromImage(GMainWindow->pic));
    const QString url = ads.FieldByName(QStringLiteral("adURL"))->AsString();
    // arg replaces both %1 with the same address. Escaping turns an & in it into &amp;, so the
    // link text stays valid rich text.
    GMainWindow->FAdvertLink->setText(QStringLiteral("<a href=\"%1\">%1</a>").arg(url.toHtmlEscaped()));
    return;
  }
  // With no row or no picture the banner is emptied and the link falls back to the address from
  // the settings.
  GMainWindow->ImgGG->clear();
  const QString url = GShellSettings().AdvertUrl;
  GMainWindow->FAdvertLink->setText(QStringLiteral("<a href=\"%1\">%1</a>").arg(url.toHtmlEscaped()));
}

void TLoginWindow::ButRegClick() {
  // The member window is the administration folder's: it docks itself.
  if (MainHost() && MainHost()->Hooks.ShowRegistration) MainHost()->Hooks.ShowRegistration();
}

void ShowLoginWindow() {
  auto *login = new TLoginWindow;
  GLoginWindow = login;
  login->FormCreate();
  if (GMainWindow) {
    // Changing the parent hides a widget, so show has to come afterwards, and FormShow last
    // because it places the window inside its new parent.
    login->setParent(GMainWindow->tabSubMain, Qt::Widget);
    GMainWindow->pgMain->setCurrentWidget(GMainWindow->tabSubMain);
  }
  login->show();
  login->FormShow();
}

}  // namespace vtl
