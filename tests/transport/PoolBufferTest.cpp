// Buffer pool and receive buffer, without a network.
#include <gtest/gtest.h>

#include <QtEndian>

#include "transport/Transport.h"

using namespace vtl::transport;

template <class T>
class PoolTest : public ::testing::Test {};
using Policies = ::testing::Types<DataPolicy, ChatPolicy>;
TYPED_TEST_SUITE(PoolTest, Policies);

TYPED_TEST(PoolTest, GetBuffHandsOutDistinctItemsAndReusesReturnedOnes) {
  TMemPoolsT<TypeParam> pool;
  TPoolItem *a = pool.GetBuff("6");
  TPoolItem *b = pool.GetBuff("6");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_TRUE(a->FisUse);
  pool.BackBuff(a);
  EXPECT_FALSE(a->FisUse);
  // b is still lent out, so a is the one free item, and the pool reuses it instead of growing.
  // Count covers lent and free items alike.
  EXPECT_EQ(pool.GetBuff("6"), a);
  EXPECT_EQ(pool.Count(), 2);
}

TYPED_TEST(PoolTest, UnknownKindMakesNothing) {
  TMemPoolsT<TypeParam> pool;
  pool.GetBuff("1");
  // Kinds match as whole strings, so "61" is not taken for "6". A refused kind returns null and
  // leaves Count at the one item made above.
  for (const char *kind : {"0", "7", "", "61"}) EXPECT_EQ(pool.GetBuff(kind), nullptr) << kind;
  EXPECT_EQ(pool.Count(), 1);
}

TYPED_TEST(PoolTest, ReturnedStreamKeepsItsSizeAndContents) {
  TMemPoolsT<TypeParam> pool;
  TPoolItem *a = pool.GetBuff("6");
  a->FMem->Write("0123456789", 10);
  pool.BackBuff(a);
  TPoolItem *again = pool.GetBuff("6");
  ASSERT_EQ(again, a);
  // Neither returning nor lending an item rewinds its stream. Whoever gets it next finds the old
  // bytes and position, and has to reset them before writing from the start.
  EXPECT_EQ(again->FMem->Size(), 10);
  EXPECT_EQ(again->FMem->Position(), 10);
  EXPECT_EQ(std::string(again->FMem->Data(), 10), "0123456789");
  EXPECT_EQ(pool.GetTotSize(), 10);
}

TYPED_TEST(PoolTest, KindsMakeTheirBuffers) {
  struct Case {
    const char *kind;
    int64_t memSize;  // -1: no byte buffer
    int32_t w, h;     // -1: no picture buffer
  };
  // 0 and -1 differ: kind 5 has a picture of no size and kind 6 an empty stream, while -1 means
  // that the buffer does not exist at all.
  const Case cases[] = {{"1", 25344, -1, -1}, {"2", -1, 176, 144}, {"3", -1, 352, 288},
                        {"4", -1, 720, 576},  {"5", -1, 0, 0},     {"6", 0, -1, -1}};
  for (const Case &c : cases) {
    auto item = TMemPoolsT<TypeParam>::CreateBuff(c.kind);
    ASSERT_TRUE(item) << c.kind;
    EXPECT_EQ(item->Fkind, c.kind);
    if (c.memSize >= 0) {
      ASSERT_TRUE(item->FMem);
      EXPECT_EQ(item->FMem->Size(), c.memSize);
    } else {
      EXPECT_FALSE(item->FMem);
    }
    if (c.w >= 0) {
      ASSERT_TRUE(item->Fbmp);
      EXPECT_EQ(item->Fbmp->Width, c.w);
      EXPECT_EQ(item->Fbmp->Height, c.h);
      // Three bytes per pixel, so kind "2" needs 176 * 144 * 3 = 76,032.
      EXPECT_EQ(item->Fbmp->Bits.size(), size_t(c.w) * size_t(c.h) * 3);
    } else {
      EXPECT_FALSE(item->Fbmp);
    }
  }
}

