// Saved routes, hidden companies and folded repetitions against a real data
// server: member A (the list, user 7) reads the board while member B (user 8,
// a client of its own) publishes through the publishing window's insert.
#include <QAction>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTableWidget>

#include "BoardFixture.h"
#include "board/BoardHooks.h"
#include "board/InfoSql.h"
#include "board/PublishWindow.h"
#include "board/Routes.h"
#include "board/SavedRoutesWindow.h"
#include "local/LocalConnection.h"
#include "support/MemberLogIn.h"

namespace vtl::board::test {

namespace {

// kA is the member whose list is under test, kB the usual publisher and kC a third party, used
// both as a second company and as another member at the same client.
constexpr int kA = 7, kB = 8, kC = 9;

// The defaults describe a listing that matches the route set by ChooseRoute: departure 3, not
// published by the list's own user, and valid for one more day. A test names just the field it
// wants to differ. A negative ExpiresInDays gives a listing that has already expired.
struct TPost {
  int Publisher = kB;
  int Departure1 = 3;
  int Destination1 = 20;
  QString Info = QStringLiteral("钢材二十吨 求车");
  int ExpiresInDays = 1;
};

class RoutesTest : public TBoardFixture {
 protected:
  void SetUp() override {
    TBoardFixture::SetUp();
    // Starts without routes or hidden companies. These are the tables behind the same connection
    // that TRouteStore is given further down.
    FDm->conn.ExecSQL(QStringLiteral("Delete from WL_Route; Delete from WL_HideCorp"));
    auto lease = FServer->Db().Acquire();
    // The company names are written in server mode, and the mode is put back to Client by hand
    // before the lease ends. The hiding tests expect these names in the confirmation box and in
    // the hidden companies' window.
    lease->SetMode(server::EAccessMode::Server);
    lease->Exec(
        QStringLiteral("INSERT INTO WL_UserInfo(UserId, UserName, corporatename) VALUES (8, 'shunda', "
                       "'顺达物流'), (9, 'jiayun', '佳运货代'), (7, 'hbsd', '宏邦商贸')"));
    lease->SetMode(server::EAccessMode::Client);
    FPeer = std::make_unique<remote::TQueryFacade>(FServer->DataBasePort());
    ASSERT_TRUE(FPeer->ReConnSvr(QStringLiteral("127.0.0.1"), FServer->DataBasePort(), GSettings().ServiceAccount,
                                 GSettings().ServicePassword));
    ASSERT_NE(vtl::test::LogInMember(*FPeer), 0);
    AttachBoardWindows(FList.get(), FView.get());
    // Asked for after AttachBoardWindows has received both windows, since the tests work with the
    // routes object attached to them.
    FRoutes = SavedRoutes();
    ASSERT_NE(FRoutes, nullptr);
    // Announcements are recorded instead of shown and played, so a test can count them and compare
    // their text.
    FRoutes->Balloon = [this](const QString &Ititle, const QString &Itext) { FBalloons << Ititle + '|' + Itext; };
    FRoutes->Sound = [this] { ++FSounds; };
  }

  // The insert the publishing window sends, from member B's client.
  void Publish(const TPost &Ip) {
    board::TInfoRow row;
    row.Departure[0] = Ip.Departure1;
    row.Destination[0] = Ip.Destination1;
    row.Foruminfo[0] = 26;
    row.DepartureName = QStringLiteral("上海");
    row.DestinationName = QStringLiteral("北京");
    row.ForuminfoName = QStringLiteral("陆运");
    row.Info = Ip.Info;
    row.Publisher = Ip.Publisher;
    row.ReceiverName = QStringLiteral("全部");
    const QDateTime now = QDateTime::currentDateTime();
    row.PublishTime = now.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    row.InvalidTime = now.addDays(Ip.ExpiresInDays).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    row.CreatTime = row.PublishTime;
    FPeer->ExecAnSql(board::InfoInsertSql(row));
  }

