#pragma once
// The kinds of field a binary data packet carries, each described once: the
// words of its field descriptor (base type code, size word, varying flag,
// SUBTYPE property) and how its value is laid out in a row.  The packet's
// reader and both of its writers (the data set's and the server's row
// writer) take a kind's description from this table.

#include <cstdint>
#include <string_view>

namespace vtl {

// The kinds a packet's columns are read as.
enum class EPacketKind : uint8_t {
  String,      // 8-bit (ANSI) text
  WideString,  // UTF-16 text
  SmallInt,    // 16-bit signed
  Integer,     // 32-bit signed
  Word,        // 16-bit unsigned
  LargeInt,    // 64-bit signed
  AutoInc,     // 32-bit signed, filled by the owner of the data
  Boolean,
  Float,
  Currency,  // a double marked as money
  Bcd,       // packed decimal
  Date,
  Time,
  DateTime,
  Memo,      // long text
  Blob,      // binary object
  Graphic,   // picture bytes
  Bytes,     // fixed-length bytes
  VarBytes,  // short variable-length bytes
};
inline constexpr int kPacketKindCount = int(EPacketKind::VarBytes) + 1;

// How a column's value is laid out in a row.  A fixed layout takes as many
// bytes as the size word says; a varying one (the ...Var ones) a length as
// wide as the size word, then that many bytes.
enum class EValueLayout : uint8_t {
  Int,          // signed little-endian integer
  UInt,         // unsigned little-endian integer
  Bool,         // integer, 0 for false
  Float4,       // IEEE binary32
  Float8,       // IEEE binary64
  Float10,      // 80-bit extended
  Bcd,          // precision, sign and scale, then packed digits
  Date,         // i32 day number, 0001-01-01 being day 1
  Time,         // i32 milliseconds since midnight
  Stamp,        // f64 milliseconds since day 0
  AnsiVar,      // ANSI text
  AnsiFixed,    // ANSI text padded with NULs
  WideVar,      // UTF-16LE text
  WideFixed,    // UTF-16LE text padded with NULs
  MemoVar,      // ANSI text of a memo
  WideMemoVar,  // UTF-16LE text of a memo
  BytesVar,     // bytes
  BytesFixed,   // bytes padded with NULs
};

// Bits of the type word.
inline constexpr uint16_t kTypeBaseMask = 0x003F;
inline constexpr uint16_t kTypeVarying = 0x0040;    // a length precedes the value
inline constexpr uint16_t kTypeArray = 0x0080;      // a count, then that many elements
inline constexpr uint16_t kTypeComposite = 0x0700;  // ADT, array column, nested table
inline constexpr uint16_t kTypeUnreadable = kTypeArray | kTypeComposite;

// Text columns reach a 2-byte length from this many bytes on: the
// component reads a 1-byte length for shorter columns only.
inline constexpr int kWideLengthFrom = 254;

// How a writer sets the size word of a column of its kind.
enum class ESizeRule : uint8_t {
  None,        // the row is read only: writers describe its kind by another row
  Width,       // the row's Width
  FieldBytes,  // the field's size, 1 to 65535 bytes
  TextLength,  // a 1-byte length, or 2 bytes for a field of kWideLengthFrom bytes or more
};

// One descriptor a kind is read from.  A descriptor matches the first row
// with its base code and varying flag whose size range holds its size word
// and whose subtype, if any, is the descriptor's SUBTYPE.  The row a writer
// uses for a kind has a size rule; it writes the row's subtype, if any, as
// the column's SUBTYPE.
struct TPacketKindRow {
  EPacketKind Kind;
  uint8_t Base;         // base type code
  bool Varying;         // a length of size-word bytes precedes the value
  const char *Subtype;  // SUBTYPE property; nullptr: matches any, none written
  uint16_t MinSize;     // size words read as this row
  uint16_t MaxSize;
  EValueLayout Layout;
  ESizeRule Rule;  // how a writer sets the size word; None: not written
  uint16_t Width;  // size word of ESizeRule::Width: bytes of a fixed value or of a length

