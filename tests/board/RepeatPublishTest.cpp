/*
 * Runs the server's repeat schedule from end to end: a listing goes in through a logged-in client,
 * the schedule adds its copies by a clock the test controls, and the result is read straight from
 * the server's database. That clock is the real time plus a shared offset, so hours pass in a few
 * looks of the schedule. A test publishes first, where needed waits until the due time is stored,
 * and only then moves the clock and counts the rows of WL_info and WL_RepeatPublish.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <atomic>
#include <memory>

#include "PublishFixture.h"
#include "board/InfoSql.h"
#include "db/AccessModeScope.h"
#include "support/MemberLogIn.h"

using namespace vtl;
using namespace vtl::board::test;
using vtl::test::WaitFor;

namespace {

// The server's repeat schedule against a clock the test moves on, looking
// every 20 ms.
class RepeatPublishTest : public ::testing::Test {
 protected:
  static constexpr int kPublisher = 4242;

  void SetUp() override {
    PublishApp();
    vtl::test::TTestServerOptions o{.Seed = server::ESeed::Empty, .Chat = false};
    // The lambda holds its own reference to the offset, so the clock stays readable as long as the
    // server keeps it. The atomic allows a change from the test while another thread reads.
    o.Repeat.Now = [offset = FOffset] { return QDateTime::currentDateTime().addSecs(offset->load()); };
    o.Repeat.TickMs = 20;
    FServer = std::make_unique<vtl::test::TTestServer>(FDir.path(), o);
    Connect();
  }
  // Also needed after a restart: the old client's session ended with the old server, so a new
  // client asks for the port again and logs in.
  void Connect() {
    FHelper = std::make_unique<remote::TQueryFacade>(FServer->DataBasePort());
    ASSERT_TRUE(FHelper->ReConnSvr(QStringLiteral("127.0.0.1"), FServer->DataBasePort(), GSettings().ServiceAccount,
                                   GSettings().ServicePassword));
    ASSERT_NE(vtl::test::LogInMember(*FHelper), 0);
  }
  // Publishes as the publishing window does.
  void Publish(int IautoPublishNum, int IautoSendTime, const QString &Iinfo) {
    board::TInfoRow row;
    row.Foruminfo[0] = 26;
    row.DepartureName = QStringLiteral("北京-朝阳");
    row.DestinationName = QStringLiteral("上海-浦东新区");
    row.Info = Iinfo;
    row.Publisher = kPublisher;
    row.ReceiverName = QStringLiteral("全部");
    const QDateTime now = QDateTime::currentDateTime();
    row.PublishTime = now.toString("yyyy-MM-dd HH:mm");
    row.InvalidTime = now.addSecs(24 * 3600).toString("yyyy-MM-dd HH:mm");
    row.CreatTime = now.toString("yyyy-MM-dd HH:mm:ss");
    row.AutoPublishNum = IautoPublishNum;
    row.AutoSendTime = IautoSendTime;
    FHelper->ExecAnSql(board::InfoInsertSql(row));
  }
  QVariant Scalar(const QString &Isql) {
    // The mode object is declared after the lease and so ends first, while the connection is still
    // held.
    auto lease = FServer->Db().Acquire();
    server::TAccessModeScope mode(*lease, server::EAccessMode::Server);
    return lease->Scalar(Isql);
  }
  int Copies(const QString &Iinfo) {
    return Scalar(QStringLiteral("SELECT count(*) FROM WL_info WHERE publisherUserId = %1 AND Info = '%2'")
                      .arg(kPublisher)
                      .arg(Iinfo))
        .toInt();
  }
  // Moves the clock on and waits until the schedule has looked twice since.
  void Advance(int Isecs) {
    FOffset->fetch_add(Isecs);
    // The count is read after the offset has moved. A look already under way may still use the old
    // time, so one more tick proves nothing; the second one began after the move. Advance(0)
    // simply waits for two looks.
    const int ticks = FServer->App().Repeats().Ticks();
    ASSERT_TRUE(WaitFor([&] { return FServer->App().Repeats().Ticks() >= ticks + 2; }));
  }

  std::shared_ptr<std::atomic<qint64>> FOffset = std::make_shared<std::atomic<qint64>>(0);
  QTemporaryDir FDir;
  std::unique_ptr<vtl::test::TTestServer> FServer;
  std::unique_ptr<remote::TQueryFacade> FHelper;
};

TEST_F(RepeatPublishTest, TwoRepeatsComeOnTimeOnceEachAcrossARestart) {
  Publish(2, 5, QStringLiteral("重复"));
  // The due time must be stored before the clock moves, or the five minutes could be counted from
  // the later time.
  ASSERT_TRUE(WaitFor([&] { return !Scalar("SELECT NextTime FROM WL_RepeatPublish").isNull(); }));
  Advance(4 * 60);
  EXPECT_EQ(Copies("重复"), 1);  // not yet due
  Advance(60);
  EXPECT_EQ(Copies("重复"), 2);
  Advance(0);
  EXPECT_EQ(Copies("重复"), 2);  // published once, not at every look

  // The copy: a new publish time on the schedule's clock, the original's
  // validity span, and no schedule of its own.
  const QString copy = QStringLiteral(" FROM WL_info WHERE Info = '重复' AND AutoPublishNum = -1");
  EXPECT_EQ(Scalar("SELECT count(*)" + copy).toInt(), 1);
  EXPECT_EQ(
      Scalar("SELECT CAST(round((julianday(invalidTime) - julianday(publishTime)) * 24) AS INTEGER)" + copy).toInt(),
      24);
  const QDateTime published =
      QDateTime::fromString(Scalar("SELECT publishTime" + copy).toString(), "yyyy-MM-dd HH:mm:ss");
  EXPECT_GE(published.secsTo(QDateTime::currentDateTime().addSecs(FOffset->load())), 0);
  // The offset is 300 seconds here; asking for more than 240 leaves a minute for a slow run.
  EXPECT_GT(QDateTime::currentDateTime().secsTo(published), 4 * 60);
  EXPECT_EQ(Scalar("SELECT Remaining FROM WL_RepeatPublish").toInt(), 1);

  FServer->Restart();
  Connect();
  Advance(0);
  EXPECT_EQ(Copies("重复"), 2);  // nothing published twice after the restart
  Advance(5 * 60);
  EXPECT_EQ(Copies("重复"), 3);
  EXPECT_EQ(Scalar("SELECT count(*) FROM WL_RepeatPublish").toInt(), 0);
  Advance(60 * 60);
  EXPECT_EQ(Copies("重复"), 3);  // exactly two more
}

TEST_F(RepeatPublishTest, NoRepeatWithoutACount) {
  for (int n : {-1, 0}) Publish(n, 1, QStringLiteral("一次%1").arg(n));
  Advance(0);
  Advance(3 * 60 * 60);
  EXPECT_EQ(Scalar("SELECT count(*) FROM WL_RepeatPublish").toInt(), 0);
  // The two rows are the originals, one for each count.
  EXPECT_EQ(Scalar(QStringLiteral("SELECT count(*) FROM WL_info WHERE publisherUserId = %1").arg(kPublisher)).toInt(),
            2);
}

TEST_F(RepeatPublishTest, ADeletedListingEndsItsSchedule) {
  Publish(3, 1, QStringLiteral("删掉"));
  ASSERT_TRUE(WaitFor([&] { return !Scalar("SELECT NextTime FROM WL_RepeatPublish").isNull(); }));
  FHelper->ExecAnSql(QStringLiteral("Delete from WL_info where publisherUserId = %1").arg(kPublisher));
  Advance(60 * 60);
  // At one minute apart, all three repeats would have been due within this hour.
  EXPECT_EQ(Copies("删掉"), 0);
  EXPECT_EQ(Scalar("SELECT count(*) FROM WL_RepeatPublish").toInt(), 0);
}

}  // namespace