TYPED_TEST(PoolTest, InitAddsFreeItemsAndTotalCountsStreams) {
  TMemPoolsT<TypeParam> pool;
  pool.Init();
  EXPECT_EQ(pool.Count(), 128);
  pool.GetBuff("1");
  // None of the 128 items from Init serves kind "1", so a new one is made. The total of 25,344
  // below shows that the streams of those 128 add nothing.
  EXPECT_EQ(pool.Count(), 128 + 1);
  EXPECT_EQ(pool.GetTotSize(), 25344);
  pool.GetBuff("2");  // pictures count nothing
  EXPECT_EQ(pool.GetTotSize(), 25344);
}

template <class T>
class BufferTest : public ::testing::Test {
 protected:
  TAsioClientT<T> client;  // never connected
  // Refers into client, so it must stay declared after it.
  TAsioDataBufferT<T> &buf = *client.Socket;
};
TYPED_TEST_SUITE(BufferTest, Policies);

TYPED_TEST(BufferTest, ReadsTakeBytesInOrder) {
  auto &buf = this->buf;
  // 00 00 01 02 is 258 in network order, then come three letters, then 09 00 00 00, which is 9 in
  // little-endian order: 4 + 3 + 4 = 11 bytes.
  const char raw[] = {0, 0, 1, 2, 'a', 'b', 'c', 9, 0, 0, 0};
  buf.Indata(raw, sizeof raw);
  EXPECT_EQ(buf.GetCanUseSize(), 11);
  EXPECT_EQ(buf.ReadInteger(false, true), 0x0102);
  EXPECT_EQ(buf.ReadStr(3, false), QByteArray("abc"));
  EXPECT_EQ(buf.ReadInteger(false, false), 9) << "machine order on this little-endian host";
  EXPECT_EQ(buf.GetCanUseSize(), 0);
  // Indata set the mark when the 11 bytes came in; reading them all does not clear it.
  EXPECT_TRUE(this->client.isInCaseList) << "8 or more unread bytes mark the connection";
}

TYPED_TEST(BufferTest, CopyFlagFillsGbuffAndStateOneResetsIt) {
  auto &buf = this->buf;
  buf.Indata("xyz\0\0\0\x05", 7);
  char out[3];
  buf.ReadBuff(out, 3, true);
  buf.ReadInteger(true, true);
  // ReadPos counts the bytes copied to Gbuff, 3 + 4 = 7. State 1 sets it back to 0, so the next
  // copies start at the front again.
  EXPECT_EQ(buf.ReadPos, 7);
  EXPECT_EQ(std::string(buf.Gbuff.data(), 3), "xyz");
  int32_t v;
  // Copied out with memcpy because offset 3 is not aligned for an int32_t.
  std::memcpy(&v, buf.Gbuff.data() + 3, 4);
  EXPECT_EQ(v, 5) << "the converted value is copied";
  buf.setState(1);
  EXPECT_EQ(buf.ReadPos, 0);
}

TYPED_TEST(BufferTest, CompactionOnlyPastTheThreshold) {
  auto &buf = this->buf;
  std::vector<char> block(kCompactThreshold, 'a');
  buf.Indata(block.data(), int32_t(block.size()));
  std::vector<char> sink(block.size());
  // Leaves 10 bytes unread, which the compaction further down has to carry over.
  buf.ReadBuff(sink.data(), int32_t(block.size()) - 10, false);
  buf.ReLoadData();
  EXPECT_EQ(buf.MemoryPosition(), kCompactThreshold) << "exactly 512,000 does not compact";
  EXPECT_EQ(buf.CurrPost.load(), kCompactThreshold - 10);

  buf.Indata("0123456789", 10);  // now past the threshold
  buf.ReLoadData();
  // At 512,010 bytes the buffer is over the threshold. The 20 unread bytes, ten letters and ten
  // digits, move to the front, and the write position follows them.
  EXPECT_EQ(buf.CurrPost.load(), 0);
  EXPECT_EQ(buf.MemoryPosition(), 20);
  EXPECT_EQ(buf.GetCanUseSize(), 20);
  char tail[20];
  buf.ReadBuff(tail, 20, false);
  EXPECT_EQ(std::string(tail, 20), std::string(10, 'a') + "0123456789");
  EXPECT_GE(buf.MemorySize(), kCompactThreshold) << "storage is not shrunk";
}

