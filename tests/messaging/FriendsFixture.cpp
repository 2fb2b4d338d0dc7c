/*
 * Runs a server on a temporary directory for one test and drives the friends window against it
 * with key presses and mouse clicks. SetUp brings up the server, the local database, the data
 * connection and the hooks in that order, as later steps use earlier ones; TearDown starts from
 * the window and stops the server last. LogInAs and LogOut swap the one member that the session
 * globals and GFriendsWindow stand for. The helpers act on that window or query the server through
 * GQueryFacade. Lists are read in the background, so the waiting helpers tell when their contents
 * can be checked.
 */
#include "FriendsFixture.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QBuffer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTreeView>
#include <QtTest/QTest>

#include "MessagingFixture.h"
#include "local/DataModule.h"
#include "local/LocalConnection.h"
#include "messaging/FriendGroupChooser.h"
#include "messaging/FriendRequestAnswerDialog.h"
#include "messaging/FriendRequestDialog.h"
#include "messaging/MessagingHooks.h"
#include "platform/core/AppSettings.h"
#include "platform/data/ClientDataSet.h"
#include "platform/ui/DebugConsole.h"
#include "platform/ui/TrayIcon.h"
#include "remote/ChatClient.h"
#include "remote/QueryFacade.h"
#include "session/SessionState.h"
#include "support/MemberLogIn.h"
#include "support/Ui.h"
#include "support/Wait.h"

