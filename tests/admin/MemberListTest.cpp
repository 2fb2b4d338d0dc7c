// The member list as an administrator: the pages, finding members, deleting
// one, the bulk copy of the member window and the page count it leads to.
#include <QAbstractItemModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QtTest/QTest>

#include "AdminFixture.h"
#include "admin/MemberListWindow.h"
#include "admin/MemberWindow.h"
#include "local/DataModule.h"
#include "platform/ui/DBEdit.h"
#include "platform/ui/MainHost.h"
#include "shell/MainWindow.h"
#include "support/Ui.h"
#include "support/Wait.h"

namespace vtl::test {
namespace {

// Works the member list against the test server as admin and compares three views of it: the grid,
// the paging figures with the SQL last sent, and the user table itself. Tests prepare members
// first, because the list reads them when it is opened or searched. Every search goes through
// Find, which waits for the read to end before anything is compared. The expected totals rest on
// 13 active members in the starting data, so a change to that data shifts them.
class MemberListTest : public TAdminFixture {
 protected:
  void SetUp() override {
    TAdminFixture::SetUp();
    StartClient();
    ASSERT_TRUE(Login(QStringLiteral("admin"), QStringLiteral("admin888")));
  }
  int Rows(QTableView *Igrid) const { return Igrid->model()->rowCount(); }
  void Find(TMemberListWindow *Ilist, const QString &Itext) {
    TypeText(Ilist->txtFindName, Itext);
    Click(Ilist, QStringLiteral("butFind"));
    ASSERT_TRUE(WaitListIdle());
  }
};

TEST_F(MemberListTest, AdministrationListsEveryActiveMemberDockedBesideTheBoard) {
  // A member who is not active is listed on no page.
  Exec(QStringLiteral("update WL_UserInfo set sex = 0 where UserName = 'njcy'"));
  // Opened after the update above, so the first read already leaves njcy out: 13 active members
  // less one gives 12.
  TMemberListWindow *list = ShowList(int(TMemberListFace::Administration));
  ASSERT_TRUE(list);
  EXPECT_EQ(list->parentWidget(), GMainWindow->tabSubInfo);
  EXPECT_EQ(GMainWindow->pgInfo->currentWidget(), GMainWindow->tabSubInfo);
  EXPECT_EQ(list->pgUserInfo->currentIndex(), 0);
  EXPECT_TRUE(list->FMemberGrid->isVisible());
  EXPECT_EQ(Rows(list->FMemberGrid), 12);
  EXPECT_EQ(list->Paging().AllRecords, 12);
  EXPECT_EQ(list->labPage[0]->text(), QStringLiteral("第1/1页"));
  EXPECT_TRUE(list->LastPageSql().endsWith(QStringLiteral("@strWhere ='sex =1'")));
  EXPECT_FALSE(list->PageButtons[0][2]->isEnabled());
  // The level and the fee read as words.
  EXPECT_TRUE(ClickRow(list->FMemberGrid, QStringLiteral("会员姓名"), QStringLiteral("hbsd")));
  QAbstractItemModel *m = list->FMemberGrid->model();
  const int row = list->FMemberGrid->currentIndex().row();
  QStringList shown;
  for (int c = 0; c < m->columnCount(); ++c) shown << m->index(row, c).data().toString();
  EXPECT_TRUE(shown.contains(QStringLiteral("金牌")));
  EXPECT_TRUE(shown.contains(QStringLiteral("已交")));
  // A double-click on a row opens the member for editing; 取消 asks first.
  QTableView *grid = list->FMemberGrid;
  QTest::mouseDClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, grid->visualRect(grid->currentIndex()).center());
  // A QPointer turns null when the window is deleted, which is what the wait after the cancel
  // looks for.
  QPointer<TMemberWindow> edit = GMemberWindow;
  ASSERT_TRUE(edit);
  EXPECT_EQ(edit->Mode(), TUserInfoMode::Edit);
  EXPECT_EQ(edit->txtUserName->text(), QStringLiteral("hbsd"));
  // No answer is pushed for the question box, so the test relies on the default answer being yes;
  // with a no the window would stay and the wait would time out.
  Click(edit->butCancel);
  EXPECT_EQ(FDialogs.Last().Text, QStringLiteral("是否确认退出？"));
  ASSERT_TRUE(WaitFor([&] { return !edit; }));
  // Back in browse state, the dataset holds no half-finished edit that could be posted later.
  EXPECT_EQ(GDataModule->CDS_VUserInfo.State(), dsBrowse);
  // Closing returns the main window to its board.
  Click(list, QStringLiteral("butClose0"));
  EXPECT_FALSE(list->isVisible());
  EXPECT_EQ(GMainWindow->pgInfo->currentWidget(), GMainWindow->tabInfo);
  EXPECT_FALSE(GDataModule->CDS_UserInfo.Active());
}

TEST_F(MemberListTest, FindTakesAQuoteInTheTextLiterally) {
  AddMember(QStringLiteral("o'brien"), QStringLiteral("欧布莱恩物流"));
  AddMember(QStringLiteral("zhao"), QStringLiteral("O'Neil's Freight"));
  TMemberListWindow *list = ShowList(int(TMemberListFace::Administration));
  const struct {
    QString Text;
    QStringList Names;
  } cases[] = {{QStringLiteral("o'b"), {QStringLiteral("o'brien")}},
               {QStringLiteral("'s F"), {QStringLiteral("zhao")}},
               {QStringLiteral("''"), {}},
               {QStringLiteral("顺达"), {QStringLiteral("hbsd")}}};
  for (const auto &c : cases) {
    Find(list, c.Text);
    QStringList names;
    TClientDataSet &set = GDataModule->CDS_UserInfo;
    // Walks the dataset, which holds just the page that was read; that is enough here because no
    // case expects more than one member.
    for (set.First(); !set.Eof(); set.Next()) names << set.FieldByName(QStringLiteral("UserName"))->AsString();
    EXPECT_EQ(names, c.Names) << c.Text.toStdString();
    // The boxes are not cleared between cases, so one box raised by a search fails the later cases
    // too.
    EXPECT_EQ(FDialogs.Count(), 0) << FDialogs.Last().Text.toStdString();
  }
  // An empty text lists everyone again.
  Find(list, QString());
  // The 13 starting members and the two added above.
  EXPECT_EQ(list->Paging().AllRecords, 15);
  EXPECT_TRUE(list->LastPageSql().endsWith(QStringLiteral("@strWhere ='sex =1'")));
}

TEST_F(MemberListTest, DeleteAsksAndRemovesTheMember) {
  AddMember(QStringLiteral("tobedeleted"), QStringLiteral("删除公司"));
  TMemberListWindow *list = ShowList(int(TMemberListFace::Administration));
  ASSERT_TRUE(ClickRow(list->FMemberGrid, QStringLiteral("会员姓名"), QStringLiteral("tobedeleted")));
  // Queued before the click, because the question is asked and answered while the click is being
  // handled.
  FDialogs.PushAnswer(false);
  Click(list, QStringLiteral("butDel"));
  EXPECT_EQ(FDialogs.Last().Text, QStringLiteral("是否确认删除？"));
  EXPECT_EQ(FDialogs.Last().Caption, QStringLiteral("删除确认"));
  EXPECT_EQ(CountUsers(QStringLiteral("UserName = 'tobedeleted'")), 1);
  // The refused delete left the row current, so it is not picked again. With the queue empty the
  // box takes its default, yes.
  Click(list, QStringLiteral("butDel"));
  ASSERT_TRUE(WaitListIdle());
  EXPECT_EQ(CountUsers(QStringLiteral("UserName = 'tobedeleted'")), 0);
  // The total is back at the 13 starting members, which shows the list was read again and did not
  // just hide a row.
  EXPECT_EQ(list->Paging().AllRecords, 13);
  EXPECT_FALSE(ClickRow(list->FMemberGrid, QStringLiteral("会员姓名"), QStringLiteral("tobedeleted")));
}

TEST_F(MemberListTest, BulkCopyMakesExactlyOneHundredMembersAndTheListPagesThem) {
  AddMember(QStringLiteral("abc"), QStringLiteral("批量公司"));
  TMemberListWindow *list = ShowList(int(TMemberListFace::Administration));
  // Narrows the list to one member, so the row to edit is on the page whatever the order of the
  // others.
  Find(list, QStringLiteral("abc"));
  ASSERT_TRUE(ClickRow(list->FMemberGrid, QStringLiteral("会员姓名"), QStringLiteral("abc")));
  Click(list, QStringLiteral("butEdit"));
  ASSERT_TRUE(GMemberWindow);
  QPointer<TMemberWindow> window = GMemberWindow;
  EXPECT_FALSE(window->butAdd100User->isVisible());
  // The copy button stays hidden until the button panel itself is double-clicked; the point close
  // to the corner is meant to hit the panel and not a button on it.
  QTest::mouseDClick(window->panBut, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
  ASSERT_TRUE(window->butAdd100User->isVisible());
  EXPECT_EQ(window->butAdd100User->text(), QStringLiteral("批量复制100个用户"));
  Click(window->butAdd100User);
  ASSERT_TRUE(WaitFor([&] { return !window; }));
  // The pattern also matches the original, so 100 copies make 101. The copies are numbered from 0,
  // abc0 to abc99, and the check on abc100 catches a loop that runs once too often.
  EXPECT_EQ(CountUsers(QStringLiteral("UserName like 'abc%'")), 101);
  EXPECT_EQ(CountUsers(QStringLiteral("UserName = 'abc0'")), 1);
  EXPECT_EQ(CountUsers(QStringLiteral("UserName = 'abc99'")), 1);
  EXPECT_EQ(CountUsers(QStringLiteral("UserName = 'abc100'")), 0);
  // One copy from the middle stands for the rest: it must carry the company name and the active
  // flag, without which the list's own condition would leave it out.
  EXPECT_EQ(CountUsers(QStringLiteral("UserName = 'abc57' and corporatename = '批量公司' and sex = 1")), 1);

  // 101 matching members fill two pages, 100 one.
  ASSERT_TRUE(WaitListIdle());
  Find(list, QStringLiteral("abc"));
  EXPECT_EQ(list->Paging().AllRecords, 101);
  EXPECT_EQ(list->Paging().AllPages, 2);
  EXPECT_EQ(list->labPage[0]->text(), QStringLiteral("第1/2页"));
  EXPECT_TRUE(list->PageButtons[0][2]->isEnabled());
  // Keeps only what follows the @strWhere marker, so the page number earlier in the statement does
  // not disturb the comparison after paging.
  const QString condition = list->LastPageSql().section(QStringLiteral("@strWhere"), 1);
  Click(list->PageButtons[0][3]);
  ASSERT_TRUE(WaitListIdle());
  // CurrentPage counts from 0 while the label counts from 1, so the last of two pages is 1 here
  // and 2 in the label. It holds 101 - 100 = 1 row.
  EXPECT_EQ(list->Paging().CurrentPage, 1);
  EXPECT_EQ(list->FMemberGrid->model()->rowCount(), 1);
  EXPECT_EQ(list->labPage[0]->text(), QStringLiteral("第2/2页"));
  // Turning pages keeps the condition sent to the server.
  Click(list->PageButtons[0][1]);
  ASSERT_TRUE(WaitListIdle());
  EXPECT_EQ(list->Paging().CurrentPage, 0);
  EXPECT_EQ(list->LastPageSql().section(QStringLiteral("@strWhere"), 1), condition);
  // The server's page index counts from 1, so CurrentPage 0 is sent as 1.
  EXPECT_TRUE(list->LastPageSql().contains(QStringLiteral("@pageindex=1,")));
  // Removing the original leaves exactly 100 matches, the edge case: a page count worked out as
  // 100 / 100 + 1 would give an empty second page. The delete bypasses the list, so only the new
  // search shows it.
  Exec(QStringLiteral("Delete WL_UserInfo Where UserName = 'abc'"));
  Find(list, QStringLiteral("abc"));
  EXPECT_EQ(list->Paging().AllRecords, 100);
  EXPECT_EQ(list->Paging().AllPages, 1);
  EXPECT_EQ(list->labPage[0]->text(), QStringLiteral("第1/1页"));
  EXPECT_FALSE(list->PageButtons[0][2]->isEnabled());
}

}  // namespace
}  // namespace vtl::test
