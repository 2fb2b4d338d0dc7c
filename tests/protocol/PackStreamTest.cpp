/*
 * Checks the packed block that PackStream makes and UnpackStream takes apart in place: an
 * eight-byte little-endian count of the plain bytes, then a zlib stream. Expected blocks are built
 * apart from PackStream, with Head for the count and RawZlib for the stream, so the two directions
 * are not tested only against each other. The same two helpers make the damaged blocks, which must
 * throw EDecompress and stay unchanged. AnnouncedSize reads the count alone, without inflating.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <QByteArray>

#include "protocol/PackStream.h"
#include "support/Printers.h"

using vtl::EDecompress;
using vtl::PackStream;
using vtl::UnpackStream;

namespace {

// Byte i takes bits 8*i to 8*i+7, lowest first: 70000 is 0x011170, so the head is 70 11 01 and
// five zero bytes.
QByteArray Head(quint64 n) {
  QByteArray h(8, '\0');
  for (int i = 0; i < 8; ++i) h[i] = char((n >> (8 * i)) & 0xff);
  return h;
}

QByteArray RawZlib(const QByteArray &data) {
  // compressBound gives the worst case to allocate; compress2 then overwrites len with the real
  // size, which the truncate below needs.
  uLongf len = compressBound(uLong(data.size()));
  QByteArray out(qsizetype(len), '\0');
  compress2(reinterpret_cast<Bytef *>(out.data()), &len, reinterpret_cast<const Bytef *>(data.constData()),
            uLong(data.size()), 9);
  out.truncate(qsizetype(len));
  return out;
}

}  // namespace

TEST(PackStream, AbcHasLittleEndianHeadAndZlibStream) {
  QByteArray s("abc");
  PackStream(s);
  ASSERT_GT(s.size(), 8);
  EXPECT_EQ(s.left(8), QByteArray::fromHex("0300000000000000"));
  EXPECT_EQ(quint8(s[8]), 0x78);
  EXPECT_EQ(quint8(s[9]), 0xDA);  // level 9 header
  UnpackStream(s);
  EXPECT_EQ(s, QByteArray("abc"));
}

// The zlib header's second byte carries the level class the stream was made at.
TEST(PackStream, PacksAtTheLevelAskedFor) {
  const QByteArray text = QByteArray("钢材 北京 上海 ").repeated(200);
  const struct {
    int Level;
    quint8 Flags;
  } cases[] = {{1, 0x01}, {6, 0x9C}, {9, 0xDA}};
  for (const auto &c : cases) {
    QByteArray s = text;
    PackStream(s, c.Level);
    ASSERT_GT(s.size(), 10) << c.Level;
    EXPECT_EQ(quint8(s[9]), c.Flags) << c.Level;
    EXPECT_EQ(vtl::AnnouncedSize(s), quint64(text.size())) << c.Level;
    UnpackStream(s);
    EXPECT_EQ(s, text) << c.Level;
  }
}

TEST(PackStream, AnnouncedSizeReadsTheLittleEndianHead) {
  EXPECT_EQ(vtl::AnnouncedSize(Head(0x0102030405060708ULL)), 0x0102030405060708ULL);
  EXPECT_EQ(vtl::AnnouncedSize(Head(70000) + "zz"), 70000u);
  // Zero stands both for a missing head and for a head that holds zero, so the result alone cannot
  // tell them apart.
  EXPECT_EQ(vtl::AnnouncedSize(Head(70000).left(7)), 0u);  // shorter than a head
  EXPECT_EQ(vtl::AnnouncedSize(QByteArray()), 0u);
}

// Empty data gets no head, and unpacking it does not throw, whereas a block of three bytes is
// refused as ShortHead below.
TEST(PackStream, EmptyStaysEmpty) {
  QByteArray s;
  PackStream(s);
  EXPECT_TRUE(s.isEmpty());
  UnpackStream(s);
  EXPECT_TRUE(s.isEmpty());
}

TEST(PackStream, RoundTripsBinaryAndLargeData) {
  for (qsizetype size : {qsizetype(1), qsizetype(1000), qsizetype(3 * 1024 * 1024 + 7)}) {
    QByteArray orig(size, Qt::Uninitialized);
    quint32 x = 12345;
    for (qsizetype i = 0; i < size; ++i) {
      x = x * 1103515245u + 12345u;
      // Every seventh byte is pseudo-random and the rest cycle through 'a' to 'm', so the data
      // compresses without being trivial.
      orig[i] = char((i % 7 == 0) ? (x >> 24) : 'a' + i % 13);
    }
    QByteArray s = orig;
    PackStream(s);
    EXPECT_EQ(s.left(8), Head(quint64(size)));
    UnpackStream(s);
    EXPECT_EQ(s, orig) << "size " << size;
  }
}

TEST(PackStream, AcceptsBlocksMadeByPlainZlib) {
  QByteArray text("name|kind|size\r\nreport.doc|file|2048\r\n");
  QByteArray s = Head(quint64(text.size())) + RawZlib(text);
  UnpackStream(s);
  EXPECT_EQ(s, text);
}

struct BadBlock {
  const char *name;
  QByteArray data;
};
VTL_PRINT_CASE(BadBlock)

class UnpackStreamRejects : public ::testing::TestWithParam<BadBlock> {};

TEST_P(UnpackStreamRejects, Throws) {
  QByteArray s = GetParam().data;
  const QByteArray before = s;
  EXPECT_THROW(UnpackStream(s), EDecompress);
  EXPECT_EQ(s, before) << "a refused block is left as it was";
}

// The text has 29 bytes, so the wrong heads say 28 and 30. The last two bytes and the last byte of
// z belong to the Adler-32 trailer: those cases have whole compressed data and fail only at the
// checksum.
static std::vector<BadBlock> BadBlocks() {
  const QByteArray text("hello hello hello hello world");
  const QByteArray z = RawZlib(text);
  const quint64 n = quint64(text.size());
  return {
      {"ShortHead", QByteArray::fromHex("030000")},
      {"Garbage", Head(5) + QByteArray("not a zlib stream at all")},
      {"HeadOnly", Head(n)},
      {"Truncated", Head(n) + z.left(z.size() / 2)},
      {"TruncatedTrailer", Head(n) + z.left(z.size() - 2)},
      {"HeadTooSmall", Head(n - 1) + z},
      {"HeadTooLarge", Head(n + 1) + z},
      {"HugeDeclaredLength", Head(quint64(1) << 40) + z},
      {"JustOverLimit", Head(quint64(256) * 1024 * 1024 + 1) + z},
      {"BadChecksum", Head(n) + z.left(z.size() - 1) + char(z.back() ^ 0x55)},
  };
}

// A short block announcing a large size (still under the limit) is refused
// from its head, before memory for the announced size is taken.
TEST(UnpackStream, RefusesSizesTheBlockCannotHoldFromTheHead) {
  QByteArray s = Head(quint64(200) * 1024 * 1024) + RawZlib("abc");
  try {
    UnpackStream(s);
    FAIL() << "accepted";
  } catch (const EDecompress &e) {
    // The wording matters: it shows that the head check refused the block, not a later inflate
    // error.
    EXPECT_NE(std::string(e.what()).find("cannot inflate"), std::string::npos) << e.what();
  }
  // The densest real block still passes: 4 MiB of one byte.
  const QByteArray zeros(4 * 1024 * 1024, '\0');
  // Deflate reaches at most about 1032 to 1, and a run of one byte comes close to that, so a
  // stricter head check would wrongly refuse this block.
  QByteArray dense = Head(quint64(zeros.size())) + RawZlib(zeros);
  ASSERT_NO_THROW(UnpackStream(dense));
  EXPECT_EQ(dense, zeros);
}

INSTANTIATE_TEST_SUITE_P(Cases, UnpackStreamRejects, ::testing::ValuesIn(BadBlocks()), vtl::test::TCaseName());