  constexpr uint16_t TypeWord() const { return uint16_t(Base | (Varying ? kTypeVarying : 0)); }
  constexpr bool Written() const { return Rule != ESizeRule::None; }
};

// clang-format off
inline constexpr TPacketKindRow kPacketKinds[] = {
  // kind                   base varying subtype      sizes read  layout                     writer's size word
  {EPacketKind::SmallInt,    1, false,  nullptr,     1, 2,       EValueLayout::Int,         ESizeRule::Width, 2},
  {EPacketKind::AutoInc,     1, false,  "Autoinc",   4, 4,       EValueLayout::Int,         ESizeRule::Width, 4},
  {EPacketKind::Integer,     1, false,  nullptr,     4, 4,       EValueLayout::Int,         ESizeRule::Width, 4},
  {EPacketKind::LargeInt,    1, false,  nullptr,     8, 8,       EValueLayout::Int,         ESizeRule::Width, 8},
  {EPacketKind::Word,        2, false,  nullptr,     1, 2,       EValueLayout::UInt,        ESizeRule::Width, 2},
  {EPacketKind::LargeInt,    2, false,  nullptr,     4, 4,       EValueLayout::UInt,        ESizeRule::None,  0},
  {EPacketKind::LargeInt,    2, false,  nullptr,     8, 8,       EValueLayout::UInt,        ESizeRule::None,  0},
  {EPacketKind::Boolean,     3, false,  nullptr,     1, 2,       EValueLayout::Bool,        ESizeRule::Width, 2},
  {EPacketKind::Boolean,     3, false,  nullptr,     4, 4,       EValueLayout::Bool,        ESizeRule::None,  0},
  {EPacketKind::Currency,    4, false,  "Money",     8, 8,       EValueLayout::Float8,      ESizeRule::Width, 8},
  {EPacketKind::Float,       4, false,  nullptr,     8, 8,       EValueLayout::Float8,      ESizeRule::Width, 8},
  {EPacketKind::Currency,    4, false,  "Money",     4, 4,       EValueLayout::Float4,      ESizeRule::None,  0},
  {EPacketKind::Float,       4, false,  nullptr,     4, 4,       EValueLayout::Float4,      ESizeRule::None,  0},
  {EPacketKind::Currency,    4, false,  "Money",     10, 10,     EValueLayout::Float10,     ESizeRule::None,  0},
  {EPacketKind::Float,       4, false,  nullptr,     10, 10,     EValueLayout::Float10,     ESizeRule::None,  0},
  {EPacketKind::Currency,    27, false, "Money",     4, 4,       EValueLayout::Float4,      ESizeRule::None,  0},
  {EPacketKind::Float,       27, false, nullptr,     4, 4,       EValueLayout::Float4,      ESizeRule::None,  0},
  {EPacketKind::Bcd,         5, false,  nullptr,     2, 34,      EValueLayout::Bcd,         ESizeRule::None,  0},
  {EPacketKind::Bcd,         18, false, nullptr,     2, 34,      EValueLayout::Bcd,         ESizeRule::None,  0},
  {EPacketKind::Date,        6, false,  nullptr,     4, 4,       EValueLayout::Date,        ESizeRule::Width, 4},
  {EPacketKind::Time,        7, false,  nullptr,     4, 4,       EValueLayout::Time,        ESizeRule::Width, 4},
  {EPacketKind::DateTime,    8, false,  nullptr,     8, 8,       EValueLayout::Stamp,       ESizeRule::Width, 8},
  {EPacketKind::String,      9, true,   nullptr,     1, 4,       EValueLayout::AnsiVar,     ESizeRule::TextLength, 0},
  {EPacketKind::String,      9, false,  nullptr,     1, 0xFFFF,  EValueLayout::AnsiFixed,   ESizeRule::None,  0},
  {EPacketKind::WideString,  10, true,  nullptr,     1, 4,       EValueLayout::WideVar,     ESizeRule::Width, 2},
  {EPacketKind::WideString,  10, false, nullptr,     1, 0xFFFF,  EValueLayout::WideFixed,   ESizeRule::None,  0},
  {EPacketKind::Bytes,       11, false, nullptr,     1, 0xFFFF,  EValueLayout::BytesFixed,  ESizeRule::FieldBytes, 0},
  {EPacketKind::VarBytes,    11, true,  nullptr,     1, 2,       EValueLayout::BytesVar,    ESizeRule::Width, 2},
  {EPacketKind::Memo,        11, true,  "Text",      4, 4,       EValueLayout::MemoVar,     ESizeRule::Width, 4},
  {EPacketKind::Memo,        11, true,  "Formatted", 4, 4,       EValueLayout::MemoVar,     ESizeRule::None,  0},
  {EPacketKind::Memo,        11, true,  "HMemo",     4, 4,       EValueLayout::MemoVar,     ESizeRule::None,  0},
  {EPacketKind::Memo,        11, true,  "WideText",  4, 4,       EValueLayout::WideMemoVar, ESizeRule::None,  0},
  {EPacketKind::Graphic,     11, true,  "Graphics",  4, 4,       EValueLayout::BytesVar,    ESizeRule::Width, 4},
  {EPacketKind::Blob,        11, true,  "Binary",    4, 4,       EValueLayout::BytesVar,    ESizeRule::Width, 4},
  {EPacketKind::Blob,        11, true,  nullptr,     4, 4,       EValueLayout::BytesVar,    ESizeRule::None,  0},
};
// clang-format on

// The row a descriptor is read as; nullptr for a descriptor no row takes (a
// composite or array type, a length of other than 1, 2 or 4 bytes, an
// unknown base code or a size its kind does not have).  Isubtype is the
// column's SUBTYPE, empty when it has none.
constexpr const TPacketKindRow *FindPacketKind(uint16_t ItypeWord, uint16_t IsizeWord, std::string_view Isubtype) {
  if (ItypeWord & kTypeUnreadable) return nullptr;
  const bool varying = ItypeWord & kTypeVarying;
  if (varying && IsizeWord != 1 && IsizeWord != 2 && IsizeWord != 4) return nullptr;
  for (const TPacketKindRow &row : kPacketKinds) {
    if (row.Base != (ItypeWord & kTypeBaseMask) || row.Varying != varying) continue;
    if (IsizeWord < row.MinSize || IsizeWord > row.MaxSize) continue;
    if (row.Subtype && Isubtype != row.Subtype) continue;
    return &row;
  }
  return nullptr;
}

// The row writers describe Ikind with; nullptr for a kind that is only read
// (a writer puts a packed decimal as a double).
constexpr const TPacketKindRow *WrittenPacketKind(EPacketKind Ikind) {
  for (const TPacketKindRow &row : kPacketKinds)
    if (row.Kind == Ikind && row.Written()) return &row;
  return nullptr;
}

// The size word a writer puts for a column of Irow's kind whose field
// declares IfieldSize (bytes of a string or a fixed bytes column).
constexpr uint16_t WrittenSizeWord(const TPacketKindRow &Irow, int64_t IfieldSize) {
  switch (Irow.Rule) {
    case ESizeRule::FieldBytes:
      return uint16_t(IfieldSize < 1 ? 1 : IfieldSize > 0xFFFF ? 0xFFFF : IfieldSize);
    case ESizeRule::TextLength:
      return IfieldSize >= kWideLengthFrom ? 2 : 1;
    case ESizeRule::Width:
    case ESizeRule::None:
      break;
  }
  return Irow.Width;
}

}  // namespace vtl
