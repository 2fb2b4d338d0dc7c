// The listing detail window, the favourites and the route map against the
// demo server, logged in as hbsd (member 2).
#include <unistd.h>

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
#include "platform/ui/DBLookupCombo.h"
#include "remote/QueryFacade.h"
#include "session/SessionState.h"
#include "shell/LoginWindow.h"
#include "shell/MainWindow.h"
#include "support/Ui.h"
#include "support/Wait.h"

namespace vtl::test {
namespace {

constexpr qint64 kForeign = 1;       // by cdxb (12), board 26
constexpr qint64 kOwnToFriend = 18;  // by hbsd, sent only to cdxb
constexpr qint64 kBargained = 30;

class BoardWindowsTest : public TShellFixture {
 protected:
  void SetUp() override {
    // Qt WebEngine's sandbox cannot run as root: tests run as root run the
    // engine without it (read when the first web view starts the engine).
    if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    TShellFixture::SetUp();
    CreateMainWindow(SharedServer().DataBasePort());
    ASSERT_TRUE(WaitReady()) << State().toStdString();
    FrmMain->WaitSync(1000);
    FrmVInfo = new TFrmVInfo;
    FrmShouCang = new TFrmShouCang;
    FrmDiTu = new TFrmDiTu;
    FrmHelp = new TFrmHelp;
    SetMainHost(FrmMain);
    InstallBoardHooks(FrmMain->Hooks);
    AttachBoardWindows(FrmMain->InfoList, FrmMain->InfoView);
    TypeInto(FrmLogin, QStringLiteral("UserName"), QStringLiteral("hbsd"));
    TypeInto(FrmLogin, QStringLiteral("Password"), QStringLiteral("hbsd123"));
    Click(FrmLogin, QStringLiteral("butLogin"));
    ASSERT_EQ(GUserID, 2);
    ASSERT_TRUE(WaitFor([] { return dmMain->CDS_info.Active() && !dmMain->CDS_info.IsEmpty(); }, 10000));
    // The place refresh writes the local database while it runs.
    ASSERT_TRUE(WaitFor([] { return !FrmMain->AddrRefreshRunning(); }, 120000));
    // A foreign listing that the main list shows.
    TClientDataSet &info = dmMain->CDS_info;
    for (info.First(); !info.Eof() && FListed == 0; info.Next())
      if (info.FieldByName(QStringLiteral("publisherUserId"))->AsInteger() != 2)
        FListed = info.FieldByName(QStringLiteral("InfoId"))->AsString().toLongLong();
    ASSERT_NE(FListed, 0);
    FDialogs.Clear();
  }
  void TearDown() override {
    for (QWidget *w : {static_cast<QWidget *>(FrmVInfo), static_cast<QWidget *>(FrmShouCang),
                       static_cast<QWidget *>(FrmDiTu), static_cast<QWidget *>(FrmHelp)})
      delete w;
    FrmVInfo = nullptr, FrmShouCang = nullptr, FrmDiTu = nullptr, FrmHelp = nullptr;
    TShellFixture::TearDown();
  }
  // Reads listings into the search list as the search panel does and shows
  // the panel under Icaption.
  void ReadFind(const QString &Iwhere, const QString &Icaption) {
    remote::GRmoHelper->OpenDataset(&dmMain->CDS_infoFind, QStringLiteral("select * from VInfoFind Where ") + Iwhere);
    FrmMain->InfoView->panFindOldtxt->setText(Icaption);
    FrmMain->InfoView->PanInfoFind->show();
  }
  // Double-clicks the row of Igrid whose listing is IinfoId.
  void DoubleClickRow(board::TInfoGrid *Igrid, TClientDataSet &Iset, qint64 IinfoId) {
    ASSERT_TRUE(Iset.Locate(QStringLiteral("InfoId"), IinfoId)) << IinfoId;
    const QModelIndex at = Igrid->currentIndex();
    ASSERT_TRUE(at.isValid());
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
  int Marks(qint64 IinfoId) {
    TLocalQuery q(&dmMain->conn);
    q.SetSQL(QStringLiteral("select count(*) as n from InfoReaded where InfoId = %1").arg(IinfoId));
    q.Open();
    return q.FieldByName(QStringLiteral("n"))->AsInteger();
  }
};

TEST_F(BoardWindowsTest, OwnButtonsFollowTheListAndTheOwner) {
  // From the main list: never the own-listing buttons, even under 我的发布.
  ReadFind(QStringLiteral("publisherUserId = 2"), QStringLiteral("我的发布"));
  FrmMain->InfoList->IsInfo = true;
  ASSERT_TRUE(dmMain->CDS_info.Locate(QStringLiteral("InfoId"), FListed));
  FrmVInfo->infoMenuVinfoClick();
  ASSERT_TRUE(FrmVInfo->isVisible());
  EXPECT_FALSE(FrmVInfo->ButReSend->isVisible());
  EXPECT_FALSE(FrmVInfo->butReDel->isVisible());
  EXPECT_EQ(GCurInfoId, QString::number(FListed));
  EXPECT_EQ(FrmVInfo->findChild<QLabel *>(QStringLiteral("corporatename"))->text(),
            dmMain->CDS_info.FieldByName(QStringLiteral("corporatename"))->AsString());
  EXPECT_EQ(FrmVInfo->Info->toPlainText(), dmMain->CDS_info.FieldByName(QStringLiteral("Info"))->AsString());
  // The window follows the list's current row.
  dmMain->CDS_info.Next();
  EXPECT_EQ(FrmVInfo->Info->toPlainText(), dmMain->CDS_info.FieldByName(QStringLiteral("Info"))->AsString());
  FrmVInfo->close();
  EXPECT_TRUE(GCurInfoId.isEmpty());

  // From the search list under 我的发布: the member's own listing.
  FrmMain->InfoList->IsInfo = false;
  ASSERT_TRUE(dmMain->CDS_infoFind.Locate(QStringLiteral("InfoId"), kOwnToFriend));
  FrmVInfo->infoMenuVinfoClick();
  EXPECT_TRUE(FrmVInfo->ButReSend->isVisible());
  EXPECT_TRUE(FrmVInfo->butReDel->isVisible());
  EXPECT_EQ(FrmVInfo->panButtons->layout()->contentsMargins().left(), 50);
  FrmVInfo->close();

  // By id: own under 我的发布 shows them, a foreign listing does not.
  FrmVInfo->Vinfo(kOwnToFriend);
  EXPECT_TRUE(FrmVInfo->ButReSend->isVisible());
  EXPECT_EQ(FrmVInfo->panButtons->layout()->contentsMargins().left(), 2);
  FrmVInfo->Vinfo(kForeign);
  EXPECT_FALSE(FrmVInfo->ButReSend->isVisible());
  EXPECT_FALSE(FrmVInfo->butReDel->isVisible());
  FrmVInfo->close();

  // A listing that no longer exists.
  FrmVInfo->Vinfo(99999999);
  EXPECT_EQ(FDialogs.Last().Text, QStringLiteral("未找到该信息，可能已经删除！"));
  EXPECT_EQ(FDialogs.Last().Caption, QStringLiteral("收藏信息"));
  EXPECT_FALSE(FrmVInfo->isVisible());
}

TEST_F(BoardWindowsTest, DealButtonOffForABargainedListingAndSelfChecks) {
  FrmVInfo->Vinfo(kBargained);
  EXPECT_FALSE(FrmVInfo->butChengJiao->isEnabled());
  FrmVInfo->Vinfo(kForeign);
  EXPECT_TRUE(FrmVInfo->butChengJiao->isEnabled());
  QString chatWith, dealOn;
  FrmMain->Hooks.OpenChat = [&](const QString &Iid, const QString &Iname) { chatWith = Iid + "/" + Iname; };
  FrmMain->Hooks.OpenDealRequest = [&](const QString &Iinfo, const QString &Iuser) { dealOn = Iinfo + "/" + Iuser; };
  ASSERT_TRUE(Click(FrmVInfo->butSendInfo));
  ASSERT_TRUE(Click(FrmVInfo->butChengJiao));
  Pause(50);
  EXPECT_EQ(chatWith, QStringLiteral("12/cdxb"));
  EXPECT_EQ(dealOn, QStringLiteral("1/12"));
  // The member's own listing refuses all three.
  FrmVInfo->Vinfo(kOwnToFriend);
  chatWith.clear();
  struct TSelf {
    QToolButton *Button;
    const char *Caption;
    const char *Text;
  };
  for (const TSelf &s : {TSelf{FrmVInfo->butSendInfo, "发送信息", "不能给自已发送信息！"},
                         TSelf{FrmVInfo->butChengJiao, "请求成交", "不能给自已发布请求成交信息！"},
                         TSelf{FrmVInfo->butAddFriend, "加为好友", "不能加自已为好友！"}}) {
    FDialogs.Clear();
    ASSERT_TRUE(Click(s.Button));
    Pause(50);
    EXPECT_EQ(FDialogs.Last().Text, QString::fromUtf8(s.Text));
    EXPECT_EQ(FDialogs.Last().Caption, QString::fromUtf8(s.Caption));
  }
  EXPECT_TRUE(chatWith.isEmpty());
}

TEST_F(BoardWindowsTest, ReadMarkOncePerListRowNeverById) {
  const int before = Marks(FListed);
  DoubleClickRow(FrmMain->InfoView->cxGridInfo, dmMain->CDS_info, FListed);
  ASSERT_TRUE(FrmVInfo->isVisible());
  FrmVInfo->close();
  EXPECT_EQ(Marks(FListed), before + 1);
  DoubleClickRow(FrmMain->InfoView->cxGridInfo, dmMain->CDS_info, FListed);
  FrmVInfo->close();
  EXPECT_EQ(Marks(FListed), before + 1);
  const int byId = Marks(kBargained);
  FrmVInfo->Vinfo(kBargained);
  FrmVInfo->close();
  EXPECT_EQ(Marks(kBargained), byId);
}

TEST_F(BoardWindowsTest, PublishAgainCarriesTheFriendReceiver) {
  ReadFind(QStringLiteral("publisherUserId = 2"), QStringLiteral("我的发布"));
  TPublishPrefill got;
  bool called = false;
  FrmMain->Hooks.ShowPublishAgain = [&](const TPublishPrefill &Ip) {
    got = Ip;
    called = true;
  };
  FrmVInfo->Vinfo(kOwnToFriend);
  FDialogs.PushAnswer(false);
  ASSERT_TRUE(Click(FrmVInfo->ButReSend));
  Pause(50);
  EXPECT_EQ(FDialogs.Last().Text, QStringLiteral("是否确认重新发布该信息？"));
  EXPECT_FALSE(called);
  EXPECT_TRUE(FrmVInfo->isVisible());
  FDialogs.PushAnswer(true);
  ASSERT_TRUE(Click(FrmVInfo->ButReSend));
  Pause(50);
  ASSERT_TRUE(called);
  EXPECT_EQ(got.ReceiverUserName, QStringLiteral("cdxb"));
  EXPECT_EQ(got.Foruminfo1, 26);
  EXPECT_FALSE(got.Info.isEmpty());
  EXPECT_FALSE(got.DepartureName.isEmpty());
  EXPECT_EQ(GFormCaption, QStringLiteral("发布信息"));
  EXPECT_FALSE(FrmVInfo->isVisible());

  // The board's own hook fills the publishing window.
  FrmInfo = new TFrmInfo;
  InstallBoardHooks(FrmMain->Hooks);
  FrmMain->Hooks.ShowPublishAgain(got);
  EXPECT_TRUE(FrmInfo->isVisible());
  EXPECT_EQ(FrmInfo->MemoInfo->toPlainText(), got.Info);
  EXPECT_EQ(FrmInfo->txtAddrChuFa->text(), got.DepartureName);
  EXPECT_EQ(FrmInfo->cbForuminfo1->KeyValue().toInt(), 26);
  EXPECT_TRUE(FrmInfo->cxCheckBox1->isChecked());
  delete FrmInfo;
  FrmInfo = nullptr;
}

TEST_F(BoardWindowsTest, DeleteOwnListingAndItsFailureText) {
  // A server of the test's own: the listing goes, and the server stops.
  QTemporaryDir dir;
  auto server = StartServer(dir.path(), server::ESeed::Demo);
  remote::GRmoHelper = std::make_unique<remote::TRmoHelper>(server->DataBasePort());
  ASSERT_TRUE(remote::GRmoHelper->ReConnSvr(QStringLiteral("127.0.0.1"), -1, GSettings().ServiceAccount,
                                            GSettings().ServicePassword));
  ReadFind(QStringLiteral("publisherUserId = 2"), QStringLiteral("我的发布"));
  FrmVInfo->Vinfo(kOwnToFriend);
  FDialogs.PushAnswer(true);
  ASSERT_TRUE(Click(FrmVInfo->butReDel));
  Pause(50);
  EXPECT_EQ(FDialogs.Records().front().Text, QStringLiteral("是否确认删除该信息？"));
  EXPECT_EQ(FDialogs.Last().Text, QStringLiteral("信息已删除"));
  EXPECT_FALSE(FrmVInfo->isVisible());
  FrmVInfo->Vinfo(kOwnToFriend);
  EXPECT_EQ(FDialogs.Last().Text, QStringLiteral("未找到该信息，可能已经删除！"));

  FrmVInfo->Vinfo(3);  // another listing of hbsd
  ASSERT_TRUE(FrmVInfo->isVisible());
  server->Stop();
  FDialogs.Clear();
  FDialogs.PushAnswer(true);
  ASSERT_TRUE(Click(FrmVInfo->butReDel));
  ASSERT_TRUE(WaitFor([&] { return FDialogs.Count() >= 2; }, 20000));
  EXPECT_EQ(FDialogs.Last().Text, QStringLiteral("信息删除失败,请稍候再试！"));
  EXPECT_EQ(FDialogs.Last().Caption, QStringLiteral("删除信息"));
  EXPECT_TRUE(FrmVInfo->isVisible());
  remote::GRmoHelper.reset();
}

TEST_F(BoardWindowsTest, FavouritesKeptOnceWithThirtyCharacterTitles) {
  QMenu menu;
  board::CreatShouCangMemu(&menu);
  ASSERT_EQ(menu.actions().size(), 2);  // 整理收藏夹 and the separator
  EXPECT_EQ(menu.actions().at(0)->text(), QStringLiteral("整理收藏夹"));
  // A 45-character text keeps its first 30 characters as the title.
  const QString text45 = QString(45, QChar(0x8D27));
  board::AddFavourite(501, text45);
  EXPECT_EQ(FDialogs.Last().Text, QStringLiteral(" 已收藏成功！单击[我的收藏]可查看该信息"));
  ASSERT_EQ(menu.actions().size(), 3);
  EXPECT_EQ(menu.actions().at(2)->text(), text45.left(30));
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
  FrmMain->InfoList->IsInfo = true;
  ASSERT_TRUE(dmMain->CDS_info.Locate(QStringLiteral("InfoId"), FListed));
  auto *popup = FrmMain->InfoView->cxGridInfo->findChild<QMenu *>(QStringLiteral("infoMenu"));
  ASSERT_TRUE(popup);
  popup->findChild<QAction *>(QStringLiteral("MenuItem2"))->trigger();
  ASSERT_EQ(menu.actions().size(), 4);
  FDialogs.Clear();
  FrmVInfo->infoMenuVinfoClick();
  ASSERT_TRUE(Click(FrmVInfo->butShouCang));
  Pause(50);
  EXPECT_EQ(FDialogs.Last().Text, QStringLiteral("该信息已收藏！"));
  FrmVInfo->close();
  // Opening an item reads the listing by id.
  for (QAction *a : menu.actions())
    if (a->data().toLongLong() == FListed) a->trigger();
  EXPECT_TRUE(FrmVInfo->isVisible());
  EXPECT_EQ(FrmVInfo->Bound(), &dmMain->CDS_VinfoTemp);
  FrmVInfo->close();

  // The organiser deletes after asking and rebuilds the menu on closing.
  menu.actions().at(0)->trigger();
  ASSERT_TRUE(FrmShouCang->isVisible());
  EXPECT_EQ(FrmShouCang->cxGrid1->model()->rowCount(), 2);
  EXPECT_TRUE(FrmShouCang->butDel->isEnabled());
  FDialogs.PushAnswer(true);
  ASSERT_TRUE(Click(FrmShouCang->butDel));
  Pause(50);
  EXPECT_EQ(FDialogs.Last().Text, QStringLiteral("是否确认删除收藏的信息?"));
  FDialogs.PushAnswer(true);
  ASSERT_TRUE(Click(FrmShouCang->butDel));
  Pause(50);
  EXPECT_EQ(FrmShouCang->cxGrid1->model()->rowCount(), 0);
  EXPECT_FALSE(FrmShouCang->butDel->isEnabled());
  ASSERT_TRUE(Click(FrmShouCang->cxButton1));
  Pause(50);
  EXPECT_EQ(menu.actions().size(), 2);
}

TEST_F(BoardWindowsTest, MapButtonWritesTheRoutePageAndClosingReturnsToTheBoard) {
  QFile::remove(GAppDir + QStringLiteral("DiTu.txt"));
  ASSERT_TRUE(
      QFile::copy(QStringLiteral(VTL_SOURCE_DIR "/data/client/DiTu.txt"), GAppDir + QStringLiteral("DiTu.txt")));
  FrmMain->pgMain->setCurrentWidget(FrmMain->tabMain);
  ReadFind(QStringLiteral("InfoId = 1"), QStringLiteral("我的搜索"));
  emit FrmMain->InfoList->MapClicked(false);
  Pause(50);
  EXPECT_EQ(FrmMain->pgMain->currentWidget(), FrmMain->tabSubMain);
  EXPECT_EQ(FrmDiTu->parentWidget(), FrmMain->tabSubMain);
  // Listing 1: 浙江-杭州-临安 to 山东-东营-利津.
  EXPECT_EQ(FrmDiTu->txtChuFa->text(), QStringLiteral("浙江,杭州市,临安"));
  EXPECT_EQ(FrmDiTu->txtMuDi->text(), QStringLiteral("山东,东营市,利津"));
  QFile page(GAppDir + QStringLiteral("DiTu.html"));
  ASSERT_TRUE(page.open(QIODevice::ReadOnly));
  EXPECT_TRUE(QString::fromUtf8(page.readAll()).contains(QStringLiteral("浙江,杭州市,临安政府")));
  EXPECT_EQ(FrmDiTu->WebB->Url(), QUrl::fromLocalFile(page.fileName()));
  ASSERT_TRUE(Click(FrmDiTu->butAdd100User));
  Pause(50);
  EXPECT_EQ(FrmMain->pgMain->currentWidget(), FrmMain->tabMain);

  // A broken template: a clear message, not a broken page.
  QFile broken(GAppDir + QStringLiteral("DiTu.txt"));
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
  broken.write("<html>\n</html>\n");
  broken.close();
  FDialogs.Clear();
  EXPECT_FALSE(FrmDiTu->RzBitBtn1Click());
  EXPECT_TRUE(FDialogs.Last().Text.contains(QStringLiteral("DiTu.txt")));
}

TEST_F(BoardWindowsTest, HelpOpensTheManualOfTheMemberKind) {
  for (int admin : {0, 1}) {
    GIsAdmin = admin;
    FrmMain->Hooks.ShowHelp();
    Pause(20);
    const QString expected =
        GAppDir + (admin ? QStringLiteral("使用说明-管理员.mht") : QStringLiteral("使用说明-用户.mht"));
    EXPECT_EQ(FrmHelp->WebB->Url(), QUrl::fromLocalFile(expected));
    EXPECT_EQ(FrmMain->pgMain->currentWidget(), FrmMain->tabSubMain);
    ASSERT_TRUE(Click(FrmHelp->butCancel));
    Pause(50);
    EXPECT_EQ(FrmMain->pgMain->currentWidget(), FrmMain->tabMain);
  }
}

}  // namespace
}  // namespace vtl::test