TYPED_TEST(BufferTest, CompactionWithNothingUnread) {
  auto &buf = this->buf;
  std::vector<char> block(600000, 'b');
  buf.Indata(block.data(), int32_t(block.size()));
  buf.ReadBuff(block.data(), int32_t(block.size()), false);
  // Nothing is left to move, so both the read and the write position return to 0.
  buf.ReLoadData();
  EXPECT_EQ(buf.MemoryPosition(), 0);
  EXPECT_EQ(buf.CurrPost.load(), 0);
}

TYPED_TEST(BufferTest, DoubleBufferSwapsRoles) {
  auto &buf = this->buf;
  // At the start one buffer has both roles. The first change moves only the writer to data2; from
  // then on the two trade places.
  EXPECT_EQ(buf.Writedata, &buf.Data1);
  EXPECT_EQ(buf.SendData, &buf.Data1);
  buf.Writedata->Write("ab", 2);
  EXPECT_TRUE(buf.IshaveSenddata());
  buf.ChangeSendDataBuffer();
  EXPECT_EQ(buf.Writedata, &buf.data2);
  EXPECT_EQ(buf.SendData, &buf.Data1);
  // IshaveSenddata asks about the write buffer, so it turns false although Data1 still holds "ab"
  // for sending.
  EXPECT_FALSE(buf.IshaveSenddata());
  buf.Writedata->Write("c", 1);
  buf.ChangeSendDataBuffer();
  EXPECT_EQ(buf.Writedata, &buf.Data1);
  EXPECT_EQ(buf.SendData, &buf.data2);
  // The buffer sent from before becomes the write buffer and is rewound, so its bytes must have
  // gone out before the next change.
  EXPECT_EQ(buf.Writedata->Position(), 0) << "the new write buffer is rewound";
}

TYPED_TEST(BufferTest, SendQueueIsFirstInFirstOut) {
  auto &buf = this->buf;
  TPoolItem a, b;
  // The queue holds plain pointers; here the items live on the stack.
  buf.PushSendData(&a);
  buf.PushSendData(&b);
  EXPECT_EQ(buf.GetSendData(), &a);
  EXPECT_EQ(buf.GetSendData(), &b);
  EXPECT_EQ(buf.GetSendData(), nullptr);
}

TYPED_TEST(BufferTest, ReadsFailAtOnceWithoutTransport) {
  auto &c = this->client;
  // Enough bytes for a whole integer, yet the reads below still fail: the connection is checked
  // before the buffer.
  this->buf.Indata("\0\0\0\1", 4);
  EXPECT_EQ(c.ReceiveLength(), -1);
  EXPECT_EQ(c.Readinteger(true), -1);
  char out[4];
  EXPECT_EQ(c.ReadBuffer(out, 4), -1);
  EXPECT_TRUE(c.ReadStr(2).isEmpty());
  EXPECT_EQ(c.Writeinteger(1, true), -1);
  EXPECT_FALSE(c.IsConning());
}

TEST(ShowBytes, Table) {
  // Up to and including 1024 the value stays in bytes. Above that it is divided by 1024 and the
  // rest dropped, so 2047 gives 1k. There is no larger unit than k.
  const std::pair<int64_t, const char *> cases[] = {
      {0, "0b"},    {1, "1b"},    {1024, "1024b"},      {1025, "1k"},
      {2047, "1k"}, {2048, "2k"}, {20971520, "20480k"}, {int64_t(5) << 40, "5368709120k"}};
  for (auto &[bytes, text] : cases) {
    EXPECT_EQ(data::TAsioSvr::ShowBytes(bytes), QString::fromLatin1(text)) << bytes;
    EXPECT_EQ(chat::TAsioSvr::ShowBytes(bytes), QString::fromLatin1(text)) << bytes;
  }
}

TEST(Tick, DifferencesSurviveTheWrap) {
  // Modulo 2^32 this is 5 + 16 = 21: 16 ticks up to the wrap and 5 after it.
  EXPECT_EQ(TickDiff(5, 0xFFFFFFF0u), 21u);
  EXPECT_EQ(TickDiff(1000, 400), 600u);
  SetTickSource([] { return 0xFFFFFFFFu; });
  EXPECT_EQ(GetTick(), 0xFFFFFFFFu);
  SetTickSource({});
  const uint32_t a = GetTick();
  // Back on the default source, two readings in a row lie close together. TickDiff keeps this true
  // even if the clock wraps between them.
  EXPECT_LT(TickDiff(GetTick(), a), 1000u);
}
