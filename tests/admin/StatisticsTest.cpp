// The statistics page: the five counters against GetIntiInfo, the main
// window's statistics panel, the "统计" refusals and condition, and the
// online toggle.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>

#include "AdminFixture.h"
#include "admin/MemberListWindow.h"
#include "admin/UserSql.h"
#include "local/DataModule.h"
#include "platform/core/BackgroundWorker.h"
#include "platform/data/ClientDataSet.h"
#include "platform/ui/MainHost.h"
#include "remote/QueryFacade.h"
#include "session/SessionState.h"
#include "shell/MainWindow.h"
#include "support/Ui.h"
#include "support/Wait.h"

namespace vtl::test {
namespace {

// The update in SetUp gives two members a known state that both tests count on: online, last
// logged in on 2026-03-05, and 50 in onlineTimes.
class StatisticsTest : public TAdminFixture {
 protected:
  void SetUp() override {
    TAdminFixture::SetUp();
    StartClient();
    ASSERT_TRUE(Login(QStringLiteral("admin"), QStringLiteral("admin888")));
    // Members online now and logged in within the range used below.
    Exec(
        QStringLiteral("update WL_UserInfo set IsOnline = 1, LastLoginTime = '2026-03-05 10:00:00',"
                       " onlineTimes = 50 where UserName in ('hbsd', 'gzhy')"));
  }
  // The figures are fetched by a background worker, so labels and caption may be read only after
  // it has stopped. The wait ends after 20 seconds at the latest.
  bool WaitStatistics(TMemberListWindow *Ilist) {
    return WaitFor([Ilist] { return !Ilist->StatisticsWorker()->Running(); }, 20000);
  }
  // Runs the procedure afresh on each call, so the labels are compared with the server's own
  // figures and not with a value the client kept.
  QString Server(const char *Icolumn) {
    TClientDataSet info;
    remote::GQueryFacade->OpenDataset(&info, QStringLiteral("exec GetIntiInfo"));
    return info.FieldByName(QLatin1String(Icolumn))->AsString();
  }
};

TEST_F(StatisticsTest, CountersShowTheServersFiguresAndTheMainWindowsPanel) {
  TMemberListWindow *list = ShowList(int(TMemberListFace::Statistics));
  ASSERT_TRUE(list);
  ASSERT_TRUE(WaitStatistics(list));
  EXPECT_EQ(list->parentWidget(), GMainWindow->tabSubMain);
  EXPECT_EQ(GMainWindow->pgMain->currentWidget(), GMainWindow->tabSubMain);
  EXPECT_EQ(list->pgUserInfo->currentIndex(), 2);
  const struct {
    QLabel *Label;
    const char *Column;
  } counters[] = {{list->labRegNum, "RegNum"},
                  {list->labOnlineNum, "onlinenum"},
                  {list->labInfoNum, "infoNum"},
                  {list->labInfoOldNum, "infooldNum"},
                  {list->labTodayNum, "todaynum"}};
  for (const auto &c : counters) {
    EXPECT_EQ(c.Label->text(), Server(c.Column)) << c.Column;
    EXPECT_NE(c.Label->text(), QStringLiteral("---")) << c.Column;
  }
  // Fixed figures back up the comparison above. The two online are hbsd and gzhy from SetUp, so
  // the administrator's own log-in is not counted.
  EXPECT_EQ(list->labRegNum->text(), QStringLiteral("13"));
  EXPECT_EQ(list->labOnlineNum->text(), QStringLiteral("2"));
  EXPECT_EQ(GRegNum, QStringLiteral("13"));
  const QString caption = admin::TotalUsersCaption(Server("infoNum"), Server("infooldNum"), "13");
  // A negative count means that there is no online figure to show, and the caption then ends
  // without that part.
  const int online = GMainWindow->OnlineCount;
  EXPECT_EQ(GMainWindow->totalUsers->text(),
            online < 0 ? caption : caption + QStringLiteral(", 在线人数:") + QString::number(online));

  // The statistics panel's click runs the worker again; the count of members
  // online that the chat server pushed stays in the caption.
  MainHost()->Hooks.ShowOnlineCount(2);
  EXPECT_TRUE(GMainWindow->totalUsers->text().endsWith(QStringLiteral(", 在线人数:2")));
  AddMember(QStringLiteral("extra"), QStringLiteral("统计公司"));
  // Overwritten so that the check below can pass only if the refresh wrote the caption again. The
  // added member takes the total from 13 to 14.
  GMainWindow->totalUsers->setText(QStringLiteral("正在刷新..."));
  MainHost()->Hooks.RefreshStatistics();
  ASSERT_TRUE(WaitStatistics(list));
  EXPECT_EQ(list->labRegNum->text(), QStringLiteral("14"));
  EXPECT_TRUE(GMainWindow->totalUsers->text().endsWith(QStringLiteral(", 注册人数:14, 在线人数:2")));

  Click(list, QStringLiteral("butClose2"));
  EXPECT_EQ(GMainWindow->pgMain->currentWidget(), GMainWindow->tabMain);
}

TEST_F(StatisticsTest, TongJiRefusesMissingDatesAndHoursThenListsTheRange) {
  TMemberListWindow *list = ShowList(int(TMemberListFace::Statistics));
  ASSERT_TRUE(WaitStatistics(list));
  // Dates and hours are both missing here. The date message comes, so the dates are checked first.
  Click(list, QStringLiteral("butTongJi"));
  EXPECT_EQ(FDialogs.Last().Text, QStringLiteral("请输入日期！"));
  EXPECT_EQ(FDialogs.Last().Caption, QStringLiteral("会员统计"));
  TypeText(list->beginDate, QStringLiteral("20260301000000"));
  TypeText(list->enddate, QStringLiteral("20260331235959"));
  // Only the 14 digits were typed; the box itself puts in the dashes, the blank and the colons.
  EXPECT_EQ(list->beginDate->text(), QStringLiteral("2026-03-01 00:00:00"));
  Click(list, QStringLiteral("butTongJi"));
  EXPECT_EQ(FDialogs.Last().Text, QStringLiteral("请输入在线时长！"));
  EXPECT_EQ(FDialogs.Count(), 2);
  TypeText(list->endtimes, QStringLiteral("100"));
  Click(list, QStringLiteral("butTongJi"));
  ASSERT_TRUE(WaitListIdle());
  // Still the two refusals from before, so the third click was accepted without a box.
  EXPECT_EQ(FDialogs.Count(), 2);
  // The quotes are doubled because the condition travels inside the quoted @strWhere argument of
  // GetPage.
  EXPECT_TRUE(list->LastPageSql().contains(QStringLiteral("(LastLoginTime between  ''2026-03-01 00:00:00''")));
  // These are the two members from SetUp: 2026-03-05 lies within March, and 50 does not exceed
  // 100.
  EXPECT_EQ(list->Paging().AllRecords, 2);

  // "显示在线会员" toggles between the online members and everyone.
  Click(list, QStringLiteral("butOnline"));
  ASSERT_TRUE(WaitListIdle());
  EXPECT_EQ(list->butOnline->text(), QStringLiteral("显示所有会员"));
  EXPECT_EQ(list->WhereStr, QStringLiteral(" isOnline = 1"));
  EXPECT_EQ(list->Paging().AllRecords, 2);
  Click(list, QStringLiteral("butOnline"));
  ASSERT_TRUE(WaitListIdle());
  EXPECT_EQ(list->butOnline->text(), QStringLiteral("显示在线会员"));
  // All 13 members come back, not the 2 of the date range, so switching the toggle off does not
  // restore the earlier condition.
  EXPECT_EQ(list->Paging().AllRecords, 13);
}

}  // namespace
}  // namespace vtl::test