namespace vtl::test {

namespace {

// The board catalogue as the start-up synchronisation leaves it locally.
void CopyBoards() {
  // Needs the query facade connected and the local database open, so SetUp calls it after both.
  TClientDataSet rows;
  remote::GQueryFacade->OpenDataset(&rows, QStringLiteral("select * from WL_Foruminfo order by shunxu"));
  TLocalConnection &conn = GDataModule->conn;
  conn.ExecSQL(QStringLiteral("DELETE FROM WL_Foruminfo"));
  TLocalTransaction tr(conn);
  TLocalStatement ins(conn, QStringLiteral("INSERT INTO WL_Foruminfo(ForuminfoID, ParentID, ForuminfoLevel, Foruminfo)"
                                           " VALUES (?1, ?2, ?3, ?4)"));
  for (rows.First(); !rows.Eof(); rows.Next()) {
    // Bind positions start at 1, so the names below must keep the order of the insert's columns:
    // ForuminfoID is ?1 and Foruminfo is ?4.
    int i = 1;
    for (const char *f : {"ForuminfoID", "ParentID", "ForuminfoLevel", "Foruminfo"})
      ins.Bind(i++, rows.FieldByName(QString::fromLatin1(f))->Value());
    ins.Exec();
    ins.Reset();
  }
  tr.Commit();
}

// Searches depth-first, a node before its children, in column 0. Of several nodes with the same
// text the first in tree order wins.
QModelIndex FindText(const QAbstractItemModel *Imodel, const QModelIndex &Iparent, const QString &Itext) {
  for (int r = 0; r < Imodel->rowCount(Iparent); ++r) {
    const QModelIndex i = Imodel->index(r, 0, Iparent);
    if (i.data().toString() == Itext) return i;
    const QModelIndex below = FindText(Imodel, i, Itext);
    if (below.isValid()) return below;
  }
  return {};
}

}  // namespace

void TypeText(QWidget *Icontrol, const QString &Itext) {
  // A fatal assertion returns from this function alone; the calling test goes on after it.
  ASSERT_TRUE(Icontrol);
  // Cleared as a user would select everything and type over it.
  if (auto *edit = qobject_cast<QPlainTextEdit *>(Icontrol))
    edit->clear();
  else if (auto *line = qobject_cast<QLineEdit *>(Icontrol))
    line->clear();
  Icontrol->setFocus(Qt::OtherFocusReason);
  for (QChar c : Itext) {
    // The character travels as the event's text while the key stays unknown, so Chinese needs
    // neither a key code nor an input method.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QCoreApplication::sendEvent(Icontrol, &press);
    QCoreApplication::sendEvent(Icontrol, &release);
  }
  QCoreApplication::processEvents();
}

void TFriendsFixture::SetUp() {
  MessagingApp();
  ASSERT_TRUE(FServerDir.isValid());
  FServer = std::make_unique<TTestServer>(FServerDir.path());
  ResetSessionState();
  GAppDir = qEnvironmentVariable("VTL_APP_DIR") + u'/';
  GChatSvrIp = QStringLiteral("127.0.0.1");
  GChatSvrPort = FServer->ChatPort();
  FDialogsScope = std::make_unique<TDialogsScope>(FDialogs);
  GDataModule = new TDataModule;
  GDataModule->DataModuleCreate();
  ASSERT_TRUE(GDataModule->conn.Connected());
  // Rows left from another run would upset the tests that count CHATLOGS or look up WL_LastChat.
  // The trigger is dropped ahead of the deletes in the same script.
  GDataModule->conn.ExecSQL(
      QStringLiteral("DROP TRIGGER IF EXISTS chatlogs_readonly; DELETE FROM CHATLOGS; DELETE FROM WL_LastChat;"));
  remote::GQueryFacade = std::make_unique<remote::TQueryFacade>(FServer->DataBasePort());
  ASSERT_TRUE(remote::GQueryFacade->ReConnSvr(GChatSvrIp, FServer->DataBasePort(), GSettings().ServiceAccount,
                                              GSettings().ServicePassword));
  ASSERT_NE(vtl::test::LogInMember(*remote::GQueryFacade), 0);
  CopyBoards();
  FHost.Hooks = {};
  InstallMessagingHooks(FHost.Hooks);
  // Set after InstallMessagingHooks, so that nothing installed there can replace it. The id it
  // records is what a test reads back from FHost.MemberCard.
  FHost.Hooks.ShowMemberCard = [this](const QString &Iid) { FHost.MemberCard = Iid; };
  SetMainHost(&FHost);
  // The main window's compression: a bitmap is stretched to the size and
  // written as a JPEG of the quality asked for, as the shell's does.
  TMessagingHooks &m = MessagingHooks();
  // These hooks hand out pointers to members of the fixture, so TearDown has to clear them before
  // the fixture is destroyed.
  m.PictureStream = [this] { return &FPictureStream; };
  m.OwnJpeg = [this] { return &FOwnJpeg; };
  m.CompressPicture = [this](const QString &Ifile, int Iquality, int Iwidth, int Iheight) {
    // Recorded before the file is read, so a call for an unreadable picture is counted as well.
    FCompressCalls.push_back({Ifile, Iquality, Iwidth, Iheight});
    QImage image(Ifile);
    if (image.isNull()) return false;
    image = image.scaled(Iwidth, Iheight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QBuffer buf(&FPictureStream);
    // Append keeps the bytes already in FPictureStream; for the stream to hold one picture it must
    // be empty before the call.
    buf.open(QIODevice::WriteOnly | QIODevice::Append);
    FOwnJpeg = image;
    return image.save(&buf, "JPEG", Iquality);
  };
}

// Runs even when SetUp stopped at a failed assertion, so pointers may still be null here. LogOut
// comes first because it still needs the query facade and the running server.
void TFriendsFixture::TearDown() {
  LogOut();
  delete GFriendGroupChooser;
  GFriendGroupChooser = nullptr;
  delete GFriendRequestAnswerDialog;
  GFriendRequestAnswerDialog = nullptr;
  delete GFriendRequestDialog;
  GFriendRequestDialog = nullptr;
  MessagingHooks() = {};
  SetMainHost(nullptr);
  remote::GQueryFacade.reset();
  delete GDataModule;
  GDataModule = nullptr;
  FDialogsScope.reset();
  ui::FreeDeBug();
  FServer.reset();
}

QString TFriendsFixture::KeyFor(int Iid) { return vtl::test::SessionKeyFor(FServer->App(), Iid); }

// The previous member must be logged out first, as LogOut relies on GUserID still naming that
// member. The name comes from the server, so an unknown id fails at the empty name.
void TFriendsFixture::LogInAs(int Iid) {
  GUserID = Iid;
  GUserName =
      ServerValue(QStringLiteral("select UserName as v from WL_UserInfo where UserId = %1").arg(Iid)).toString();
  ASSERT_FALSE(GUserName.isEmpty());
  remote::GChatClient = std::make_unique<remote::TChatClient>();
  ASSERT_TRUE(remote::GChatClient->ConnToSvr(GChatSvrIp, GChatSvrPort, QString::number(Iid), KeyFor(Iid)));
  GChatSvrConned = true;
  GGetMsg = 1;
  ASSERT_TRUE(FHost.Hooks.StartChatSession);
  FHost.Hooks.StartChatSession();
  ASSERT_TRUE(GFriendsWindow);
  // Replaces the window's sound with nothing for the test.
  GFriendsWindow->OnSound = [] {};
  GFriendsWindow->show();
  ASSERT_TRUE(WaitListIdle());
  // An idle list does not yet mean a chat log-in; a test that went on before the label changed
  // could act too early.
  ASSERT_TRUE(WaitFor([] { return GFriendsWindow->labOnline->text() == QStringLiteral("在线"); }));
}

void TFriendsFixture::LogOut() {
  // The window is deleted before the chat client and the dataset it works with.
  delete GFriendsWindow;
  GFriendsWindow = nullptr;
  remote::GChatClient.reset();
  GChatSvrConned = false;
  if (GDataModule) GDataModule->CDS_Friends.Close();
  // GUserID keeps its value after a log-out, so the second call from TearDown simply finds that
  // member offline already.
  if (!remote::GQueryFacade || GUserID == 0) return;
  // The chat server ends the session of the closed connection on its own loop.
  WaitFor([this] {
    return ServerCount(QStringLiteral("WL_UserInfo"), QStringLiteral("IsOnline = 1 and UserId = %1").arg(GUserID)) == 0;
  });
}

bool TFriendsFixture::WaitListIdle() {
  // Not reading is not enough: LogOut closes CDS_Friends, and before the first read has filled it
  // the window may be idle with a closed set.
  return WaitFor(
      [] { return GFriendsWindow && !GFriendsWindow->ReadingFriends() && GDataModule->CDS_Friends.Active(); }, 20000);
}

QVariant TFriendsFixture::ServerValue(const QString &Isql) {
  TClientDataSet set;
  remote::GQueryFacade->OpenDataset(&set, Isql);
  // A statement without rows gives a null QVariant, which callers see as 0, an empty string or an
  // empty byte array.
  return set.IsEmpty() ? QVariant() : set.Fields(0)->Value();
}

int TFriendsFixture::ServerCount(const QString &Itable, const QString &Icondition) {
  // The condition goes into the SQL as it is, so quotes in it must be doubled by the caller. Both
  // parts are filled in at one pass, which leaves a %1 inside the condition alone.
  return ServerValue(QStringLiteral("select count(*) as n from %1 where %2").arg(Itable, Icondition)).toInt();
}

void TFriendsFixture::Exec(const QString &Isql) { remote::GQueryFacade->MyExec(Isql); }

QModelIndex TFriendsFixture::Node(const QString &Itext) const {
  // Reading the list again can invalidate an index, so callers look the node up anew after each
  // change.
  return Friends() ? FindText(Friends()->FFriendsTree->model(), {}, Itext) : QModelIndex();
}

bool TFriendsFixture::ClickNode(const QString &Itext) {
  const QModelIndex node = Node(Itext);
  if (!node.isValid()) {
    ADD_FAILURE() << "no node " << Itext.toStdString();
    return false;
  }
  QTreeView *tv = Friends()->FFriendsTree;
  // A node under a collapsed parent has an empty rectangle, and the click would miss it.
  for (QModelIndex p = node.parent(); p.isValid(); p = p.parent()) tv->expand(p);
  tv->scrollTo(node);
  QTest::mouseClick(tv->viewport(), Qt::LeftButton, Qt::NoModifier, tv->visualRect(node).center());
  return tv->currentIndex() == node;
}

bool TFriendsFixture::ChooseGroupsMenu(QAction *Iitem) {
  QMenu *menu = Friends()->FGroupMenu;
  if (!Click(Friends()->butAddBanKuai) || !WaitFor([menu] { return menu->isVisible(); })) return false;
  // A disabled item is reported as false, with the menu closed so that the open popup does not
  // catch later clicks.
  if (!Iitem->isEnabled()) {
    menu->close();
    return false;
  }
  QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(Iitem).center());
  // True means that the click was delivered; what the item sets off may still be to come, so tests
  // wait for its outcome.
  return true;
}

bool TFriendsFixture::ClickResult(const QString &Iname) {
  QTableView *grid = Friends()->FSearchGrid;
  QAbstractItemModel *m = grid->model();
  for (int r = 0; r < m->rowCount(); ++r) {
    const QModelIndex i = m->index(r, 0);
    // The whole name must match, so a search that finds several similar names still clicks the
    // intended row.
    if (i.data().toString() != Iname) continue;
    grid->scrollTo(i);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, grid->visualRect(i).center());
    return true;
  }
  ADD_FAILURE() << "no result " << Iname.toStdString();
  return false;
}

// Emits the icon's signal directly, so no system tray is needed.
void TFriendsFixture::DoubleClickTray() { emit Friends()->TrayIcon->RestoreRequested(); }

bool TFriendsFixture::SearchRead() const {
  return WaitFor([this] { return !Friends()->Paging().Reading(); }, 20000);
}

}  // namespace vtl::test