  // The main list on board 26 leaving from place 3, as the trees choose it.
  void ChooseRoute() {
    // Sets the choice without reading anything, so it has to come before ReadBoard26 or Save to
    // have an effect. No destination condition is set, only its text, which is why the proposed
    // route name ends in 全部.
    FList->ForuStr1 = QStringLiteral(" Foruminfo1 = 26");
    FList->ForuText1 = QStringLiteral("当前版块：陆运");
    FList->NewFindWhereChuFa = QStringLiteral(" and departure1 = 3");
    FList->NewFindWhereChuFaText = QStringLiteral("出发地：上海");
    FList->NewFindWhereMuDiText = QStringLiteral("目的地：全部");
  }

  void Poll() {
    // Calls the timer's handler directly, so the test doesn't depend on the timer's interval, then
    // waits until the read it started has finished.
    FList->TimerReadInfoTimer();
    ASSERT_TRUE(WaitFor([this] { return Idle(); }));
  }

  QAction *MenuAction(QMenu *Imenu, const char *Iname) {
    // The signal is sent first because the entries can depend on the state at opening, such as one
    // entry for each saved route. The result is null when no action has that object name.
    emit Imenu->aboutToShow();
    return Imenu->findChild<QAction *>(QLatin1String(Iname));
  }

  // Chinese text reaches an edit as an input method commits it.
  static bool TypeText(QWidget *Iedit, const QString &Itext) {
    // Typing an empty text clears the box first; the commit would otherwise be added to what was
    // there.
    if (!vtl::test::TypeInto(Iedit, QString())) return false;
    QInputMethodEvent commit;
    commit.setCommitString(Itext);
    QApplication::sendEvent(Iedit, &commit);
    return true;
  }

  QString ShownText(int Irow, bool IforFind = false) const {
    // The column is looked up by field name, so a changed column order doesn't matter. The text is
    // what the grid displays, including the marks for repetition and route, and not the bare Info
    // value.
    const TInfoGridModel *m = IforFind ? FView->InfoFindModel : FView->InfoModel;
    return Grid(IforFind)->model()->index(Irow, m->ColumnOf(QStringLiteral("Info"))).data().toString();
  }

  void SearchAll() {
    FView->panFindOldtxt->setText(QStringLiteral("我的搜索"));
    // No listing here is older than 1900, so the condition matches them all. The search list has a
    // reading flag of its own, hence the wait for both Idle and FReading.
    FList->OldFindWhereStr = QStringLiteral("  publishTime >= ''1900-01-01 00:00:00''");
    FList->ReadInfoFind();
    ASSERT_TRUE(WaitFor([this] { return Idle() && !FReading; }));
  }

