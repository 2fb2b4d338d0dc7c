// The table of a data packet's field kinds: every row is read back from its
// own descriptor, every written descriptor reads back as its kind, and
// descriptors taken from the format's notes read as the kinds they name.
#include <gtest/gtest.h>

#include <ostream>
#include <set>

#include "protocol/PacketKinds.h"

using namespace vtl;

namespace {

std::string_view SubtypeOf(const TPacketKindRow &Irow) { return Irow.Subtype ? Irow.Subtype : ""; }

// Every row is the one its own descriptors find: no earlier row hides it,
// whichever size of its range the descriptor has.
TEST(PacketKinds, EveryRowIsFoundFromItsOwnDescriptor) {
  for (const TPacketKindRow &row : kPacketKinds) {
    SCOPED_TRACE(testing::Message() << "row " << (&row - kPacketKinds));
    ASSERT_LE(row.MinSize, row.MaxSize);
    for (uint16_t size : {row.MinSize, row.MaxSize}) {
      if (row.Varying && size != 1 && size != 2 && size != 4) continue;
      EXPECT_EQ(FindPacketKind(row.TypeWord(), size, SubtypeOf(row)), &row) << "size " << size;
    }
    if (row.MinSize > 1) {
      EXPECT_NE(FindPacketKind(row.TypeWord(), row.MinSize - 1, SubtypeOf(row)), &row);
    }
    if (row.MaxSize < 0xFFFF) {
      EXPECT_NE(FindPacketKind(row.TypeWord(), row.MaxSize + 1, SubtypeOf(row)), &row);
    }
  }
}

// A kind is written by one row, and the descriptor written for it reads
// back as that row, whatever size the field declares.
TEST(PacketKinds, EveryWrittenDescriptorReadsBackAsItsKind) {
  std::set<EPacketKind> written;
  for (const TPacketKindRow &row : kPacketKinds) {
    if (!row.Written()) continue;
    SCOPED_TRACE(testing::Message() << "row " << (&row - kPacketKinds));
    EXPECT_TRUE(written.insert(row.Kind).second) << "a kind written by two rows";
    EXPECT_EQ(WrittenPacketKind(row.Kind), &row);
    for (int64_t fieldSize : {0, 1, 20, 253, 254, 300, 0xFFFF, 100000}) {
      const uint16_t size = WrittenSizeWord(row, fieldSize);
      EXPECT_EQ(FindPacketKind(row.TypeWord(), size, SubtypeOf(row)), &row) << "field size " << fieldSize;
    }
  }
  for (int k = 0; k < kPacketKindCount; ++k) {
    const EPacketKind kind = EPacketKind(k);
    const TPacketKindRow *row = WrittenPacketKind(kind);
    if (kind == EPacketKind::Bcd) {
      EXPECT_EQ(row, nullptr) << "packed decimals are written as doubles";
    } else {
      ASSERT_NE(row, nullptr) << "kind " << k << " has no row to write it";
      EXPECT_EQ(row->Kind, kind);
    }
  }
}

// Descriptors as the packet's notes describe them and the samples hold them.
struct TDescriptorCase {
  uint16_t TypeWord;
  uint16_t SizeWord;
  const char *Subtype;
  bool Found;
  EPacketKind Kind;
  EValueLayout Layout;
};
[[maybe_unused]] void PrintTo(const TDescriptorCase &Icase, std::ostream *Ios) {
  *Ios << "type " << std::hex << Icase.TypeWord << std::dec << " size " << Icase.SizeWord << " subtype '"
       << Icase.Subtype << "'";
}

class PacketKindOfDescriptor : public ::testing::TestWithParam<TDescriptorCase> {};

TEST_P(PacketKindOfDescriptor, ReadsAsTheKindItNames) {
  const TDescriptorCase c = GetParam();
  const TPacketKindRow *row = FindPacketKind(c.TypeWord, c.SizeWord, c.Subtype);
  if (!c.Found) {
    EXPECT_EQ(row, nullptr);
    return;
  }
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->Kind, c.Kind);
  EXPECT_EQ(row->Layout, c.Layout);
}

