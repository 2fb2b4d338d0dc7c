// The message rings: a full ring holds all 2048 entries and drops the next,
// popping clears Full, and an empty ring answers -1 without touching the
// other outputs.
#include <gtest/gtest.h>

#include "client/MsgQueue.h"

namespace vtl::test {
namespace {

TMessageRecord Entry(int Iid) { return {Iid, 1, QString::number(Iid % 7), QString::number(Iid % 7)}; }

TEST(MsgQueueTest, FullRingHoldsAllEntriesAndDropsTheNext) {
  TMsgQueue q;
  for (int i = 1; i <= kMsgQueueSize; ++i) ASSERT_TRUE(q.Push(Entry(i))) << i;
  EXPECT_TRUE(q.Full);
  EXPECT_FALSE(q.Empty);
  EXPECT_EQ(q.Fore, q.Rear);
  EXPECT_EQ(q.Count(), kMsgQueueSize);
  EXPECT_FALSE(q.Push(Entry(kMsgQueueSize + 1)));
  int id = 0, type = 0;
  QString from, sender;
  q.Pop(id, type, from, sender);
  EXPECT_EQ(id, 1);
  EXPECT_FALSE(q.Full);
  EXPECT_EQ(q.Count(), kMsgQueueSize - 1);
  // The dropped entry never comes out: the order goes on from 2.
  ASSERT_TRUE(q.Push(Entry(9000)));
  for (int expect = 2; expect <= kMsgQueueSize; ++expect) {
    q.Pop(id, type, from, sender);
    ASSERT_EQ(id, expect);
  }
  q.Pop(id, type, from, sender);
  EXPECT_EQ(id, 9000);
  EXPECT_TRUE(q.Empty);
}

TEST(MsgQueueTest, PopFromEmptyLeavesTheOutputsButTheKey) {
  TMsgQueue q;
  int id = 5, type = 7;
  QString from = QStringLiteral("a"), sender = QStringLiteral("b");
  q.Pop(id, type, from, sender);
  EXPECT_EQ(id, -1);
  EXPECT_EQ(type, 7);
  EXPECT_EQ(from, QStringLiteral("a"));
  EXPECT_EQ(sender, QStringLiteral("b"));
  EXPECT_TRUE(q.Empty);
  EXPECT_EQ(q.Fore, 0);
  EXPECT_EQ(q.Rear, 0);
}

TEST(MsgQueueTest, WrapsAroundTheEnd) {
  TMsgQueue q(4);
  int id = 0, type = 0;
  QString from, sender;
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(q.Push(Entry(round * 10 + i)));
    for (int i = 0; i < 3; ++i) {
      q.Pop(id, type, from, sender);
      EXPECT_EQ(id, round * 10 + i);
      EXPECT_EQ(from, QString::number((round * 10 + i) % 7));
    }
    EXPECT_TRUE(q.Empty);
  }
}

}  // namespace
}  // namespace vtl::test