  std::unique_ptr<remote::TQueryFacade> FPeer;
  TRoutes *FRoutes = nullptr;
  QStringList FBalloons;
  int FSounds = 0;
};

}  // namespace

// ---- announcements ----------------------------------------------------------------

struct TAlertCase {
  // Told is the expected outcome. When it is false the listing must still be shown, but without
  // balloon, sound or route mark.
  const char *Name;
  TPost Post;
  QString Keyword;  // the route's keyword
  bool AlertOn;
  bool Told;
};

// Makes a failed case print its name instead of the raw bytes of the structure.
void PrintTo(const TAlertCase &Ic, std::ostream *Os) { *Os << Ic.Name; }

class RouteAlertTest : public RoutesTest, public ::testing::WithParamInterface<TAlertCase> {};

TEST_P(RouteAlertTest, NewListingIsToldOnceWhenItMatchesARouteWithAlerts) {
  const TAlertCase &c = GetParam();
  ChooseRoute();
  // The keyword is in the filter only while the route is saved. Left there, it would also filter
  // the main list, and a listing without the keyword would never reach the check for alerts.
  FList->WhereGuoLvText = c.Keyword;
  ASSERT_TRUE(FRoutes->Save(QStringLiteral("华东线")));
  FList->WhereGuoLvText.clear();
  // A saved route starts with alerts on, so only the case with alerts off has to change it.
  if (!c.AlertOn) FRoutes->SetAlert(FRoutes->Routes().front().Id, false);
  FList->NewFindWhereChuFa.clear();  // the board without a place: every new listing reaches the poll
  // The board is read before anything is published, so the listing arrives with the poll as a new
  // one and not with the first page.
  ReadBoard26();
  Publish(c.Post);
  Poll();
  // Asserted for every case: silence then means that the listing was seen and not announced, not
  // that it failed to arrive.
  ASSERT_EQ(ShownRows(), 1);
  const qint64 id = ShownId(0);
  if (!c.Told) {
    EXPECT_TRUE(FBalloons.isEmpty()) << FBalloons.join(';').toStdString();
    EXPECT_EQ(FSounds, 0);
    EXPECT_EQ(FView->InfoModel->RouteOf(id), QString());
    return;
  }
  ASSERT_EQ(FBalloons.size(), 1);
  EXPECT_EQ(FBalloons[0], TRoutes::BalloonTitle() + QStringLiteral("|新货源：华东线：上海 → 北京"));
  EXPECT_EQ(FSounds, 1);
  EXPECT_TRUE(ShownText(0).startsWith(QStringLiteral("【华东线】"))) << ShownText(0).toStdString();
  Poll();  // nothing new: told once only
  EXPECT_EQ(FBalloons.size(), 1);
}

// An empty {} is the default post. Departure 4 fails against the route's 3, 冷藏 is not in "钢材二十吨
// 求车", and the own listing matches the place but has the reading member as its publisher.
INSTANTIATE_TEST_SUITE_P(Cases, RouteAlertTest,
                         ::testing::Values(TAlertCase{"Matching", {}, QString(), true, true},
                                           TAlertCase{"KeywordMatching", {}, QStringLiteral("钢材"), true, true},
                                           TAlertCase{"OtherDeparture", {.Departure1 = 4}, QString(), true, false},
                                           TAlertCase{"KeywordMissing", {}, QStringLiteral("冷藏"), true, false},
                                           TAlertCase{"AlertsOff", {}, QString(), false, false},
                                           TAlertCase{"OwnListing", {.Publisher = kA}, QString(), true, false}),
                         [](const auto &Iinfo) { return std::string(Iinfo.param.Name); });

// ---- the routes window -------------------------------------------------------------

TEST_F(RoutesTest, RoutesAreSavedRenamedSwitchedOpenedAndDeletedFromTheWindow) {
  ChooseRoute();
  ReadBoard26();
  Publish({});
  // Leaves from place 4, so the single row found later through the route proves that the route's
  // condition was applied.
  Publish({.Departure1 = 4, .Info = QStringLiteral("别的路线")});
  QAction *save = MenuAction(FRoutes->menuRoutes, "menuSaveRoute");
  ASSERT_NE(save, nullptr);
  save->trigger();
  TSavedRoutesWindow *w = FRoutes->RoutesWindow();
  ASSERT_TRUE(w->isVisible());
  // The proposed name joins the chosen places without their labels: 出发地：上海 and 目的地：全部 give 上海→全部.
  EXPECT_EQ(w->txtRouteName->text(), QStringLiteral("上海→全部"));
  EXPECT_EQ(w->labCurrent->text(), QStringLiteral("当前选择：陆运 上海→全部"));
  ASSERT_TRUE(TypeText(w->txtRouteName, QStringLiteral("上海出发")));
  w->butRouteSave->click();
  ASSERT_EQ(w->gridRoutes->rowCount(), 1);
  EXPECT_EQ(w->gridRoutes->item(0, 0)->text(), QStringLiteral("上海出发"));

  w->butRouteSave->click();  // the name box is empty again
  EXPECT_EQ(FDialogs.Last().Text, QStringLiteral("请输入路线名称！"));

  ASSERT_TRUE(TypeText(w->txtRouteName, QStringLiteral("沪出发")));
  // Renaming takes the new name from the same box that saving uses and applies it to the selected
  // route, here the only one.
  w->butRouteRename->click();
  EXPECT_EQ(FRoutes->Routes().front().Name, QStringLiteral("沪出发"));

  // The third column holds the check box for alerts; unticking it changes the stored route at
  // once, with no save button.
  w->gridRoutes->item(0, 2)->setCheckState(Qt::Unchecked);
  EXPECT_FALSE(FRoutes->Routes().front().Alert);

  // The menu lists the route; choosing it reads the search list with its condition.
  QAction *route = MenuAction(FRoutes->menuRoutes, "menuManageRoutes");
  // If no entry has the new name, route stays on the menuManageRoutes action and the comparison of
  // object names fails.
  for (QAction *a : FRoutes->menuRoutes->actions())
    if (a->text() == QStringLiteral("沪出发")) route = a;
  ASSERT_EQ(route->objectName(), QStringLiteral("menuRoute%1").arg(FRoutes->Routes().front().Id));
  route->trigger();
  ASSERT_TRUE(WaitFor([this] { return Idle() && !FReading; }));
  ASSERT_EQ(ShownRows(true), 1);
  EXPECT_EQ(ShownText(0, true), QStringLiteral("钢材二十吨 求车"));

  // The answer is queued before the click because the confirmation is asked while the click is
  // being handled.
  FDialogs.PushAnswer(true);
  w->butRouteDel->click();
  EXPECT_EQ(FDialogs.Last().Caption, QStringLiteral("删除确认"));
  EXPECT_EQ(w->gridRoutes->rowCount(), 0);
  EXPECT_TRUE(FRoutes->Routes().empty());
}

TEST_F(RoutesTest, RoutesBelongToTheMember) {
  ChooseRoute();
  ASSERT_TRUE(FRoutes->Save(QStringLiteral("华东线")));
  // Changing the member changes what Routes() returns but deletes nothing, so the route is back
  // once the first member returns.
  FUserId = kC;
  EXPECT_TRUE(FRoutes->Routes().empty());
  FUserId = kUser;
  ASSERT_EQ(FRoutes->Routes().size(), 1u);
}

// ---- hidden companies ----------------------------------------------------------------

TEST_F(RoutesTest, HidingACompanyRemovesItsListingsFromBothListsAndTheirCounts) {
  ChooseRoute();
  ASSERT_TRUE(FRoutes->Save(QStringLiteral("华东线")));
  // Every text is different, otherwise the listings of one company would be folded into one row
  // and the count of five would be wrong.
  for (int i = 0; i < 3; ++i) Publish({.Info = QStringLiteral("顺达 %1").arg(i)});
  for (int i = 0; i < 2; ++i) Publish({.Publisher = kC, .Info = QStringLiteral("佳运 %1").arg(i)});
  FList->NewFindWhereChuFa.clear();
  ReadBoard26();
  SearchAll();
  ASSERT_EQ(ShownRows(), 5);
  ASSERT_EQ(ShownRows(true), 5);

  // The user picks one of B's rows and chooses "屏蔽该公司" on its menu.
  ASSERT_TRUE(FDm->CDS_info.Locate(QStringLiteral("Info"), QStringLiteral("顺达 1")));
  auto *menu = Grid()->findChild<QMenu *>(QStringLiteral("infoMenu"));
  ASSERT_NE(menu, nullptr);
  FDialogs.PushAnswer(true);
  // The number of boxes is taken before the trigger, so that the box can be seen to come later and
  // not during the call.
  const int boxes = FDialogs.Count();
  menu->findChild<QAction *>(QStringLiteral("MenuHideCorp"))->trigger();
  // The menu's call returns before the box asks.
  EXPECT_EQ(FDialogs.Count(), boxes);
  ASSERT_TRUE(WaitFor([&] { return FDialogs.Count() > boxes; }));
  EXPECT_EQ(FDialogs.Last().Text, QStringLiteral("是否确认屏蔽【顺达物流】的所有信息？"));
  ASSERT_TRUE(WaitFor([this] { return Idle() && !FReading; }));
  EXPECT_EQ(ShownRows(), 2);
  EXPECT_EQ(ShownRows(true), 2);
  // Five listings less B's three leave two. The totals must fall along with the visible rows, or
  // the paging would count listings that nobody sees.
  EXPECT_EQ(FList->Main().AllRecords, 2);
  EXPECT_EQ(FList->Find().AllRecords, 2);
  EXPECT_TRUE(FList->StatementOf(FList->BMDInfoNum()).contains(QStringLiteral("publisherUserId not in (8)")));

  // B publishes on A's route while hidden: not shown, not told.
  Publish({});
  Poll();
  EXPECT_EQ(ShownRows(), 2);
  EXPECT_TRUE(FBalloons.isEmpty());

  // The hidden companies' window lists B and unhides it.
  MenuAction(FRoutes->menuRoutes, "menuHideCorps")->trigger();
  THiddenCompaniesWindow *w = FRoutes->HideWindow();
  ASSERT_TRUE(w->isVisible());
  ASSERT_EQ(w->lstHideCorps->count(), 1);
  EXPECT_EQ(w->lstHideCorps->item(0)->text(), QStringLiteral("顺达物流"));
  w->butUnhide->click();
  ASSERT_TRUE(WaitFor([this] { return Idle() && !FReading; }));
  EXPECT_EQ(w->lstHideCorps->count(), 0);
  // Six and not five: the listing B published while hidden was withheld from the lists, not lost,
  // and appears once B is visible again.
  EXPECT_EQ(ShownRows(), 6);
  EXPECT_EQ(ShownRows(true), 6);
  EXPECT_EQ(FList->Main().AllRecords, 6);
}

TEST_F(RoutesTest, OwnCompanyCannotBeHiddenAndAtMostTwoHundredAre) {
  EXPECT_FALSE(FRoutes->HideCorp(kUser, QStringLiteral("宏邦商贸")));
  EXPECT_EQ(FDialogs.Last().Text, QStringLiteral("不能屏蔽自已的公司！"));
  FDialogs.Clear();

  TRouteStore store(FDm->conn);
  // Fills the list to its limit through the store, without the dialogs and checks of HideCorp. The
  // ids run from 1000 to 1199, two hundred in all, and belong to kUser.
  for (int id = 1000; id < 1000 + TRouteStore::kMaxHidden; ++id) store.Hide(kUser, {id, QString()});
  FUserId = kC;  // another member's list reads nothing of them
  EXPECT_TRUE(FRoutes->Hidden().empty());
  FUserId = kUser;
  ASSERT_EQ(int(FRoutes->Hidden().size()), TRouteStore::kMaxHidden);
  // This would be number 201. It is refused with a message and the stored list keeps its size.
  EXPECT_FALSE(FRoutes->HideCorp(kB, QStringLiteral("顺达物流")));
  EXPECT_EQ(FDialogs.Last().Text, QStringLiteral("最多屏蔽200家公司，请先取消部分屏蔽！"));
  EXPECT_EQ(int(FRoutes->Hidden().size()), TRouteStore::kMaxHidden);

  // Every hidden id is in the condition, and the server takes it.
  ReadBoard26();
  const QString sql = FList->StatementOf(FList->BMDReadInfo());
  EXPECT_TRUE(sql.contains(QStringLiteral("not in (1000,1001,")));
  EXPECT_TRUE(sql.contains(QStringLiteral(",1199)")));
  EXPECT_EQ(FList->Main().AllPages, 1);
}

// ---- fresher listings ----------------------------------------------------------------

TEST_F(RoutesTest, RepeatedPostingsShowAsOneRowWithTheirCount) {
  // Seven listings become three rows: five equal ones by B, B's other text, and the same text by
  // kC. Both publisher and text must agree for a fold.
  for (int i = 0; i < 5; ++i) Publish({});
  Publish({.Info = QStringLiteral("另一条")});
  Publish({.Publisher = kC});  // the same text by another company stays apart
  ReadBoard26();
  ASSERT_EQ(ShownRows(), 3);
  QStringList texts;
  for (int r = 0; r < 3; ++r) texts << ShownText(r);
  EXPECT_TRUE(texts.contains(QStringLiteral("【重复5次】钢材二十吨 求车"))) << texts.join(';').toStdString();
  EXPECT_TRUE(texts.contains(QStringLiteral("另一条")));
  EXPECT_TRUE(texts.contains(QStringLiteral("钢材二十吨 求车")));

  Publish({});  // a sixth arrives with the poll: still one row, on top
  // The poll has to add to a row already on screen: its count goes from 5 to 6 and the row moves
  // to the top, with no second row.
  Poll();
  ASSERT_EQ(ShownRows(), 3);
  EXPECT_EQ(ShownText(0), QStringLiteral("【重复6次】钢材二十吨 求车"));
}

TEST_F(RoutesTest, ARepeatedPostingIsToldOnceWithItsCount) {
  ChooseRoute();
  ASSERT_TRUE(FRoutes->Save(QStringLiteral("华东线")));
  ReadBoard26();
  for (int i = 0; i < 3; ++i) Publish({});
  Poll();
  ASSERT_EQ(ShownRows(), 1);
  // The repetition mark stands before the route mark. All three listings came with one poll, so
  // one balloon and one sound cover them, and the balloon gives the number.
  EXPECT_EQ(ShownText(0), QStringLiteral("【重复3次】【华东线】钢材二十吨 求车"));
  ASSERT_EQ(FBalloons.size(), 1);
  EXPECT_EQ(FBalloons[0], TRoutes::BalloonTitle() + QStringLiteral("|新货源：华东线：上海 → 北京（3条）"));
  EXPECT_EQ(FSounds, 1);
}

TEST_F(RoutesTest, ExpiredListingsAreGreyInTheSearchListAndTodaysShowTheirAge) {
  Publish({.Info = QStringLiteral("已过期"), .ExpiresInDays = -1});
  Publish({.Info = QStringLiteral("有效")});
  FView->panFindOldtxt->setText(QStringLiteral("我的发布"));
  FList->OldFindWhereStr = QStringLiteral("  publishTime >= ''1900-01-01 00:00:00''  and publisherUserId = 8");
  FList->ReadInfoFind();
  ASSERT_TRUE(WaitFor([this] { return Idle() && !FReading; }));
  ASSERT_EQ(ShownRows(true), 2);
  // The rows are told apart by text, as their order is not what is tested. A valid listing
  // supplies no foreground colour at all, which leaves the grid's default.
  for (int r = 0; r < 2; ++r) {
    const QVariant fg = Grid(true)->model()->index(r, 1).data(Qt::ForegroundRole);
    if (ShownText(r, true) == QStringLiteral("已过期"))
      EXPECT_EQ(fg.value<QColor>(), TInfoGridModel::ExpiredColor());
    else
      EXPECT_FALSE(fg.isValid());
  }

  ReadBoard26();
  const int timeCol = FView->InfoModel->ColumnOf(QStringLiteral("publishTime"));
  EXPECT_EQ(Grid()->model()->index(0, timeCol).data(Qt::ToolTipRole).toString(), QStringLiteral("刚刚"));
  const QDateTime now = QDateTime::currentDateTime();
  // Ages are rounded down to whole units: 310 seconds are 5 minutes and 10 seconds, shown as 5
  // minutes. From an hour on, hours are used, so 10800 seconds give 3.
  EXPECT_EQ(TInfoGridModel::AgeText(now.addSecs(-5 * 60 - 10), now), QStringLiteral("5分钟前"));
  EXPECT_EQ(TInfoGridModel::AgeText(now.addSecs(-3 * 3600), now), QStringLiteral("3小时前"));
}

}  // namespace vtl::board::test