constexpr bool kNone = false;
constexpr EPacketKind kAny = EPacketKind::String;
constexpr EValueLayout kNoLayout = EValueLayout::Int;

INSTANTIATE_TEST_SUITE_P(
    Cases, PacketKindOfDescriptor,
    ::testing::Values(TDescriptorCase{0x0001, 2, "", true, EPacketKind::SmallInt, EValueLayout::Int},
                      TDescriptorCase{0x0001, 4, "", true, EPacketKind::Integer, EValueLayout::Int},
                      TDescriptorCase{0x0001, 4, "Autoinc", true, EPacketKind::AutoInc, EValueLayout::Int},
                      TDescriptorCase{0x0001, 8, "Autoinc", true, EPacketKind::LargeInt, EValueLayout::Int},
                      TDescriptorCase{0x0002, 4, "", true, EPacketKind::LargeInt, EValueLayout::UInt},
                      TDescriptorCase{0x0003, 2, "", true, EPacketKind::Boolean, EValueLayout::Bool},
                      TDescriptorCase{0x0004, 8, "Money", true, EPacketKind::Currency, EValueLayout::Float8},
                      TDescriptorCase{0x001B, 4, "", true, EPacketKind::Float, EValueLayout::Float4},
                      TDescriptorCase{0x0012, 34, "", true, EPacketKind::Bcd, EValueLayout::Bcd},
                      TDescriptorCase{0x0008, 8, "", true, EPacketKind::DateTime, EValueLayout::Stamp},
                      TDescriptorCase{0x0049, 1, "", true, EPacketKind::String, EValueLayout::AnsiVar},
                      TDescriptorCase{0x0009, 30, "", true, EPacketKind::String, EValueLayout::AnsiFixed},
                      TDescriptorCase{0x004A, 2, "", true, EPacketKind::WideString, EValueLayout::WideVar},
                      TDescriptorCase{0x000B, 16, "", true, EPacketKind::Bytes, EValueLayout::BytesFixed},
                      TDescriptorCase{0x004B, 2, "Text", true, EPacketKind::VarBytes, EValueLayout::BytesVar},
                      TDescriptorCase{0x004B, 4, "Formatted", true, EPacketKind::Memo, EValueLayout::MemoVar},
                      TDescriptorCase{0x004B, 4, "WideText", true, EPacketKind::Memo, EValueLayout::WideMemoVar},
                      TDescriptorCase{0x004B, 4, "Graphics", true, EPacketKind::Graphic, EValueLayout::BytesVar},
                      TDescriptorCase{0x004B, 4, "", true, EPacketKind::Blob, EValueLayout::BytesVar},
                      TDescriptorCase{0x804B, 4, "Binary", true, EPacketKind::Blob, EValueLayout::BytesVar},
                      TDescriptorCase{0x0000, 4, "", kNone, kAny, kNoLayout},    // unknown base code
                      TDescriptorCase{0x0003, 3, "", kNone, kAny, kNoLayout},    // no 3-byte booleans
                      TDescriptorCase{0x0002, 6, "", kNone, kAny, kNoLayout},    // nor 6-byte integers
                      TDescriptorCase{0x001B, 8, "", kNone, kAny, kNoLayout},    // binary32 only
                      TDescriptorCase{0x0041, 4, "", kNone, kAny, kNoLayout},    // a number with a length
                      TDescriptorCase{0x0049, 3, "", kNone, kAny, kNoLayout},    // a 3-byte length
                      TDescriptorCase{0x0009, 0, "", kNone, kAny, kNoLayout},    // a string of no bytes
                      TDescriptorCase{0x00C9, 1, "", kNone, kAny, kNoLayout},    // an array
                      TDescriptorCase{0x010C, 2, "", kNone, kAny, kNoLayout},    // an ADT
                      TDescriptorCase{0x0405, 8, "", kNone, kAny, kNoLayout}));  // an embedded table's flag

}  // namespace
