// The integers of the wire: every helper against bytes written out by hand.
#include <gtest/gtest.h>

#include <climits>
#include <ostream>

#include "protocol/WireInt.h"

using namespace vtl::wire;

namespace {

struct TWordCase {
  int32_t Value;
  const char *Hex;  // the four bytes on the wire
};
[[maybe_unused]] void PrintTo(const TWordCase &Icase, std::ostream *Ios) { *Ios << Icase.Value << " as " << Icase.Hex; }

class WireWord : public ::testing::TestWithParam<TWordCase> {};

// The three writers must give the same four bytes, most significant first, and GetInt32 must undo
// them.
TEST_P(WireWord, WritesNetworkOrderAndReadsItBack) {
  const TWordCase c = GetParam();
  const QByteArray expected = QByteArray::fromHex(c.Hex);

  char raw[4];
  PutInt32(raw, c.Value);
  EXPECT_EQ(QByteArray(raw, 4), expected);
  EXPECT_EQ(Int32Bytes(c.Value), expected);
  // Starting from "x" shows that AppendInt32 adds at the end and keeps what is there.
  QByteArray appended("x");
  AppendInt32(appended, c.Value);
  EXPECT_EQ(appended, "x" + expected);
  EXPECT_EQ(GetInt32(expected.constData()), c.Value);
}

// The negative and extreme values cover the sign bit: -1 is four ff bytes, and INT32_MIN sets only
// the top bit.
INSTANTIATE_TEST_SUITE_P(Cases, WireWord,
                         ::testing::Values(TWordCase{0, "00000000"}, TWordCase{1, "00000001"},
                                           TWordCase{1001, "000003e9"}, TWordCase{-1, "ffffffff"},
                                           TWordCase{0x01020304, "01020304"}, TWordCase{INT32_MIN, "80000000"},
                                           TWordCase{INT32_MAX, "7fffffff"}));

TEST(WireFrameHead, HoldsTheBodyLengthTwice) {
  EXPECT_EQ(FrameHead(12), QByteArray::fromHex("0000000c0000000c"));
  EXPECT_EQ(FrameHead(0x12345), QByteArray::fromHex("0001234500012345"));
  // An empty body still gets a whole head.
  EXPECT_EQ(FrameHead(0).size(), kFrameHeadSize);
}

TEST(WireRequestFrame, HeadCommandAndPayload) {
  EXPECT_EQ(LengthPrefixed("abc"), QByteArray::fromHex("00000003616263"));
  EXPECT_EQ(LengthPrefixed({}), QByteArray::fromHex("00000000"));
  // Keep-alive: no payload, the head counts the command word alone.
  EXPECT_EQ(RequestFrame(4, {}), QByteArray::fromHex("000000040000000400000004"));
  // The head counts what follows it: 4 bytes of command, 4 of length and 2 of text make 10, or
  // 0x0a.
  EXPECT_EQ(RequestFrame(2, LengthPrefixed("ab")), QByteArray::fromHex("0000000a0000000a00000002000000026162"));
}

// This order is the reverse of the 32-bit words above, so the two families of helpers cannot be
// swapped. Reading eight ff bytes back as the largest quint64 also catches sign extension when the
// bytes are joined.
TEST(WireSize64, IsLittleEndian) {
  const QByteArray bytes = QByteArray::fromHex("0807060504030201");
  char raw[8];
  PutUInt64Le(raw, 0x0102030405060708ULL);
  EXPECT_EQ(QByteArray(raw, 8), bytes);
  EXPECT_EQ(GetUInt64Le(bytes.constData()), 0x0102030405060708ULL);
  EXPECT_EQ(GetUInt64Le(QByteArray::fromHex("ffffffffffffffff").constData()), ~quint64(0));
}

}  // namespace
