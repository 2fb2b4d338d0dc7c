/*
 * Tests a pool that hands out data sets by name, keeps a lease text for each entry and takes sets
 * back by their Tag, which is the entry's index. Five tests run without the checker thread on a
 * clock read from FNow, and the sweep test calls Step itself, so its timing is exact. Two others
 * let the real thread sweep at short intervals, and the last covers the process-wide instance.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <atomic>
#include <thread>
#include <vector>

#include "local/DataSetPool.h"

using namespace vtl;

namespace {

// A pool whose checker is driven by hand over a clock the test moves.
class DataSetPoolTest : public ::testing::Test {
 protected:
  // The clock keeps a pointer to the fixture, so a pool built from these options must not outlive
  // the test.
  TDataSetPoolOptions ManualClock() {
    TDataSetPoolOptions o;
    o.Clock = [this] { return FNow.load(); };
    o.StartChecker = false;
    return o;
  }
  std::atomic<qint64> FNow{0};
};

// Names count from 1 and tags from 0, so "3" finds the set with Tag 2 and adds no entry.
TEST_F(DataSetPoolTest, CreationMakesLeasedAnonymousSets) {
  TDataSetPool pool(5, ManualClock());
  ASSERT_EQ(pool.PoolCount(), 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(pool.Lease(i), "1");
  EXPECT_EQ(pool.GetAnQuery("3")->Name, "MyPool3");  // the anonymous names are numbers
  EXPECT_EQ(pool.GetAnQuery("3")->Tag, 2);
  EXPECT_EQ(pool.PoolCount(), 5);
}

TEST_F(DataSetPoolTest, NamedSetsAreFoundAgainAlsoAfterReturn) {
  TDataSetPool pool(5, ManualClock());
  TClientDataSet *a = pool.GetAnQuery("QryTemp");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->Name, "MyPoolQryTemp");
  EXPECT_EQ(a->Tag, 5);
  EXPECT_EQ(pool.Lease(5), "-1");
  EXPECT_EQ(pool.GetAnQuery("QryTemp"), a);
  EXPECT_NE(pool.GetAnQuery("QryPub"), a);
  pool.BackToPool(a);
  EXPECT_EQ(pool.Lease(5), "");
  EXPECT_EQ(pool.GetAnQuery("QryTemp"), a);
  EXPECT_EQ(pool.Lease(5), "");  // a lookup does not touch the lease
  // An empty name gives no set and adds no entry: five numbered sets, QryTemp and QryPub make
  // seven.
  EXPECT_EQ(pool.GetAnQuery(""), nullptr);
  EXPECT_EQ(pool.PoolCount(), 7);
}

TEST_F(DataSetPoolTest, SweepsCountLeasesDownAndKeepNamedOnes) {
  TDataSetPool pool(1, ManualClock());
  pool.GetAnQuery("QryInfo");
  TCheckThread *checker = pool.ThreadCheck();
  // A lease drops once per 1000 ms: 1 to 0 at 1000, then to the empty text at 2000. The -1 of a
  // named set is not counted down.
  struct {
    qint64 at;
    bool swept;
    const char *lease;
  } steps[] = {{999, false, "1"}, {1000, true, "0"}, {1500, false, "0"}, {1999, false, "0"}, {2000, true, ""}};
  for (auto &s : steps) {
    SCOPED_TRACE(s.at);
    FNow = s.at;
    EXPECT_EQ(checker->Step(), s.swept);
    EXPECT_EQ(pool.Lease(0), s.lease);
    EXPECT_EQ(pool.Lease(1), "-1");
  }
  EXPECT_EQ(checker->CheckTime, 2000);
}

TEST_F(DataSetPoolTest, ReturnErrorsAndNothing) {
  TDataSetPool pool(2, ManualClock());
  pool.BackToPool(nullptr);
  TClientDataSet stranger;
  stranger.Tag = 7;
  try {
    pool.BackToPool(&stranger);
    FAIL() << "an unknown tag was accepted";
  } catch (const EDatabaseError &e) {
    EXPECT_EQ(QString::fromStdString(e.what()), QString::fromUtf8(kPoolTagMessage));
  }
  stranger.Tag = 0;  // a valid index, but another set's entry
  EXPECT_THROW(pool.BackToPool(&stranger), EDatabaseError);
  EXPECT_EQ(pool.Lease(0), "1");
}

TEST_F(DataSetPoolTest, CapacityIsCheckedBeforeTheLookup) {
  TDataSetPool pool(0, ManualClock());
  // The 501st call still finds 500 entries and passes; the next one finds 501 and throws.
  for (int i = 1; i <= 501; ++i) ASSERT_NE(pool.GetAnQuery(QString::number(i)), nullptr);
  EXPECT_EQ(pool.PoolCount(), 501);
  try {
    pool.GetAnQuery("1");  // even an existing name
    FAIL() << "a pool over capacity answered";
  } catch (const EDatabaseError &e) {
    EXPECT_EQ(QString::fromStdString(e.what()), QString::fromUtf8(kPoolFullMessage));
    EXPECT_TRUE(QString::fromStdString(e.what()).contains('\r'));
  }
}

TEST_F(DataSetPoolTest, CheckerThreadFreesLeasesAndStopsPromptly) {
  TDataSetPoolOptions fast;
  fast.SweepIntervalMs = 20;
  fast.PollMs = 2;
  auto pool = std::make_unique<TDataSetPool>(1, fast);
  QElapsedTimer waited;
  // Freeing takes two sweeps, 1 to 0 to empty; the ten seconds only bound the wait if none comes.
  waited.start();
  while (pool->Lease(0) != "" && waited.elapsed() < 10000) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(pool->Lease(0), "");
  pool.reset();  // joins the checker
}

TEST_F(DataSetPoolTest, ConcurrentBorrowersShareOneList) {
  TDataSetPoolOptions fast;
  fast.SweepIntervalMs = 1;
  fast.PollMs = 1;
  TDataSetPool pool(5, fast);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&pool, t] {
      // i % 50 asks for each of the thread's own 50 names six times, so 300 calls may add only 50
      // entries.
      for (int i = 0; i < 300; ++i) {
        TClientDataSet *ds = pool.GetAnQuery(QStringLiteral("T%1_%2").arg(t).arg(i % 50));
        pool.BackToPool(ds);
      }
    });
  }
  for (auto &th : threads) th.join();
  EXPECT_EQ(pool.PoolCount(), 5 + 4 * 50);
  for (int i = 5; i < pool.PoolCount(); ++i) EXPECT_EQ(pool.Lease(i), "");
}

TEST_F(DataSetPoolTest, ProcessWidePool) {
  CreateGDataSetPool();
  ASSERT_NE(GDataSetPool, nullptr);
  EXPECT_EQ(GDataSetPool->PoolCount(), 5);
  FreeGDataSetPool();
  EXPECT_EQ(GDataSetPool, nullptr);
}

}  // namespace
