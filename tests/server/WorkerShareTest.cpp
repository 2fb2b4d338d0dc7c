// The workers' share: one member's requests take turns, and long requests
// leave a reserve of workers to others.
#include <gtest/gtest.h>

#include <QString>
#include <atomic>
#include <thread>
#include <vector>

#include "net/WorkerShare.h"
#include "support/Wait.h"

using namespace vtl::server;
using vtl::test::WaitFor;

namespace {

TEST(WorkerShare, OneMembersRequestsTakeTurnsInOrder) {
  asio::thread_pool pool(4);
  TWorkerShare share(pool, 4);
  std::atomic<int> running{0}, most{0};
  std::vector<int> order;
  std::mutex orderLock;
  std::atomic<bool> shed{false};
  for (int i = 0; i < 5; ++i)
    share.Submit(QStringLiteral("member 2"), &shed, [&, i] {
      most = std::max(most.load(), ++running);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      {
        std::lock_guard g(orderLock);
        order.push_back(i);
      }
      --running;
    });
  EXPECT_GE(share.Waiting(), 3);
  ASSERT_TRUE(WaitFor([&] {
    std::lock_guard g(orderLock);
    return order.size() == 5;
  }));
  EXPECT_EQ(most.load(), 1);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
  pool.join();
}

TEST(WorkerShare, LongRequestsLeaveAReserveForOthers) {
  asio::thread_pool pool(4);
  TWorkerShare share(pool, 4);
  ASSERT_EQ(share.LongLimit(), 3);
  std::atomic<bool> release{false};
  std::atomic<bool> shed[4] = {false, false, false, false};
  std::atomic<int> stopped{0};
  for (int i = 0; i < 4; ++i) {
    share.Submit(QStringLiteral("member %1").arg(10 + i), &shed[i], [&, i] {
      // A slow condition: runs until released, or stops when told to.
      while (!release && !shed[i]) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      if (shed[i]) ++stopped;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(10));  // the last one is the newest
  }
  std::this_thread::sleep_for(TWorkerShare::kLongAfter + std::chrono::milliseconds(50));
  share.Check();
  ASSERT_TRUE(WaitFor([&] { return stopped.load() == 1; }));
  EXPECT_TRUE(shed[3].load()) << "the newest long request gives its worker back";
  EXPECT_FALSE(shed[0] || shed[1] || shed[2]);
  // Another member's quick request finds the reserve free.
  std::atomic<bool> quick{false}, none{false};
  share.Submit(QStringLiteral("member 99"), &none, [&] { quick = true; });
  EXPECT_TRUE(WaitFor([&] { return quick.load(); }));
  share.Check();
  EXPECT_FALSE(shed[0] || shed[1] || shed[2]) << "within the share nothing more stops";
  release = true;
  pool.join();
}

}  // namespace
