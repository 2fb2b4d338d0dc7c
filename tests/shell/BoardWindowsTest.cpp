// The listing detail window, the favourites and the route map against the
// demo server, logged in as hbsd (member 2).
#include <unistd.h>

#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QToolButton>
#include <QtTest/QTest>

#include "ShellFixture.h"
#include "board/BoardHooks.h"
#include "board/Favourites.h"
#include "board/FavouritesWindow.h"
#include "board/HelpWindow.h"
#include "board/InfoGrid.h"
#include "board/InfoGridModel.h"
#include "board/InfoList.h"
#include "board/InfoListView.h"
#include "board/ListingDetailWindow.h"
#include "board/PublishWindow.h"
#include "board/RouteMapWindow.h"
#include "board/WebView.h"
#include "local/DataModule.h"
#include "platform/core/AppSettings.h"
#include "platform/data/ClientDataSet.h"
#include "platform/ui/DBLabel.h"
#include "platform/ui/DBLookupCombo.h"
#include "remote/QueryFacade.h"
#include "session/SessionState.h"
#include "shell/LoginWindow.h"
#include "shell/MainWindow.h"
#include "support/MemberLogIn.h"
#include "support/Ui.h"
#include "support/Wait.h"

namespace vtl::test {
namespace {

constexpr qint64 kForeign = 1;       // by cdxb (12), board 26
constexpr qint64 kOwnToFriend = 18;  // by hbsd, sent only to cdxb
// The deal button comes up disabled for this listing.
constexpr qint64 kBargained = 30;

// Each test starts logged in, with the main list filled and the detail, favourites, map and help
// windows held in globals. The server is shared, so a test that changes or stops it starts one of
// its own.
class BoardWindowsTest : public TShellFixture {
 protected:
  void SetUp() override {
    // Qt WebEngine's sandbox cannot run as root: tests run as root run the
    // engine without it (read when the first web view starts the engine).
    if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    TShellFixture::SetUp();
    CreateMainWindow(SharedServer().DataBasePort());
    // A failed assertion here ends only SetUp; the test body is then skipped, but TearDown still
    // runs.
    ASSERT_TRUE(WaitReady()) << State().toStdString();
    GMainWindow->WaitSync(1000);
    GListingDetailWindow = new TListingDetailWindow;
    GFavouritesWindow = new TFavouritesWindow;
    GRouteMapWindow = new TRouteMapWindow;
    GHelpWindow = new THelpWindow;
    SetMainHost(GMainWindow);
    // The hooks and the list connections are in place before the click on butLogin, so the log-in
    // already runs with them.
    InstallBoardHooks(GMainWindow->Hooks);
    AttachBoardWindows(GMainWindow->InfoList, GMainWindow->InfoView);
    TypeInto(GLoginWindow, QStringLiteral("UserName"), QStringLiteral("hbsd"));
    TypeInto(GLoginWindow, QStringLiteral("Password"), QStringLiteral("hbsd123"));
    Click(GLoginWindow, QStringLiteral("butLogin"));
    ASSERT_EQ(GUserID, 2);
    // The rows can arrive after the log-in click has returned, hence a wait instead of a plain
    // check.
    ASSERT_TRUE(WaitFor([] { return GDataModule->CDS_info.Active() && !GDataModule->CDS_info.IsEmpty(); }, 10000));
    // The place refresh writes the local database while it runs.
    ASSERT_TRUE(WaitFor([] { return !GMainWindow->AddrRefreshRunning(); }, 120000));
    // A foreign listing that the main list shows.
    TClientDataSet &info = GDataModule->CDS_info;
    // Next still runs after a match, so the data set ends one row past the listing found: a hit on
    // the first row leaves it on the second. Tests therefore Locate FListed before they use the
    // current row.
    for (info.First(); !info.Eof() && FListed == 0; info.Next())
      if (info.FieldByName(QStringLiteral("publisherUserId"))->AsInteger() != 2)
        FListed = info.FieldByName(QStringLiteral("InfoId"))->AsString().toLongLong();
    // Still 0 when each row of the list was published by member 2.
    ASSERT_NE(FListed, 0);
    // Drops what SetUp itself may have raised, so that Count and Records().front() speak only of
    // the test's own dialogs.
    FDialogs.Clear();
  }
  void TearDown() override {
    // These windows go before the base class tears down. The route map becomes a child of the main
    // window's tabSubMain once it is shown, and a Qt parent deletes its children, so a delete
    // after the parent's would hit a dead pointer. After an early failure in SetUp some pointers
    // are still null, which delete accepts.
    for (QWidget *w : {static_cast<QWidget *>(GListingDetailWindow), static_cast<QWidget *>(GFavouritesWindow),
                       static_cast<QWidget *>(GRouteMapWindow), static_cast<QWidget *>(GHelpWindow)})
      delete w;
    GListingDetailWindow = nullptr, GFavouritesWindow = nullptr, GRouteMapWindow = nullptr, GHelpWindow = nullptr;
    TShellFixture::TearDown();
  }
  // Reads listings into the search list as the search panel does and shows
  // the panel under Icaption.
  void ReadFind(const QString &Iwhere, const QString &Icaption) {
    // Iwhere is joined to the statement as it stands, so it has to be a complete SQL condition.
    remote::GQueryFacade->OpenDataset(&GDataModule->CDS_infoFind,
                                      QStringLiteral("select * from VInfoFind Where ") + Iwhere);
    // The caption is more than a title: the detail window offers the own-listing buttons only
    // while it reads 我的发布.
    GMainWindow->InfoView->panFindOldtxt->setText(Icaption);
    GMainWindow->InfoView->PanInfoFind->show();
  }
  // Double-clicks the row of Igrid whose listing is IinfoId.
  void DoubleClickRow(board::TInfoGrid *Igrid, TClientDataSet &Iset, qint64 IinfoId) {
    // Locate moves the data set's current row, and the grid's current index follows it. A failed
    // assertion leaves only this helper, so the calling test goes on and has to check the outcome
    // itself.
    ASSERT_TRUE(Iset.Locate(QStringLiteral("InfoId"), IinfoId)) << IinfoId;
    const QModelIndex at = Igrid->currentIndex();
    ASSERT_TRUE(at.isValid());
    // The click position comes from visualRect, which for a row scrolled out of view lies outside
    // the viewport, where the click would miss it.
    Igrid->scrollTo(at);
    Pause(20);
    QWidget *cells = Igrid->viewport();
    // The listing text's cell: the button columns open other windows.
    const int column = Igrid->InfoModel()->ColumnOf(QStringLiteral("Info"));
    ASSERT_GE(column, 0);
    const QPoint centre = Igrid->visualRect(at.siblingAtColumn(column)).center();
    // A user's double-click: a click, then the second press as a double-click.
    QTest::mouseClick(cells, Qt::LeftButton, {}, centre);
    QTest::mouseDClick(cells, Qt::LeftButton, {}, centre);
    Pause(50);
  }
  qint64 FListed = 0;
  // Counts the read marks of one listing in the local database. Tests compare the count before and
  // after an action instead of relying on a fixed number.
  int Marks(qint64 IinfoId) {
    TLocalQuery q(&GDataModule->conn);
    q.SetSQL(QStringLiteral("select count(*) as n from InfoReaded where InfoId = %1").arg(IinfoId));
    q.Open();
    return q.FieldByName(QStringLiteral("n"))->AsInteger();
  }
};

// Opens the detail window in three ways: from the main list's current row, from the search list's
// current row, and by id. The two own-listing buttons need a listing of the member, the caption
// 我的发布 and a way in other than the main list.
TEST_F(BoardWindowsTest, OwnButtonsFollowTheListAndTheOwner) {
  // From the main list: never the own-listing buttons, even under 我的发布.
  ReadFind(QStringLiteral("publisherUserId = 2"), QStringLiteral("我的发布"));
  // IsInfo selects the list that infoMenuVinfoClick reads: true for CDS_info, false for
  // CDS_infoFind.
  GMainWindow->InfoList->IsInfo = true;
  ASSERT_TRUE(GDataModule->CDS_info.Locate(QStringLiteral("InfoId"), FListed));
  GListingDetailWindow->infoMenuVinfoClick();
  ASSERT_TRUE(GListingDetailWindow->isVisible());
  EXPECT_FALSE(GListingDetailWindow->ButReSend->isVisible());
  EXPECT_FALSE(GListingDetailWindow->butReDel->isVisible());
  // GCurInfoId names the listing on show and is emptied again when the window closes.
  EXPECT_EQ(GCurInfoId, QString::number(FListed));
  EXPECT_EQ(GListingDetailWindow->findChild<QLabel *>(QStringLiteral("corporatename"))->text(),
            GDataModule->CDS_info.FieldByName(QStringLiteral("corporatename"))->AsString());
  EXPECT_EQ(GListingDetailWindow->Info->toPlainText(),
            GDataModule->CDS_info.FieldByName(QStringLiteral("Info"))->AsString());
  // The window follows the list's current row.
  GDataModule->CDS_info.Next();
  // Nothing reopened the window in between; moving the data set's row is enough to change the
  // text.
  EXPECT_EQ(GListingDetailWindow->Info->toPlainText(),
            GDataModule->CDS_info.FieldByName(QStringLiteral("Info"))->AsString());
  GListingDetailWindow->close();
  EXPECT_TRUE(GCurInfoId.isEmpty());

  // From the search list under 我的发布: the member's own listing.
  GMainWindow->InfoList->IsInfo = false;
  ASSERT_TRUE(GDataModule->CDS_infoFind.Locate(QStringLiteral("InfoId"), kOwnToFriend));
  GListingDetailWindow->infoMenuVinfoClick();
  EXPECT_TRUE(GListingDetailWindow->ButReSend->isVisible());
  EXPECT_TRUE(GListingDetailWindow->butReDel->isVisible());
  // The left margin depends on the way in: 50 from the search list's row, 2 for the same listing
  // opened by id below.
  EXPECT_EQ(GListingDetailWindow->panButtons->layout()->contentsMargins().left(), 50);
  GListingDetailWindow->close();

  // By id: own under 我的发布 shows them, a foreign listing does not.
  GListingDetailWindow->Vinfo(kOwnToFriend);
  EXPECT_TRUE(GListingDetailWindow->ButReSend->isVisible());
  EXPECT_EQ(GListingDetailWindow->panButtons->layout()->contentsMargins().left(), 2);
  // The window is still open from the call before, so the buttons shown for listing 18 have to be
  // taken away again, not merely left hidden.
  GListingDetailWindow->Vinfo(kForeign);
  EXPECT_FALSE(GListingDetailWindow->ButReSend->isVisible());
  EXPECT_FALSE(GListingDetailWindow->butReDel->isVisible());
  // A reader hears each value with its caption ("出发地:…"), not the caption
  // twice: the value labels expose their text as name and value.
  int spoken = 0;
  // Hidden and empty labels are skipped, since there is nothing for them to announce.
  for (ui::TDBLabel *value : GListingDetailWindow->findChildren<ui::TDBLabel *>()) {
    if (!value->isVisible() || value->text().isEmpty()) continue;
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(value);
    ASSERT_TRUE(a) << value->objectName().toStdString();
    EXPECT_EQ(a->text(QAccessible::Value), value->text()) << value->objectName().toStdString();
    // The name may have the caption in front of the text, so only its end is compared; the value
    // must be the text alone.
    EXPECT_TRUE(a->text(QAccessible::Name).endsWith(value->text())) << value->objectName().toStdString();
    ++spoken;
  }
  // Without this count the loop would also pass if each label were hidden or empty.
  EXPECT_GE(spoken, 8);
  GListingDetailWindow->close();

  // A listing that no longer exists.
  GListingDetailWindow->Vinfo(99999999);
  EXPECT_EQ(FDialogs.Last().Text, QStringLiteral("未找到该信息，可能已经删除！"));
  EXPECT_EQ(FDialogs.Last().Caption, QStringLiteral("收藏信息"));
  // The window was closed just before, so this shows that a failed read does not open it.
  EXPECT_FALSE(GListingDetailWindow->isVisible());
}

// Checks the deal button's state, then the arguments that the chat and deal hooks receive, and
// last that the member's own listing refuses chat, deal and friend requests.
TEST_F(BoardWindowsTest, DealButtonOffForABargainedListingAndSelfChecks) {
  GListingDetailWindow->Vinfo(kBargained);
  EXPECT_FALSE(GListingDetailWindow->butChengJiao->isEnabled());
  // The same window goes from a bargained listing to an open one, so the button has to be set for
  // each listing, not only switched off.
  GListingDetailWindow->Vinfo(kForeign);
  EXPECT_TRUE(GListingDetailWindow->butChengJiao->isEnabled());
  QString chatWith, dealOn;
  // Both hooks are replaced by recorders that hold references to this test's locals, so they must
  // not be called after the test returns.
  GMainWindow->Hooks.OpenChat = [&](const QString &Iid, const QString &Iname) { chatWith = Iid + "/" + Iname; };
  GMainWindow->Hooks.OpenDealRequest = [&](const QString &Iinfo, const QString &Iuser) {
    dealOn = Iinfo + "/" + Iuser;
  };
  ASSERT_TRUE(Click(GListingDetailWindow->butSendInfo));
  ASSERT_TRUE(Click(GListingDetailWindow->butChengJiao));
  Pause(50);
  // The chat hook gets the publisher's id and name, 12 and cdxb.
  EXPECT_EQ(chatWith, QStringLiteral("12/cdxb"));
  // The deal hook gets the listing first and the publisher second: listing 1, member 12.
  EXPECT_EQ(dealOn, QStringLiteral("1/12"));
  // The member's own listing refuses all three.
  GListingDetailWindow->Vinfo(kOwnToFriend);
  // It still holds 12/cdxb from the foreign listing. Emptied here, it shows at the end that the
  // refused click never reached the chat hook.
  chatWith.clear();
  struct TSelf {
    QToolButton *Button;
    const char *Caption;
    const char *Text;
  };
  // Each button is paired with the caption and text of its refusal, which are compared character
  // for character.
  for (const TSelf &s : {TSelf{GListingDetailWindow->butSendInfo, "发送信息", "不能给自已发送信息！"},
                         TSelf{GListingDetailWindow->butChengJiao, "请求成交", "不能给自已发布请求成交信息！"},
                         TSelf{GListingDetailWindow->butAddFriend, "加为好友", "不能加自已为好友！"}}) {
    // Cleared for each button, so that Last cannot return the refusal of the button before.
    FDialogs.Clear();
    ASSERT_TRUE(Click(s.Button));
    Pause(50);
    EXPECT_EQ(FDialogs.Last().Text, QString::fromUtf8(s.Text));
    EXPECT_EQ(FDialogs.Last().Caption, QString::fromUtf8(s.Caption));
  }
  EXPECT_TRUE(chatWith.isEmpty());
}

// A mark is written when a row of the list is opened for the first time. Opening the row again
// adds none, and neither does opening by id.
TEST_F(BoardWindowsTest, ReadMarkOncePerListRowNeverById) {
  const int before = Marks(FListed);
  DoubleClickRow(GMainWindow->InfoView->FInfoGrid, GDataModule->CDS_info, FListed);
  ASSERT_TRUE(GListingDetailWindow->isVisible());
  GListingDetailWindow->close();
  // Starting from 0 marks, the count is 1 after the first double-click and still 1 after the
  // second.
  EXPECT_EQ(Marks(FListed), before + 1);
  DoubleClickRow(GMainWindow->InfoView->FInfoGrid, GDataModule->CDS_info, FListed);
  GListingDetailWindow->close();
  EXPECT_EQ(Marks(FListed), before + 1);
  // A listing of its own for this half, so the mark just written for FListed cannot affect the
  // count.
  const int byId = Marks(kBargained);
  GListingDetailWindow->Vinfo(kBargained);
  GListingDetailWindow->close();
  EXPECT_EQ(Marks(kBargained), byId);
}

// Enter on a row opens it, as a double-click does.
TEST_F(BoardWindowsTest, EnterOnARowOpensTheListing) {
  board::TInfoGrid *grid = GMainWindow->InfoView->FInfoGrid;
  ASSERT_TRUE(GDataModule->CDS_info.Locate(QStringLiteral("InfoId"), FListed));
  // The key goes to the grid itself, which needs the focus; the mouse clicks of DoubleClickRow go
  // to its viewport instead.
  grid->setFocus();
  QTest::keyClick(grid, Qt::Key_Return);
  Pause(50);
  ASSERT_TRUE(WaitFor([] { return GListingDetailWindow->isVisible(); }));
  // Visibility alone would not show that the current row was opened, so the id is compared too.
  EXPECT_EQ(GListingDetailWindow->Value("InfoId").toLongLong(), FListed);
  GListingDetailWindow->close();
}

// Publishing again asks first, then hands the listing's values to a hook. The test records those
// values through a hook of its own and afterwards feeds them to the board's real hook.
TEST_F(BoardWindowsTest, PublishAgainCarriesTheFriendReceiver) {
  ReadFind(QStringLiteral("publisherUserId = 2"), QStringLiteral("我的发布"));
  TPublishPrefill got;
  bool called = false;
  GMainWindow->Hooks.ShowPublishAgain = [&](const TPublishPrefill &Ip) {
    got = Ip;
    called = true;
  };
  GListingDetailWindow->Vinfo(kOwnToFriend);
  // The answer is queued ahead of the click that raises the question. The first answer is No: the
  // hook stays uncalled and the detail window stays open.
  FDialogs.PushAnswer(false);
  ASSERT_TRUE(Click(GListingDetailWindow->ButReSend));
  Pause(50);
  EXPECT_EQ(FDialogs.Last().Text, QStringLiteral("是否确认重新发布该信息？"));
  EXPECT_FALSE(called);
  EXPECT_TRUE(GListingDetailWindow->isVisible());
  // The second answer is Yes: the hook gets the prefill and the detail window closes.
  FDialogs.PushAnswer(true);
  ASSERT_TRUE(Click(GListingDetailWindow->ButReSend));
  Pause(50);
  ASSERT_TRUE(called);
  // Listing 18 was sent only to cdxb, and that receiver has to survive into the new publication.
  EXPECT_EQ(got.ReceiverUserName, QStringLiteral("cdxb"));
  EXPECT_EQ(got.Foruminfo1, 26);
  EXPECT_FALSE(got.Info.isEmpty());
  EXPECT_FALSE(got.DepartureName.isEmpty());
  EXPECT_EQ(GFormCaption, QStringLiteral("发布信息"));
  EXPECT_FALSE(GListingDetailWindow->isVisible());

  // The board's own hook fills the publishing window.
  GPublishWindow = new TPublishWindow;
  // Installing the hooks again replaces the recording lambda set above.
  InstallBoardHooks(GMainWindow->Hooks);
  GMainWindow->Hooks.ShowPublishAgain(got);
  EXPECT_TRUE(GPublishWindow->isVisible());
  EXPECT_EQ(GPublishWindow->MemoInfo->toPlainText(), got.Info);
  EXPECT_EQ(GPublishWindow->txtAddrChuFa->text(), got.DepartureName);
  EXPECT_EQ(GPublishWindow->cbForuminfo1->KeyValue().toInt(), 26);
  // The prefill names a receiver, cdxb, and so the friends-only box is ticked.
  EXPECT_TRUE(GPublishWindow->FFriendsOnly->isChecked());
  // TearDown does not know this window, so the test deletes it and clears the global.
  delete GPublishWindow;
  GPublishWindow = nullptr;
}

TEST_F(BoardWindowsTest, DeleteOwnListingAndItsFailureText) {
  // A server of the test's own: the listing goes, and the server stops.
  QTemporaryDir dir;
  // Declared after dir, so the server is destroyed before its folder is removed.
  auto server = StartServer(dir.path(), server::ESeed::Demo);
  // The fixture's facade points at the shared server. Replacing it sends all further queries to
  // the test's own server.
  remote::GQueryFacade = std::make_unique<remote::TQueryFacade>(server->DataBasePort());
  // The new facade has no session yet: it connects with the service account first, and then the
  // member logs in on it.
  ASSERT_TRUE(remote::GQueryFacade->ReConnSvr(QStringLiteral("127.0.0.1"), -1, GSettings().ServiceAccount,
                                              GSettings().ServicePassword));
  ASSERT_NE(vtl::test::LogInMember(*remote::GQueryFacade, QStringLiteral("hbsd"), QStringLiteral("hbsd123")), 0);
  // Read after the switch of facade, so the search list comes from the test's own server.
  ReadFind(QStringLiteral("publisherUserId = 2"), QStringLiteral("我的发布"));
  GListingDetailWindow->Vinfo(kOwnToFriend);
  FDialogs.PushAnswer(true);
  ASSERT_TRUE(Click(GListingDetailWindow->butReDel));
  Pause(50);
  // The question is the first record and the outcome the last, which holds because SetUp cleared
  // the dialogs.
  EXPECT_EQ(FDialogs.Records().front().Text, QStringLiteral("是否确认删除该信息？"));
  EXPECT_EQ(FDialogs.Last().Text, QStringLiteral("信息已删除"));
  EXPECT_FALSE(GListingDetailWindow->isVisible());
  // Reading the listing again by id shows that the server has removed it, not just the window.
  GListingDetailWindow->Vinfo(kOwnToFriend);
  EXPECT_EQ(FDialogs.Last().Text, QStringLiteral("未找到该信息，可能已经删除！"));

  GListingDetailWindow->Vinfo(3);  // another listing of hbsd
  ASSERT_TRUE(GListingDetailWindow->isVisible());
  // Stopped only once listing 3 is on show, so that it is the delete and not the read that finds
  // no server.
  server->Stop();
  FDialogs.Clear();
  FDialogs.PushAnswer(true);
  ASSERT_TRUE(Click(GListingDetailWindow->butReDel));
  // The question is the first dialog and the failure the second. The failure may come only after
  // the connection attempt has run out, hence the long wait.
  ASSERT_TRUE(WaitFor([&] { return FDialogs.Count() >= 2; }, 20000));
  EXPECT_EQ(FDialogs.Last().Text, QStringLiteral("信息删除失败,请稍候再试！"));
  EXPECT_EQ(FDialogs.Last().Caption, QStringLiteral("删除信息"));
  // A failed delete leaves the listing open, so the member can try again.
  EXPECT_TRUE(GListingDetailWindow->isVisible());
  // Dropped while the stopped server object still exists, so that TearDown does not meet a facade
  // connected to it.
  remote::GQueryFacade.reset();
}

// Follows one favourites menu through all the ways of adding: the function itself, the list's
// popup and the detail window's button. It then opens an entry and empties the menu through the
// organiser.
TEST_F(BoardWindowsTest, FavouritesKeptOnceWithThirtyCharacterTitles) {
  QMenu menu;
  // The menu handed over here is the one that later additions and deletions change.
  board::CreatShouCangMemu(&menu);
  ASSERT_EQ(menu.actions().size(), 2);  // 整理收藏夹 and the separator
  EXPECT_EQ(menu.actions().at(0)->text(), QStringLiteral("整理收藏夹"));
  // A 45-character text keeps its first 30 characters as the title.
  const QString text45 = QString(45, QChar(0x8D27));
  board::AddFavourite(501, text45);
  EXPECT_EQ(FDialogs.Last().Text, QStringLiteral(" 已收藏成功！单击[我的收藏]可查看该信息"));
  ASSERT_EQ(menu.actions().size(), 3);
  EXPECT_EQ(menu.actions().at(2)->text(), text45.left(30));
  // The action's data carries the listing id, by which the entry is found and opened further down.
  EXPECT_EQ(menu.actions().at(2)->data().toLongLong(), 501);
  // Twice: refused; empty text: nothing, no message; the menu kept.
  FDialogs.Clear();
  board::AddFavourite(501, text45);
  EXPECT_EQ(FDialogs.Last().Text, QStringLiteral("该信息已收藏！"));
  EXPECT_EQ(FDialogs.Last().Caption, QStringLiteral("收藏信息"));
  FDialogs.Clear();
  board::AddFavourite(502, QString());
  EXPECT_EQ(FDialogs.Count(), 0);
  EXPECT_EQ(menu.actions().size(), 3);

  // From the main list's popup menu, then from the detail window's button.
  GMainWindow->InfoList->IsInfo = true;
  ASSERT_TRUE(GDataModule->CDS_info.Locate(QStringLiteral("InfoId"), FListed));
  auto *popup = GMainWindow->InfoView->FInfoGrid->findChild<QMenu *>(QStringLiteral("infoMenu"));
  ASSERT_TRUE(popup);
  // The popup keeps the list's current row, FListed. The menu grows from 3 entries to 4: the two
  // fixed ones, 501 and this one.
  popup->findChild<QAction *>(QStringLiteral("MenuItem2"))->trigger();
  ASSERT_TRUE(WaitFor([&] { return menu.actions().size() == 4; }));
  FDialogs.Clear();
  // The detail window opens the same row, so its button meets a listing that is already kept.
  GListingDetailWindow->infoMenuVinfoClick();
  ASSERT_TRUE(Click(GListingDetailWindow->butShouCang));
  Pause(50);
  EXPECT_EQ(FDialogs.Last().Text, QStringLiteral("该信息已收藏！"));
  GListingDetailWindow->close();
  // Opening an item reads the listing by id.
  for (QAction *a : menu.actions())
    if (a->data().toLongLong() == FListed) a->trigger();
  EXPECT_TRUE(GListingDetailWindow->isVisible());
  // An entry opened from the menu is bound to the window's own data set, not to the main list's.
  EXPECT_EQ(GListingDetailWindow->Bound(), &GListingDetailWindow->OpenedById());
  // Its 收藏 keeps the listing it shows (kept already), not the grid's
  // current row, another listing that nobody kept.
  TClientDataSet &grid = GDataModule->CDS_info;
  const int idCol = grid.FieldIndex(QStringLiteral("InfoId"));
  qint64 other = 0;
  // Cells are read by row number here; the current row is moved on purpose only by the Locate
  // below.
  for (int r = 0; r < grid.RecordCount() && !other; ++r)
    if (grid.CellValue(r, idCol).toLongLong() != FListed) other = grid.CellValue(r, idCol).toLongLong();
  ASSERT_NE(other, 0);
  // The list now stands on a listing other than the one shown. If the button went by the current
  // row, it would add a fifth entry instead of refusing.
  ASSERT_TRUE(grid.Locate(QStringLiteral("InfoId"), other));
  FDialogs.Clear();
  ASSERT_TRUE(Click(GListingDetailWindow->butShouCang));
  Pause(50);
  EXPECT_EQ(FDialogs.Last().Text, QStringLiteral("该信息已收藏！"));
  EXPECT_EQ(menu.actions().size(), 4);
  GListingDetailWindow->close();

  // The organiser deletes after asking and rebuilds the menu on closing.
  menu.actions().at(0)->trigger();
  ASSERT_TRUE(GFavouritesWindow->isVisible());
  // The two rows are listing 501 and FListed.
  EXPECT_EQ(GFavouritesWindow->FFavouriteGrid->model()->rowCount(), 2);
  EXPECT_TRUE(GFavouritesWindow->butDel->isEnabled());
  // Each deletion asks its own question, so an answer is queued before each click.
  FDialogs.PushAnswer(true);
  ASSERT_TRUE(Click(GFavouritesWindow->butDel));
  Pause(50);
  EXPECT_EQ(FDialogs.Last().Text, QStringLiteral("是否确认删除收藏的信息?"));
  FDialogs.PushAnswer(true);
  ASSERT_TRUE(Click(GFavouritesWindow->butDel));
  Pause(50);
  EXPECT_EQ(GFavouritesWindow->FFavouriteGrid->model()->rowCount(), 0);
  // With no row left there is nothing to delete, and the button goes off.
  EXPECT_FALSE(GFavouritesWindow->butDel->isEnabled());
  ASSERT_TRUE(Click(GFavouritesWindow->FClose));
  Pause(50);
  // Only the organiser's entry and the separator remain once the window has closed.
  EXPECT_EQ(menu.actions().size(), 2);
}

TEST_F(BoardWindowsTest, MapButtonWritesTheRoutePageAndClosingReturnsToTheBoard) {
  // QFile::copy does not overwrite, so a template left in the folder would make the copy fail.
  QFile::remove(GAppDir + QStringLiteral("DiTu.txt"));
  ASSERT_TRUE(
      QFile::copy(QStringLiteral(VTL_SOURCE_DIR "/data/client/DiTu.txt"), GAppDir + QStringLiteral("DiTu.txt")));
  // Starts on the board's tab, so that the change to the map and the return can both be seen.
  GMainWindow->pgMain->setCurrentWidget(GMainWindow->tabMain);
  ReadFind(QStringLiteral("InfoId = 1"), QStringLiteral("我的搜索"));
  // The signal is emitted directly, without a click on a button. The route is that of listing 1,
  // which ReadFind has just loaded.
  emit GMainWindow->InfoList->MapClicked(false);
  Pause(50);
  EXPECT_EQ(GMainWindow->pgMain->currentWidget(), GMainWindow->tabSubMain);
  // The map is not a window of its own but is placed inside the main window's second tab.
  EXPECT_EQ(GRouteMapWindow->parentWidget(), GMainWindow->tabSubMain);
  // Listing 1: 浙江-杭州-临安 to 山东-东营-利津.
  EXPECT_EQ(GRouteMapWindow->txtChuFa->text(), QStringLiteral("浙江,杭州市,临安"));
  EXPECT_EQ(GRouteMapWindow->txtMuDi->text(), QStringLiteral("山东,东营市,利津"));
  // DiTu.html is written from the template DiTu.txt in the same folder.
  QFile page(GAppDir + QStringLiteral("DiTu.html"));
  ASSERT_TRUE(page.open(QIODevice::ReadOnly));
  // In the page the place also gets 政府 appended, which the edit does not show.
  EXPECT_TRUE(QString::fromUtf8(page.readAll()).contains(QStringLiteral("浙江,杭州市,临安政府")));
  EXPECT_EQ(GRouteMapWindow->WebB->Url(), QUrl::fromLocalFile(page.fileName()));
  // This button closes the map and brings the board's tab back.
  ASSERT_TRUE(Click(GRouteMapWindow->butAdd100User));
  Pause(50);
  EXPECT_EQ(GMainWindow->pgMain->currentWidget(), GMainWindow->tabMain);

  // A broken template: a clear message, not a broken page.
  QFile broken(GAppDir + QStringLiteral("DiTu.txt"));
  // Truncates the copy in the application folder; the template in the source tree stays as it is.
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
  broken.write("<html>\n</html>\n");
  broken.close();
  FDialogs.Clear();
  // Without the expected template content the call returns false, and the message names the file
  // at fault.
  EXPECT_FALSE(GRouteMapWindow->FindRouteClick());
  EXPECT_TRUE(FDialogs.Last().Text.contains(QStringLiteral("DiTu.txt")));
}

TEST_F(BoardWindowsTest, HelpOpensTheManualOfTheMemberKind) {
  for (int admin : {0, 1}) {
    // Set directly instead of logging in as another member; the hook must read it at the time of
    // the call.
    GIsAdmin = admin;
    GMainWindow->Hooks.ShowHelp();
    Pause(20);
    const QString expected =
        GAppDir + (admin ? QStringLiteral("使用说明-管理员.mht") : QStringLiteral("使用说明-用户.mht"));
    EXPECT_EQ(GHelpWindow->WebB->Url(), QUrl::fromLocalFile(expected));
    EXPECT_EQ(GMainWindow->pgMain->currentWidget(), GMainWindow->tabSubMain);
    // Closing returns to the board's tab. Otherwise the second round would find tabSubMain still
    // current from the first, and its check would prove nothing.
    ASSERT_TRUE(Click(GHelpWindow->butCancel));
    Pause(50);
    EXPECT_EQ(GMainWindow->pgMain->currentWidget(), GMainWindow->tabMain);
  }
}

}  // namespace
}  // namespace vtl::test
