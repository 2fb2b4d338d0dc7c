// The friends window's own lists against the server: the friends tree and
// the default groups of a new member, the groups menu, the member search and
// its pages, adding a found member, the member's picture.
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QTreeView>
#include <QtTest/QTest>

#include "FriendsFixture.h"
#include "MessagingFixture.h"
#include "local/DataModule.h"
#include "local/LocalQuery.h"
#include "messaging/FriendRequestDialog.h"
#include "platform/core/AppSettings.h"
#include "platform/data/ClientDataSet.h"
#include "remote/QueryFacade.h"
#include "session/SessionState.h"
#include "support/Ui.h"
#include "support/Wait.h"

namespace vtl::test {
namespace {

using FriendsListTest = TFriendsFixture;

// Rows of a statement as "a|b|c" lines, in order.
QStringList Lines(TDataSet &Iset) {
  // Moves the set's cursor and leaves it at the end. Values become text in the order of the
  // select, so local rows and server rows can be compared although they come from different
  // datasets.
  QStringList out;
  for (Iset.First(); !Iset.Eof(); Iset.Next()) {
    QStringList cells;
    for (int i = 0; i < Iset.FieldCount(); ++i) cells << Iset.Fields(i)->AsString();
    out << cells.join(u'|');
  }
  return out;
}

// Answers the group-name dialog with Iname (OK), or cancels it.
std::unique_ptr<TModalAnswer> AnswerName(const QString &Iname, bool Iok = true) {
  // The answer has to outlive this function and be there when the dialog opens, so it is returned
  // on the heap and its lambda holds copies of both arguments.
  return std::make_unique<TModalAnswer>([Iname, Iok](QWidget *Iw) {
    auto *ask = qobject_cast<QInputDialog *>(Iw);
    if (!ask) {
      Iw->close();
      return;
    }
    EXPECT_EQ(ask->windowTitle(), QStringLiteral("输入大版块名称"));
    EXPECT_EQ(ask->labelText(), QStringLiteral("输入提示"));
    EXPECT_EQ(ask->textValue(), QStringLiteral("默认分组"));
    // Cancelling returns before any typing, so the suggested name is still in the box when the
    // dialog is rejected.
    if (!Iok) return ask->reject();
    TypeText(ask->findChild<QLineEdit *>(), Iname);
    ask->accept();
  });
}

TEST_F(FriendsListTest, NewMemberGetsTheFirstTwoBoardLevelsAsGroupsWithTheirKeys) {
  // The seeding is tested from nothing: with rows already on the server, the comparison below
  // would not tell who made them.
  ASSERT_EQ(ServerCount(QStringLiteral("WL_Friends"), QStringLiteral("UserId = %1").arg(kSzpc)), 0);
  LogInAs(kSzpc);
  ASSERT_TRUE(WaitFor([] { return !GDataModule->CDS_Friends.IsEmpty(); }, 20000));
  ASSERT_TRUE(WaitListIdle());

  // The expected groups come from the local board catalogue that SetUp copied, so the test holds
  // for any set of boards with more than three in the first two levels.
  TLocalQuery boards(&GDataModule->conn);
  boards.SetSQL(
      QStringLiteral("Select ForuminfoID, ParentID, Foruminfo from WL_Foruminfo Where ForuminfoLevel <=2"
                     " order by ForuminfoID"));
  boards.Open();
  const QStringList expected = Lines(boards);
  ASSERT_GT(expected.size(), 3);
  TClientDataSet groups;
  // The select mirrors the one on the boards: FriendsID against ForuminfoID, ParentID against
  // ParentID, FriendsName against Foruminfo. Equal lines therefore mean that the groups took over
  // the boards' keys and their nesting.
  remote::GQueryFacade->OpenDataset(&groups, QStringLiteral("select FriendsID, ParentID, FriendsName from WL_Friends"
                                                            " where UserId = %1 order by FriendsID")
                                                 .arg(kSzpc));
  EXPECT_EQ(Lines(groups), expected);
  // The row's own ID must equal FriendsID as well, so the count of rows where they differ is 0.
  EXPECT_EQ(ServerCount(QStringLiteral("WL_Friends"), QStringLiteral("UserId = %1 and ID <> FriendsID").arg(kSzpc)), 0);
  // The window shows them: the level-1 boards at the top, the first opened.
  EXPECT_EQ(GDataModule->CDS_Friends.RecordCount(), expected.size());
  // Section 1 of a line is its ParentID: "7|-1|name" gives "-1", a group at the top level. Their
  // number has to equal the rows at the root of the tree.
  const auto top = std::count_if(expected.begin(), expected.end(),
                                 [](const QString &Iline) { return Iline.section(u'|', 1, 1) == u"-1"; });
  EXPECT_EQ(Friends()->FFriendsTree->model()->rowCount(), top);
  EXPECT_TRUE(Friends()->FFriendsTree->isExpanded(Friends()->FFriendsTree->model()->index(0, 0)));
  // Loading again seeds nothing more.
  Friends()->readFriends();
  ASSERT_TRUE(WaitListIdle());
  // The second read finds rows on the server and must leave the seeding out, or the count would be
  // twice as large.
  EXPECT_EQ(ServerCount(QStringLiteral("WL_Friends"), QStringLiteral("UserId = %1").arg(kSzpc)), expected.size());
}

// Covers the image numbers a maintainer must keep: 0 for a collapsed group with friends, 1 for an
// expanded one, 2 for a friend online, 3 for a friend offline and -1 for a group without friends.
TEST_F(FriendsListTest, TreeShowsFriendsOnlineAndOfflineUnderTheirGroups) {
  LogInAs(kSdjy);
  const QModelIndex hbsd = Node(QStringLiteral("hbsd"));
  const QModelIndex njcy = Node(QStringLiteral("njcy"));
  ASSERT_TRUE(hbsd.isValid());
  ASSERT_TRUE(njcy.isValid());
  EXPECT_EQ(hbsd.parent().data().toString(), QStringLiteral("整车"));
  EXPECT_EQ(njcy.parent().data().toString(), QStringLiteral("零担"));
  EXPECT_EQ(Friends()->NodeImage(hbsd), 3);
  EXPECT_EQ(hbsd.data(Qt::AccessibleDescriptionRole).toString(), QStringLiteral("离线"));
  EXPECT_EQ(Friends()->NodeImage(Node(QStringLiteral("车源"))), -1);  // a group without friends

  // hbsd comes online through a second chat client in the same process, while the window stays
  // logged in as sdjy.
  auto peer = std::make_unique<remote::TChatClient>();
  ASSERT_TRUE(peer->ConnToSvr(GChatSvrIp, GChatSvrPort, QString::number(kHbsd), KeyFor(kHbsd)));
  // The node is looked up on each try, because the tree may be rebuilt while the test waits.
  ASSERT_TRUE(WaitFor([&] { return Friends()->NodeImage(Node(QStringLiteral("hbsd"))) == 2; }));
  EXPECT_EQ(Node(QStringLiteral("hbsd")).data(Qt::AccessibleDescriptionRole).toString(), QStringLiteral("在线"));
  // One friend's change must not touch the other's state.
  EXPECT_EQ(Friends()->NodeImage(Node(QStringLiteral("njcy"))), 3);
  const QModelIndex group = Node(QStringLiteral("整车"));
  Friends()->FFriendsTree->collapse(group);
  EXPECT_EQ(Friends()->NodeImage(group), 0);
  Friends()->FFriendsTree->expand(group);
  EXPECT_EQ(Friends()->NodeImage(group), 1);

  // A double-click on a friend opens the chat with that friend.
  ASSERT_TRUE(ClickNode(QStringLiteral("hbsd")));
  QTreeView *tv = Friends()->FFriendsTree;
  QTest::mouseDClick(tv->viewport(), Qt::LeftButton, Qt::NoModifier,
                     tv->visualRect(Node(QStringLiteral("hbsd"))).center());
  EXPECT_TRUE(WaitFor([this] { return Friends()->GetChatForm(QString::number(kHbsd)) != nullptr; }));
}

TEST_F(FriendsListTest, OnlineListWaitsForAnEmptyListOnItsTimerNotInASleep) {
  LogInAs(kSdjy);
  // The log-in uses this timer too; it has to have stopped, or its own tick could be taken for the
  // one started below.
  ASSERT_TRUE(WaitFor([this] { return !Friends()->tmr_getlst->isActive(); }));
  const int rows = GDataModule->CDS_Friends.RecordCount();
  GDataModule->CDS_Friends.EmptyDataSet();
  QTimer *timer = Friends()->tmr_getlst;
  // Starting with 0 overwrites the timer's interval, so the 2000 and 300 seen below must have been
  // set by the tick.
  timer->start(0);
  ASSERT_TRUE(WaitFor([timer] { return timer->interval() == 2000; }));
  // The tick returned at once: the list is being read and the request
  // waits on the timer, the window going on meanwhile.
  EXPECT_TRUE(timer->isActive());
  // How far the reading has come depends on timing: it may still run or may have filled the list
  // already, and both are right.
  EXPECT_TRUE(Friends()->ReadingFriends() || GDataModule->CDS_Friends.RecordCount() == rows);
  // With the list filled again the next tick sends its request, puts the interval back to 300 and
  // stops the timer.
  ASSERT_TRUE(WaitFor([timer] { return timer->interval() == 300 && !timer->isActive(); }, 10000));
  EXPECT_EQ(GDataModule->CDS_Friends.RecordCount(), rows);
}

// The steps share one list: later ones use the groups that earlier ones made, so their order
// matters. Each change makes the window read the list again, hence the wait for a node before it
// is used.
TEST_F(FriendsListTest, GroupsAreAddedNestedRefusedAndDeletedForTheOwnMemberOnly) {
  LogInAs(kSdjy);
  // 自加大版块
  {
    // The answer exists before the menu is clicked and ends with the block, so it cannot catch the
    // dialog of the next step.
    auto answer = AnswerName(QStringLiteral("我的客户"));
    ASSERT_TRUE(ChooseGroupsMenu(Friends()->FAddGroup));
    ASSERT_TRUE(WaitFor([&] { return answer->Answered(); }));
  }
  ASSERT_TRUE(WaitFor([this] { return Node(QStringLiteral("我的客户")).isValid(); }));
  // An invalid parent means the top of the tree, which matches ParentID -1 on the server.
  EXPECT_FALSE(Node(QStringLiteral("我的客户")).parent().isValid());
  EXPECT_EQ(ServerCount(QStringLiteral("WL_Friends"),
                        QStringLiteral("UserId = %1 and ParentID = -1 and FriendsName = '我的客户'").arg(kSdjy)),
            1);

  // 自加小版块 under it
  ASSERT_TRUE(ClickNode(QStringLiteral("我的客户")));
  EXPECT_EQ(Friends()->FAddSubgroup->text(), QStringLiteral("添加子版块到[我的客户]"));
  EXPECT_EQ(Friends()->FDeleteGroup->text(), QStringLiteral("删除[我的客户]"));
  {
    auto answer = AnswerName(QStringLiteral("重点客户"));
    ASSERT_TRUE(ChooseGroupsMenu(Friends()->FAddSubgroup));
    ASSERT_TRUE(WaitFor([&] { return answer->Answered(); }));
  }
  ASSERT_TRUE(WaitFor([this] { return Node(QStringLiteral("重点客户")).isValid(); }));
  EXPECT_EQ(Node(QStringLiteral("重点客户")).parent().data().toString(), QStringLiteral("我的客户"));

  // A name with quotes, percent signs and placeholders is kept as typed.
  const QString odd = QStringLiteral("老客户's 50%折 %1 %d");
  {
    auto answer = AnswerName(odd);
    ASSERT_TRUE(ChooseGroupsMenu(Friends()->FAddGroup));
    ASSERT_TRUE(WaitFor([&] { return answer->Answered(); }));
  }
  ASSERT_TRUE(WaitFor([&] { return Node(odd).isValid(); }));
  // The test doubles the quote for its own query. The two-argument arg fills in one pass, so the
  // %1 inside the name is not replaced.
  EXPECT_EQ(ServerValue(QStringLiteral("select ParentID from WL_Friends where UserId = %1 and FriendsName = '%2'")
                            .arg(QString::number(kSdjy), QString(odd).replace(u'\'', QStringLiteral("''"))))
                .toInt(),
            -1);

  // A cancelled name adds nothing and the list is read again all the same.
  const int rows = GDataModule->CDS_Friends.RecordCount();
  {
    auto answer = AnswerName(QString(), false);
    ASSERT_TRUE(ChooseGroupsMenu(Friends()->FAddGroup));
    ASSERT_TRUE(WaitFor([&] { return answer->Answered(); }));
  }
  ASSERT_TRUE(WaitListIdle());
  EXPECT_EQ(GDataModule->CDS_Friends.RecordCount(), rows);

  // A friend takes no subgroups.
  ASSERT_TRUE(ClickNode(QStringLiteral("njcy")));
  EXPECT_FALSE(Friends()->FAddSubgroup->isEnabled());
  EXPECT_EQ(Friends()->FDeleteGroup->text(), QStringLiteral("删除[njcy]"));

  // A group with subgroups is refused.
  ASSERT_TRUE(ClickNode(QStringLiteral("我的客户")));
  // Emptied before the click, so that a count above 0 can only come from this refusal.
  FDialogs.Clear();
  ASSERT_TRUE(ChooseGroupsMenu(Friends()->FDeleteGroup));
  ASSERT_TRUE(WaitFor([this] { return FDialogs.Count() > 0; }));
  EXPECT_EQ(FDialogs.Last().Text, QStringLiteral("该版块下面包含小版块，请首先将小版块删除，然后再删除该版块！"));
  EXPECT_EQ(FDialogs.Last().Caption, QStringLiteral("删除版块"));
  EXPECT_EQ(FDialogs.Last().Kind, TDialogKind::Error);
  EXPECT_TRUE(Node(QStringLiteral("我的客户")).isValid());

  // 车源 (key 32) is a group of hbsd's too: only sdjy's goes.
  ASSERT_EQ(ServerCount(QStringLiteral("WL_Friends"), QStringLiteral("FriendsID = 32 and UserId = %1").arg(kHbsd)), 1);
  ASSERT_TRUE(ClickNode(QStringLiteral("车源")));
  FDialogs.Clear();
  // No answer is queued, and the group goes all the same: the scripted dialogs confirm unless told
  // otherwise.
  ASSERT_TRUE(ChooseGroupsMenu(Friends()->FDeleteGroup));
  ASSERT_TRUE(WaitFor([this] { return !Node(QStringLiteral("车源")).isValid(); }));
  EXPECT_EQ(FDialogs.Last().Text, QStringLiteral("是否确认删除？"));
  EXPECT_EQ(FDialogs.Last().Caption, QStringLiteral("删除确认"));
  EXPECT_EQ(ServerCount(QStringLiteral("WL_Friends"), QStringLiteral("FriendsID = 32 and UserId = %1").arg(kSdjy)), 0);
  EXPECT_EQ(ServerCount(QStringLiteral("WL_Friends"), QStringLiteral("FriendsID = 32 and UserId = %1").arg(kHbsd)), 1);

  // Cancelling the question deletes nothing.
  ASSERT_TRUE(ClickNode(QStringLiteral("重点客户")));
  // The refusal is queued before the click, since the question is answered as soon as it is asked.
  FDialogs.PushAnswer(false);
  ASSERT_TRUE(ChooseGroupsMenu(Friends()->FDeleteGroup));
  ASSERT_TRUE(WaitFor([this] { return FDialogs.Last().Text == QStringLiteral("是否确认删除？"); }));
  ASSERT_TRUE(WaitListIdle());
  EXPECT_TRUE(Node(QStringLiteral("重点客户")).isValid());

  // 整车 holds only the friend hbsd: it goes, and hbsd stays at the top.
  ASSERT_TRUE(ClickNode(QStringLiteral("整车")));
  ASSERT_TRUE(ChooseGroupsMenu(Friends()->FDeleteGroup));
  ASSERT_TRUE(WaitFor([this] { return !Node(QStringLiteral("整车")).isValid(); }));
  // hbsd's row is kept although its group is gone, and the tree shows such a friend at the top.
  const QModelIndex hbsd = Node(QStringLiteral("hbsd"));
  ASSERT_TRUE(hbsd.isValid());
  EXPECT_FALSE(hbsd.parent().isValid());
  // The member hbsd has a group with key 27 as well and must keep it, as with key 32 above.
  EXPECT_EQ(ServerCount(QStringLiteral("WL_Friends"), QStringLiteral("FriendsID = 27 and UserId = %1").arg(kHbsd)), 1);
}

// One search as typed into the window, and the WHERE condition that should find the same members
// on the server.
struct TSearchCase {
  const char *Name;
  const char *Corp;
  const char *Online;  // the online choice, used only with both boxes empty
  const char *Condition;
};

TEST_F(FriendsListTest, SearchFindsMembersByNameCompanyEitherAndOnlineState) {
  LogInAs(kSdjy);
  ASSERT_TRUE(Click(Friends(), QStringLiteral("butFind")));
  // The member search is page 2 of the stacked pages, and the button of the groups menu is hidden
  // there.
  ASSERT_EQ(Friends()->pgQQ->currentIndex(), 2);
  EXPECT_FALSE(Friends()->butAddBanKuai->isVisible());
  // With both boxes filled a member matches by either one: hbsd with 天津 finds names like hbsd and
  // companies like 天津 together. With both empty the online choice decides, and 不限 finds everyone.
  const TSearchCase cases[] = {
      {"hb", "", "不限", "UserName like '%hb%'"},
      {"", "天津", "不限", "corporatename like '%天津%'"},
      {"hbsd", "天津", "不限", "UserName like '%hbsd%' or corporatename like '%天津%'"},
      {"", "", "在线", "IsOnline = 1"},
      {"", "", "离线", "IsOnline = 0"},
      {"", "", "不限", "1 = 1"},
  };
  for (const TSearchCase &c : cases) {
    SCOPED_TRACE(std::string(c.Name) + "/" + c.Corp + "/" + c.Online);
    TypeText(Friends()->txtVipName, QString::fromUtf8(c.Name));
    TypeText(Friends()->txtVipCorp, QString::fromUtf8(c.Corp));
    Friends()->comboxOnline->setCurrentText(QString::fromUtf8(c.Online));
    ASSERT_TRUE(Click(Friends()->butSearch));
    ASSERT_TRUE(SearchRead());
    const int expected = ServerCount(QStringLiteral("WL_UserInfo"), QString::fromUtf8(c.Condition));
    // Guards against a case that passes with nothing found on either side.
    ASSERT_GT(expected, 0);
    EXPECT_EQ(Friends()->FSearchGrid->model()->rowCount(), expected);
    EXPECT_TRUE(Friends()->butAddFriends->isEnabled());
    // Only a search with both boxes empty is read in pages; for the others the page buttons stay
    // hidden.
    const bool paged = !*c.Name && !*c.Corp;
    EXPECT_EQ(Friends()->FFirstPage->isVisible(), paged);
    if (paged) {
      EXPECT_EQ(Friends()->labPage->text(), QStringLiteral("第1/1页,共%1条").arg(expected));
    }
  }
  // An empty result gives a message and disables the add button, so no member can be added from a
  // stale grid.
  TypeInto(Friends()->txtVipName, QStringLiteral("nobody"));
  FDialogs.Clear();
  ASSERT_TRUE(Click(Friends()->butSearch));
  EXPECT_EQ(FDialogs.Last().Text, QStringLiteral("没有找到相关会员！"));
  EXPECT_EQ(FDialogs.Last().Caption, QStringLiteral("搜索会员"));
  EXPECT_FALSE(Friends()->butAddFriends->isEnabled());

  // A double-click on a found member opens the member card.
  TypeInto(Friends()->txtVipName, QStringLiteral("tjgt"));
  ASSERT_TRUE(Click(Friends()->butSearch));
  ASSERT_TRUE(ClickResult(QStringLiteral("tjgt")));
  QTableView *grid = Friends()->FSearchGrid;
  QTest::mouseDClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier,
                     grid->visualRect(grid->model()->index(0, 0)).center());
  // The id reaches the host as text through the ShowMemberCard hook that SetUp replaced.
  EXPECT_EQ(FHost.MemberCard, QStringLiteral("9"));
  EXPECT_EQ(GFormCaption, QStringLiteral("会员信息"));
}

TEST_F(FriendsListTest, PagesCountOnlyPagesThatHoldMembers) {
  LogInAs(kSdjy);
  ASSERT_TRUE(Click(Friends(), QStringLiteral("butFind")));
  // Every member but the one logged in is away; 99 more come online.
  Exec(QStringLiteral("update WL_UserInfo set IsOnline = 0 where UserId <> %1").arg(kSdjy));
  ASSERT_EQ(ServerCount(QStringLiteral("WL_UserInfo"), QStringLiteral("IsOnline = 1")), 1);
  // Adds the members Ifrom up to but not including Ito. The statements are queued and sent
  // together by BathExec; arg replaces both %1 of a statement with the same number.
  auto add = [this](int Ifrom, int Ito) {
    for (int i = Ifrom; i < Ito; ++i)
      remote::GQueryFacade->AddBathExecSql(
          QStringLiteral("insert into WL_UserInfo(UserName, Password, corporatename, IsOnline) values "
                         "('pg%1', 'x', '分页测试%1', 1)")
              .arg(i));
    remote::GQueryFacade->BathExec();
  };
  // 99 new members and sdjy make 100, exactly one full page.
  add(0, 99);
  Friends()->comboxOnline->setCurrentText(QStringLiteral("在线"));
  struct {
    int Rows, Pages;
  } const cases[] = {{100, 1}, {101, 2}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Rows);
    // One more member, pg99, brings the total to 101; the rows of the first round stay.
    if (c.Rows == 101) add(99, 100);
    ASSERT_TRUE(Click(Friends()->butSearch));
    ASSERT_TRUE(SearchRead());
    EXPECT_EQ(Friends()->Paging().AllRecords, c.Rows);
    EXPECT_EQ(Friends()->Paging().AllPages, c.Pages);
    EXPECT_EQ(Friends()->labPage->text(), QStringLiteral("第1/%1页,共%2条").arg(c.Pages).arg(c.Rows));
    EXPECT_EQ(Friends()->FNextPage->isEnabled(), c.Pages >= 2);
    // The first page is full in both cases; the record beyond it shows up on the second page only.
    EXPECT_EQ(Friends()->FSearchGrid->model()->rowCount(), 100);
  }
  // Through the pages: the second holds the one left, and never beyond it.
  ASSERT_TRUE(Click(Friends()->FNextPage));
  ASSERT_TRUE(SearchRead());
  EXPECT_EQ(Friends()->FSearchGrid->model()->rowCount(), 1);
  ASSERT_TRUE(Click(Friends()->FNextPage));
  ASSERT_TRUE(SearchRead());
  // CurrentPage counts from 0 while the label counts from 1, so 1 is the last of the two pages and
  // a further step forward stays there.
  EXPECT_EQ(Friends()->Paging().CurrentPage, 1);
  ASSERT_TRUE(Click(Friends()->FFirstPage));
  ASSERT_TRUE(SearchRead());
  EXPECT_EQ(Friends()->FSearchGrid->model()->rowCount(), 100);
  ASSERT_TRUE(Click(Friends()->FPreviousPage));
  ASSERT_TRUE(SearchRead());
  // Going back from the first page stays at 0 instead of falling below it.
  EXPECT_EQ(Friends()->Paging().CurrentPage, 0);
  ASSERT_TRUE(Click(Friends()->FLastPage));
  ASSERT_TRUE(SearchRead());
  EXPECT_EQ(Friends()->labPage->text(), QStringLiteral("第2/2页,共101条"));
}

