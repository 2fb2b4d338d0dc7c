/*
 * Drives the listing window's two lists, the main one and the search list, against a server seeded
 * with numbered listings, and checks what the grids, labels and buttons show afterwards. Reads run
 * in the background, so a test starts one, waits until the list is idle, and only then looks at
 * rows or counters. Polls are started by calling the timer's handler directly instead of waiting
 * for a tick. Both lists share the bottom paging buttons, which follow the search list while its
 * panel is open and the main list otherwise. Further tests cover read marks, lost connections,
 * stored layouts and the limit on merged rows.
 */
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>

#include "BoardFixture.h"
#include "board/InfoSql.h"
#include "board/ReadMarks.h"
#include "platform/core/Utils.h"

using namespace vtl;
using namespace vtl::board;
using namespace vtl::board::test;

namespace {

class InfoListTest : public TBoardFixture {};

TEST_F(InfoListTest, FirstPageNewestFirstWithItsLabel) {
  SeedRange(1, 250);
  ReadBoard26();
  // A page holds 100 rows, so 250 listings make three pages: 250 down to 151 here, 150 to 51 next,
  // and the remaining 50 on the last.
  ASSERT_EQ(ShownRows(), 100);
  EXPECT_EQ(ShownId(0), 250);
  EXPECT_EQ(ShownId(99), 151);
  EXPECT_EQ(FView->FPageLabel->text(), QStringLiteral("第1/3页,共250条"));
  EXPECT_EQ(FList->Main().AllPages, 3);
  for (QToolButton *b : FView->MainButtons()) EXPECT_TRUE(b->isEnabled());
  for (QToolButton *b : FView->SharedButtons()) EXPECT_TRUE(b->isEnabled());
  EXPECT_EQ(FList->StatusPanel()->text(), TInfoList::DoneText());
  EXPECT_FALSE(FView->Busy());
  EXPECT_TRUE(FList->Timer()->isActive());
  EXPECT_EQ(FDm->CDS_info.RecNo(), 1);
}

TEST_F(InfoListTest, PagingMovesAndStopsAtBothEnds) {
  SeedRange(1, 250);
  ReadBoard26();
  // Pages count from 0 here while the label counts from 1. The first listing of a page is 250 -
  // 100 * page, so page 2 starts with 50. The third and sixth steps press a button at the end
  // already reached and must change nothing; the last two use the bottom buttons.
  const struct {
    QToolButton *button;
    int page;
    qint64 first;
  } steps[] = {
      {FView->FNextPage, 1, 150},     {FView->FNextPage, 2, 50},         {FView->FNextPage, 2, 50},
      {FView->FPreviousPage, 1, 150}, {FView->FFirstPage, 0, 250},       {FView->FPreviousPage, 0, 250},
      {FView->FLastPage, 2, 50},      {FView->FBottomFirstPage, 0, 250}, {FView->FBottomLastPage, 2, 50},
  };
  for (const auto &s : steps) {
    Click(s.button);
    EXPECT_EQ(FList->Main().CurrentPage, s.page) << s.button->objectName().toStdString();
    EXPECT_EQ(ShownId(0), s.first) << s.button->objectName().toStdString();
    EXPECT_EQ(FView->FPageLabel->text(), PageLabel(s.page + 1, 3, 250));
  }
  EXPECT_EQ(ShownRows(), 50);  // the last page holds the rest, no empty page after it
}

TEST_F(InfoListTest, BottomButtonsPageTheSearchListWhileItsPanelShows) {
  SeedRange(1, 250);
  ReadBoard26();
  Click(FView->FNextPage);  // main list on page 2
  FView->panFindOldtxt->setText(QStringLiteral("我的搜索"));
  // Two apostrophes are how SQL writes one apostrophe inside a quoted string. The condition lets
  // every seeded listing through, so the search list has the same 250 rows and three pages as the
  // main list, and only the page index tells them apart.
  FList->OldFindWhereStr = QStringLiteral("  publishTime >= ''1900-01-01 00:00:00''");
  FList->ReadInfoFind();
  ASSERT_TRUE(WaitFor([this] { return Idle() && !FReading; }));
  ASSERT_FALSE(FView->PanInfoFind->isHidden());
  EXPECT_TRUE(FView->FPageLabel->isHidden());
  EXPECT_EQ(FView->LabInfoFindNum->text(), PageLabel(1, 3, 250));
  EXPECT_EQ(ShownId(0, true), 250);
  EXPECT_EQ(FList->Main().CurrentPage, 1);

  Click(FView->FBottomNextPage);  // bottom "下一页"
  EXPECT_EQ(FList->Find().CurrentPage, 1);
  EXPECT_EQ(ShownId(0, true), 150);
  EXPECT_EQ(FList->Main().CurrentPage, 1);  // the main list did not move
  EXPECT_EQ(ShownId(0), 150);
  Click(FView->FBottomLastPage);
  EXPECT_EQ(FList->Find().CurrentPage, 2);
  EXPECT_EQ(FView->LabInfoFindNum->text(), PageLabel(3, 3, 250));

  // A search with one page disables the bottom buttons; closing the panel
  // gives them back to the main list with the state of its "上一页".
  FList->OldFindWhereStr = QStringLiteral("  InfoId <= 5");
  FList->ReadInfoFind();
  ASSERT_TRUE(WaitFor([this] { return Idle() && !FReading; }));
  EXPECT_EQ(ShownRows(true), 5);
  for (QToolButton *b : FView->SharedButtons()) EXPECT_FALSE(b->isEnabled());
  // The main list is still on its second page, so its previous button is enabled. That is the
  // state the bottom buttons must take over when the panel closes, although the one-page search
  // has just disabled them.
  ASSERT_TRUE(FView->FPreviousPage->isEnabled());
  FView->FCloseFind->click();
  EXPECT_TRUE(FView->PanInfoFind->isHidden());
  EXPECT_FALSE(FView->FPageLabel->isHidden());
  EXPECT_FALSE(FDm->CDS_infoFind.Active());
  EXPECT_TRUE(FView->panFindOldtxt->text().isEmpty());
  for (QToolButton *b : FView->SharedButtons()) EXPECT_TRUE(b->isEnabled());
  // The same bottom button now moves the main list, from its second page back to the first.
  Click(FView->FBottomFirstPage);
  EXPECT_EQ(FList->Main().CurrentPage, 0);
  EXPECT_EQ(ShownId(0), 250);
}

// A listing deleted from the search list's second page: the list is read
// again on that page, and a last page left empty gives way to the one before.
TEST_F(InfoListTest, SearchListReadAgainKeepsItsPage) {
  SeedRange(1, 202);
  ReadBoard26();
  FView->panFindOldtxt->setText(QStringLiteral("我的发布"));
  FList->OldFindWhereStr = QStringLiteral("  publishTime >= ''1900-01-01 00:00:00''");
  FList->ReadInfoFind();
  ASSERT_TRUE(WaitFor([this] { return Idle() && !FReading; }));
  Click(FView->FBottomNextPage);
  ASSERT_EQ(FList->Find().CurrentPage, 1);
  ASSERT_EQ(ShownId(0, true), 102);

  // Deletes behind the list's back, straight in the server's database, so only a new read can
  // reveal it. The connection is switched to server mode for the statement and back to client mode
  // before the lease ends, so the mode does not leak to whoever gets the connection next.
  auto remove = [this](qint64 Iid) {
    auto lease = FServer->Db().Acquire();
    lease->SetMode(server::EAccessMode::Server);
    lease->Exec(QStringLiteral("DELETE FROM WL_info WHERE InfoId = ?"), {QVariant(Iid)});
    lease->SetMode(server::EAccessMode::Client);
  };
  // Listing 150 was on the first page, so the rest move up by one: the second page now starts with
  // 101 instead of 102, and 201 listings still need three pages.
  remove(150);
  FList->ReadInfoFindAgain();
  ASSERT_TRUE(WaitFor([this] { return Idle() && !FReading; }));
  EXPECT_EQ(FList->Find().CurrentPage, 1);
  EXPECT_EQ(ShownId(0, true), 101);
  EXPECT_EQ(FView->LabInfoFindNum->text(), PageLabel(2, 3, 201));

  Click(FView->FBottomLastPage);  // page 3 holds listing 1 alone
  ASSERT_EQ(ShownRows(true), 1);
  remove(1);
  FList->ReadInfoFindAgain();
  ASSERT_TRUE(WaitFor([this] { return Idle() && !FReading; }));
  // With 200 listings left there are two pages, so index 2 no longer exists and the list falls
  // back to index 1, which is full.
  EXPECT_EQ(FList->Find().CurrentPage, 1);
  EXPECT_EQ(ShownRows(true), 100);
  EXPECT_EQ(FView->LabInfoFindNum->text(), PageLabel(2, 2, 200));
}

TEST_F(InfoListTest, QueryWithoutRowsShowsOnePageOfNothing) {
  SeedRange(1, 20);
  FList->ForuStr1 = QStringLiteral(" Foruminfo1 = 99");
  FList->ReadInfo();
  ASSERT_TRUE(WaitFor([this] { return Idle() && !FReading; }));
  EXPECT_EQ(ShownRows(), 0);
  // An empty result still counts as one page, so the label never reads page 1 of 0. With nowhere
  // to go, the buttons of both groups are disabled.
  EXPECT_EQ(FView->FPageLabel->text(), QStringLiteral("第1/1页,共0条"));
  for (QToolButton *b : FView->MainButtons()) EXPECT_FALSE(b->isEnabled());
  for (QToolButton *b : FView->SharedButtons()) EXPECT_FALSE(b->isEnabled());
  EXPECT_EQ(TInfoGrid::EmptyText(), QStringLiteral("零点清零，快发布信息抢占先机！"));
}

TEST_F(InfoListTest, ExactMultipleOfThePageSizeHasNoEmptyPage) {
  SeedRange(1, 200);
  ReadBoard26();
  // 200 listings fill two pages exactly; rounding up carelessly would give a third page with no
  // rows.
  EXPECT_EQ(FList->Main().AllPages, 2);
  Click(FView->FLastPage);
  EXPECT_EQ(ShownRows(), 100);
  EXPECT_EQ(ShownId(0), 100);
}

TEST_F(InfoListTest, LeadingAndIsCleanedForThePageReadOnly) {
  std::vector<TListing> rows;
  // Every third listing departs from place 2, which makes 10 of the 30 match the condition set
  // below.
  for (qint64 id = 1; id <= 30; ++id) rows.push_back({id, 26, id % 3 == 0 ? 2 : 5});
  Seed(rows);
  FList->NewFindWhereChuFa = QStringLiteral(" and departure1 = 2");
  FList->NewFindWhereChuFaText = QStringLiteral("出发地：上海");
  FList->ReadInfo();
  ASSERT_TRUE(WaitFor([this] { return Idle() && !FReading; }));
  // The two statements treat the condition differently: the page read loses the leading "and",
  // while the count keeps it together with a trailing space. Both add the receiver condition, and
  // both must find the same 10 listings, or the label would disagree with the rows.
  EXPECT_TRUE(FList->StatementOf(FList->BMDReadInfo())
                  .endsWith("@strWhere ='departure1 = 2 and ReceiverUserId = 0',@UserId=7"));
  EXPECT_TRUE(FList->StatementOf(FList->BMDInfoNum())
                  .endsWith("@strWhere =' and departure1 = 2 and ReceiverUserId = 0 ',@UserId=7"));
  EXPECT_EQ(ShownRows(), 10);
  EXPECT_EQ(FList->Main().AllRecords, 10);
  EXPECT_EQ(FView->txtFindTxt->text(), QStringLiteral("出发地：上海  "));
}

TEST_F(InfoListTest, DirectedListingsAndKeywordsWithApostrophes) {
  // Only listing 1 may appear: listing 2 lacks the keyword, and listing 3 has it but is directed
  // to member 9, while the list reads those with receiver 0. The apostrophe in the keyword has to
  // survive quoting in the statement and still show unchanged in the filter text.
  Seed({{1, 26, 0, 0, QStringLiteral("钢材 O'Neil")},
        {2, 26, 0, 0, QStringLiteral("木材")},
        {3, 26, 0, 9, QStringLiteral("O'Neil 私信")}});
  FList->ForuStr1 = QStringLiteral(" Foruminfo1 = 26");
  FList->WhereGuoLv = KeywordLike(QStringLiteral("O'Neil"));
  FList->WhereGuoLvText = QStringLiteral("O'Neil");
  FList->ReadInfo();
  ASSERT_TRUE(WaitFor([this] { return Idle() && !FReading; }));
  ASSERT_EQ(ShownRows(), 1);
  EXPECT_EQ(ShownId(0), 1);
  EXPECT_TRUE(FView->txtFindTxt->text().endsWith(QStringLiteral("，过滤:O'Neil")));
}

TEST_F(InfoListTest, FilterLeavesThePollTimerAloneUntilTheMerge) {
  SeedRange(1, 5);
  FList->WhereGuoLv = KeywordLike(QStringLiteral("货物"));
  FList->ReadInfo();
  // The poll timer is not running while the page read is under way and is active once it has
  // finished, so no tick can start a poll in the middle of the read.
  EXPECT_FALSE(FList->Timer()->isActive());
  ASSERT_TRUE(WaitFor([this] { return Idle() && !FReading; }));
  EXPECT_TRUE(FList->Timer()->isActive());
}

TEST_F(InfoListTest, PollPutsNewListingsOnTopOnlyOnTheFirstPage) {
  SeedRange(1, 150);
  ReadBoard26();
  SeedRange(151, 153);
  FList->TimerReadInfoTimer();
  ASSERT_TRUE(WaitFor([this] { return Idle(); }));
  // The page held 150 down to 51. The poll puts 153, 152 and 151 above them without dropping any
  // row, so the list grows to 103 and listing 150 moves to row 3.
  ASSERT_EQ(ShownRows(), 103);
  EXPECT_EQ(ShownId(0), 153);
  EXPECT_EQ(ShownId(3), 150);
  EXPECT_EQ(FDm->CDS_info.FieldByName("InfoId")->AsInteger(), 153);  // the newest is current
  // The count follows the listings the poll added.
  EXPECT_EQ(FView->FPageLabel->text(), PageLabel(1, 2, 153));

  Click(FView->FNextPage);
  ASSERT_EQ(FList->Main().CurrentPage, 1);
  SeedRange(154, 155);
  FList->TimerReadInfoTimer();
  // Checked before waiting, since a poll that had started could already be over afterwards. The
  // page keeps its 53 rows, the 153 listings counted when it was read less the first 100.
  EXPECT_FALSE(FList->BMDReadNewInfo()->Running());
  ASSERT_TRUE(WaitFor([this] { return Idle(); }));
  EXPECT_EQ(ShownRows(), 53);

  Click(FView->FFirstPage);  // back on page 1: the next tick polls again
  const int before = ShownRows();
  SeedRange(156, 156);
  FList->TimerReadInfoTimer();
  ASSERT_TRUE(WaitFor([this] { return Idle(); }));
  // Listings 154 and 155 came with the page read just before, so the poll may add only 156.
  EXPECT_EQ(ShownRows(), before + 1);
  EXPECT_EQ(ShownId(0), 156);
}

// A page read that already shows some of the polled listings (it ended
// between the poll's read and its hand-over) does not get them twice.  Here
// the page is read under another member's id, so this member's poll still
// reports listings the page holds.
TEST_F(InfoListTest, PollNeverAddsAListingTwice) {
  SeedRange(1, 50);
  ReadBoard26();
  SeedRange(51, 53);
  FUserId = kUser + 1;
  Click(FView->ButNewInfo);  // page 1 again, now with 51..53
  FUserId = kUser;
  ASSERT_EQ(ShownRows(), 53);
  // The poll reports four listings, 51 to 54, but three are already shown. The count must rise by
  // one, so it has to follow the rows really added, not the rows received.
  const qint64 counted = FList->Main().AllRecords;
  SeedRange(54, 54);
  FList->TimerReadInfoTimer();  // this member's poll: 51..54
  ASSERT_TRUE(WaitFor([this] { return Idle(); }));
  ASSERT_EQ(ShownRows(), 54);
  EXPECT_EQ(ShownId(0), 54);
  EXPECT_EQ(ShownId(1), 53);
  EXPECT_EQ(FList->Main().AllRecords, counted + 1);  // counted once, as it is shown once
  EXPECT_EQ(FDm->CDS_info.FieldByName("InfoId")->AsInteger(), 54);
}

TEST_F(InfoListTest, ReadMarksCoverEveryShownRow) {
  SeedRange(1, 120);
  ReadBoard26();
  TReadMarks *marks = FList->InfoReaded();
  ASSERT_TRUE(marks->Active());
  // Every row starts unread (white).
  EXPECT_EQ(FView->InfoModel->Background(SourceRowOf(110)), TInfoGridModel::UnreadColor());

  // The detail window closes on listing 110: it appends the mark.
  TLocalQuery &q = FDm->Q_InfoReaded;
  // Posting to the local query is enough: the marks and the row colour change at once, with no
  // call to reload them.
  q.Append();
  q.FieldByName("InfoId")->SetAsInteger(110);
  q.FieldByName("UserId")->SetAsInteger(kUser);
  q.Post();
  EXPECT_TRUE(marks->Contains(110));
  EXPECT_FALSE(FView->InfoModel->Background(SourceRowOf(110)).isValid());  // the grid's own background
  EXPECT_EQ(FView->InfoModel->Background(SourceRowOf(109)), TInfoGridModel::UnreadColor());
  EXPECT_EQ(FView->InfoModel->Background(SourceRowOf(120)), TInfoGridModel::CurrentColor());

  // A listing read elsewhere before it arrives by the poll keeps its mark
  // although it sits above the current row.
  FDm->conn.ExecSQL(QStringLiteral("Insert into InfoReaded(UserId, InfoId) values (7, 122)"));
  FDm->CDS_info.SetRecNo(5);
  SeedRange(121, 123);
  FList->TimerReadInfoTimer();
  ASSERT_TRUE(WaitFor([this] { return Idle(); }));
  ASSERT_EQ(ShownRows(), 103);
  // The range spans all shown rows. Page 1 of 120 listings ends at 21, and the poll raises the top
  // to 123, which gives the 103 rows.
  EXPECT_EQ(FList->MarksLow(), 21);
  EXPECT_EQ(FList->MarksHigh(), 123);
  EXPECT_TRUE(marks->Contains(122));
  EXPECT_TRUE(marks->Contains(110));
  EXPECT_FALSE(FView->InfoModel->Background(SourceRowOf(122)).isValid());
  EXPECT_EQ(FView->InfoModel->Background(SourceRowOf(121)), TInfoGridModel::UnreadColor());
}

TEST_F(InfoListTest, OwnListingsAreNeverDrawnUnread) {
  SeedRange(1, 3);
  FView->panFindOldtxt->setText(QStringLiteral("我的发布"));
  FList->OldFindWhereStr = QStringLiteral("  publishTime >= ''1900-01-01 00:00:00''");
  FList->ReadInfoFind();
  ASSERT_TRUE(WaitFor([this] { return Idle() && !FReading; }));
  ASSERT_EQ(ShownRows(true), 3);
  EXPECT_FALSE(FView->InfoFindModel->Background(2).isValid());
  // Only the panel's title changes here, with no new read, and the same row turns unread. The
  // colour is therefore decided from the title whenever it is asked for.
  FView->panFindOldtxt->setText(QStringLiteral("我的搜索"));
  EXPECT_EQ(FView->InfoFindModel->Background(2), TInfoGridModel::UnreadColor());
}

TEST_F(InfoListTest, DisconnectedActionsShowTheBalloonAndDoNothing) {
  SeedRange(1, 5);
  FHelper->FDataClient->DisConn();
  FList->ForuStr1 = QStringLiteral(" Foruminfo1 = 26");
  FList->ReadInfo();
  // The action is refused before any worker starts, and the notice is a tray balloon, not a dialog
  // that would wait for an answer.
  EXPECT_FALSE(FList->BMDReadInfo()->Running());
  ASSERT_TRUE(FTray.LastBalloon().has_value());
  EXPECT_EQ(FTray.LastBalloon()->Title, QStringLiteral("Vantrel温馨提示"));
  EXPECT_EQ(FTray.LastBalloon()->Text, QStringLiteral("网络已断开，请重新登录或退出系统！"));
  EXPECT_EQ(FTray.LastBalloon()->Msecs, 10000);
  EXPECT_EQ(FDialogs.Count(), 0);
  FTray.ClearHistory();
  FList->ReadInfoFind();
  EXPECT_EQ(FTray.History().size(), 1u);
  for (QToolButton *b : FView->FindButtons()) EXPECT_FALSE(b->isEnabled());
}

class InfoListFailureTest : public TBoardFixture {
 protected:
  void SetUp() override {
    // Set ahead of the base SetUp, so the flag is already in force while the fixture is built.
    FAlwaysConnected = true;  // the worker itself meets the broken connection
    TBoardFixture::SetUp();
  }
};

TEST_F(InfoListFailureTest, FailedReadKeepsTheGrid) {
  SeedRange(1, 250);
  ReadBoard26();
  const QString label = FView->FPageLabel->text();
  // The server goes away after a good first page. A failed read must leave rows and label as they
  // were, yet still end the busy state, or the window would stay locked.
  FServer.reset();
  Click(FView->FNextPage);
  EXPECT_EQ(ShownRows(), 100);
  EXPECT_EQ(ShownId(0), 250);
  EXPECT_EQ(FView->FPageLabel->text(), label);
  EXPECT_EQ(FList->StatusPanel()->text(), TInfoList::DoneText());
  EXPECT_FALSE(FView->Busy());
  Click(FView->FFirstPage);  // fails too, but puts the index back on page 1
  EXPECT_EQ(FList->Main().CurrentPage, 0);
  FList->TimerReadInfoTimer();  // the poll fails quietly too
  // A poll without a server may fail before this line is reached, so both still running and
  // already idle are accepted.
  EXPECT_TRUE(FList->BMDReadNewInfo()->Running() || Idle());
  ASSERT_TRUE(WaitFor([this] { return Idle(); }));
  EXPECT_EQ(ShownRows(), 100);
  // The pooled sets went back to the pool (looking one up does not hold it).
  for (const char *name : {"QryInfoNew", "QryInfo"})
    EXPECT_EQ(GDataSetPool->Lease(int(GDataSetPool->GetAnQuery(QLatin1String(name))->Tag)), QString()) << name;
}

TEST_F(InfoListTest, StatusPanelIsLeftToThePlaceRefresh) {
  SeedRange(1, 5);
  // A page read normally ends with the done text in this panel. While the place refresh shows its
  // own text there, the read must leave it alone.
  FList->StatusPanel()->setText(TInfoList::AddrBusyText());
  ReadBoard26();
  EXPECT_EQ(FList->StatusPanel()->text(), TInfoList::AddrBusyText());
  EXPECT_EQ(ShownRows(), 5);
}

TEST_F(InfoListTest, RowButtonsMakeTheirRowCurrent) {
  SeedRange(1, 5);
  ReadBoard26();
  FView->show();
  bool chat = false;
  QObject::connect(FList.get(), &TInfoList::ChatClicked, [&](bool IisInfo) { chat = IisInfo; });
  TInfoGrid *g = Grid();
  // Button columns come after the field columns, so the column number depends on how many fields
  // there are. The signal carries a source row, not a view row, because the view is sorted.
  const int col = FView->InfoModel->FieldColumnCount() + TInfoGridModel::ChatButton;
  emit g->ButtonClicked(TInfoGridModel::ChatButton, SourceRowOf(3));
  EXPECT_TRUE(chat);
  EXPECT_EQ(FDm->CDS_info.FieldByName("InfoId")->AsInteger(), 3);
  EXPECT_EQ(g->model()->headerData(col, Qt::Horizontal).toString(), QStringLiteral("消息"));
  EXPECT_EQ(g->model()->index(0, col).data().toString(), QStringLiteral("即时聊天"));
}

}  // namespace