TEST_F(FriendsListTest, AddingOneselfOrAFriendFromTheSearchIsRefused) {
  LogInAs(kSdjy);
  ASSERT_TRUE(Click(Friends(), QStringLiteral("butFind")));
  // Both are refused from the search itself, before any request dialog: oneself, and a member
  // already in the friends list.
  struct {
    const char *Name;
    const char *Message;
  } const cases[] = {{"sdjy", "不能加自已为好友！"}, {"hbsd", "对方已在好友列表中！"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    TypeInto(Friends()->txtVipName, QString::fromUtf8(c.Name));
    ASSERT_TRUE(Click(Friends()->butSearch));
    ASSERT_TRUE(ClickResult(QString::fromUtf8(c.Name)));
    FDialogs.Clear();
    // Stands by to close a request dialog that must not appear; if one did, it would otherwise
    // stay open and hold up the test.
    TModalAnswer none([](QWidget *Iw) { Iw->close(); }, 300);
    ASSERT_TRUE(Click(Friends()->butAddFriends));
    EXPECT_EQ(FDialogs.Last().Text, QString::fromUtf8(c.Message));
    EXPECT_EQ(FDialogs.Last().Caption, QStringLiteral("加为好友"));
    EXPECT_EQ(FDialogs.Last().Kind, TDialogKind::Error);
    // Waits longer than the 300 given to the handler above, so a dialog that opened late would
    // have been noticed.
    Pause(400);
    EXPECT_FALSE(none.Answered());
  }
}

TEST_F(FriendsListTest, PictureOfABitmapIsUploadedAndCleared) {
  LogInAs(kSdjy);
  const QString file = FServerDir.filePath(QStringLiteral("me.bmp"));
  // Twice as wide as high, so that stretching to a square can be told from keeping the
  // proportions.
  QImage bitmap(320, 160, QImage::Format_RGB32);
  bitmap.fill(QColor(30, 120, 200));
  ASSERT_TRUE(bitmap.save(file, "BMP"));
  ASSERT_EQ(ServerCount(QStringLiteral("WL_UserPic"), QStringLiteral("UserId = %1").arg(kSdjy)), 0);

  // Opens the picture's menu with a context-menu event and clicks the item by its text. False
  // means that the menu never showed or has no such item.
  auto rightClickPicture = [this](const QString &Iitem) {
    QLabel *image = Friends()->FPicture;
    QContextMenuEvent ev(QContextMenuEvent::Mouse, image->rect().center(), image->mapToGlobal(image->rect().center()));
    QApplication::sendEvent(image, &ev);
    QMenu *menu = Friends()->FPictureMenu;
    if (!WaitFor([menu] { return menu->isVisible(); })) return false;
    for (QAction *a : menu->actions())
      if (a->text() == Iitem) {
        QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(a).center());
        return true;
      }
    return false;
  };
  {
    TModalAnswer pick([&](QWidget *Iw) {
      auto *d = qobject_cast<QFileDialog *>(Iw);
      if (!d) {
        Iw->close();
        return;
      }
      d->selectFile(file);
      // accept() is protected in QFileDialog but public in QDialog, so it is called through the
      // base class and still runs the file dialog's own version.
      static_cast<QDialog *>(d)->accept();
    });
    ASSERT_TRUE(rightClickPicture(QStringLiteral("更新头像")));
    ASSERT_TRUE(WaitFor([&] { return pick.Answered(); }));
  }
  ASSERT_TRUE(WaitFor([this] { return !FCompressCalls.empty(); }));
  EXPECT_EQ(FCompressCalls.back().File, file);
  EXPECT_EQ(FCompressCalls.back().Quality, 90);
  EXPECT_EQ(FCompressCalls.back().Width, 200);
  EXPECT_EQ(FCompressCalls.back().Height, 200);
  // The upload comes after the compression, so a recorded call does not yet mean that the server
  // has the picture.
  ASSERT_TRUE(WaitFor([this] {
    return !ServerValue(QStringLiteral("select Pic from WL_UserPic where UserId = %1").arg(kSdjy))
                .toByteArray()
                .isEmpty();
  }));
  const QByteArray stored =
      ServerValue(QStringLiteral("select Pic from WL_UserPic where UserId = %1").arg(kSdjy)).toByteArray();
  // The server must hold the very bytes that the compression wrote into the stream.
  EXPECT_EQ(stored, FPictureStream);
  QImage back;
  ASSERT_TRUE(back.loadFromData(stored, "JPEG"));
  EXPECT_EQ(back.size(), QSize(200, 200));
  EXPECT_EQ(ServerValue(QStringLiteral("select UserName from WL_UserPic where UserId = %1").arg(kSdjy)).toString(),
            QStringLiteral("sdjy"));
  EXPECT_FALSE(Friends()->FPicture->pixmap().isNull());
  // The fixture's compression leaves a 200 by 200 image in FOwnJpeg, so 320 by 160 means that the
  // window afterwards put the uncompressed picture there through the OwnJpeg hook.
  EXPECT_EQ(FOwnJpeg.size(), bitmap.size());

  ASSERT_TRUE(rightClickPicture(QStringLiteral("清除头像")));
  // An empty value would also come back if the row were gone, which is why the row itself is
  // counted at the end.
  ASSERT_TRUE(WaitFor([this] {
    return ServerValue(QStringLiteral("select Pic from WL_UserPic where UserId = %1").arg(kSdjy))
        .toByteArray()
        .isEmpty();
  }));
  EXPECT_TRUE(Friends()->FPicture->pixmap().isNull());
  EXPECT_TRUE(FPictureStream.isEmpty());
  EXPECT_TRUE(FOwnJpeg.isNull());
  // Clearing empties Pic but keeps the member's row.
  EXPECT_EQ(ServerCount(QStringLiteral("WL_UserPic"), QStringLiteral("UserId = %1").arg(kSdjy)), 1);
}

}  // namespace
}  // namespace vtl::test