namespace {

TEST_F(InfoListTest, LayoutsAreStoredBesideTheProgramAndComeBack) {
  // The layouts go to the program's own directory, not a temporary one, so ini files are removed
  // before and after to keep other tests from reading them.
  const QDir dir(AppPath());
  for (const QString &f : dir.entryList({"*.ini", "*.INI"}, QDir::Files)) QFile::remove(dir.filePath(f));
  {  // a file of another case is the same file
    QFile old(dir.filePath("info.ini"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  }
  SeedRange(1, 5);
  ReadBoard26();
  FView->FInfoGrid->SetColumnHiddenByKey("DestinationName", true);
  FList->Save();
  // The save must reuse the existing info.ini. On a case-sensitive file system a second file named
  // Info.ini would otherwise appear beside it, and a restore could pick the wrong one.
  EXPECT_TRUE(QFile::exists(dir.filePath("InfoFind.ini")));
  EXPECT_TRUE(QFile::exists(dir.filePath("info.ini")));
  EXPECT_FALSE(dir.entryList(QDir::Files).contains("Info.ini"));

  // A second list with its own view knows the layout only from disk. The view is declared first
  // because the list holds a pointer to it and must be destroyed before it.
  TInfoListView view;
  TInfoListEnv env;
  env.Dm = FDm.get();
  env.Helper = [this] { return FHelper.get(); };
  TInfoList other(&view, env);
  other.RestoreLayouts();
  EXPECT_TRUE(view.FInfoGrid->ColumnHidden("DestinationName"));
  EXPECT_FALSE(view.FInfoGrid->ColumnHidden("DepartureName"));
  EXPECT_TRUE(view.FInfoGrid->ColumnHidden("InfoId"));
  for (const QString &f : dir.entryList({"*.ini"}, QDir::Files)) QFile::remove(dir.filePath(f));
}

}  // namespace

namespace {

TEST_F(InfoListTest, MergedListReloadsOnceItHoldsTenThousandRows) {
  SeedRange(1, 120);
  ReadBoard26();
  TClientDataSet page;
  // Appending the same 100 rows again and again brings the list to 9,900 quickly. The copies
  // repeat listing numbers, which does no harm here because only the row count matters.
  page.SetData(FDm->CDS_info);
  while (FDm->CDS_info.RecordCount() < TInfoList::kMaxMergedRows - 100) FDm->CDS_info.AppendData(page);
  ASSERT_EQ(ShownRows(), 9900);
  SeedRange(121, 121);
  FList->TimerReadInfoTimer();  // 9,901 rows: merged, no reload
  ASSERT_TRUE(WaitFor([this] { return Idle(); }));
  EXPECT_EQ(ShownRows(), 9901);
  // Another 100 rows give 10,001, and the polled listing makes 10,002, which is past the limit.
  // The merged rows are then dropped for a fresh first page of 100, with listing 122 on top.
  FDm->CDS_info.AppendData(page);
  SeedRange(122, 122);
  FList->TimerReadInfoTimer();  // 10,002 rows: back to page 1 from the server
  ASSERT_TRUE(WaitFor([this] { return Idle(); }));
  EXPECT_EQ(ShownRows(), 100);
  EXPECT_EQ(ShownId(0), 122);
  EXPECT_EQ(FList->Main().CurrentPage, 0);
}

}  // namespace
