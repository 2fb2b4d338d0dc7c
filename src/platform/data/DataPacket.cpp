/*
 * Converts between binary data packets and rows of variants. Decoding reads header, column
 * descriptors, packet properties and rows through one TReader, which checks bounds before each
 * read, and builds its result apart from any dataset. ColumnKind turns a descriptor's words into a
 * field type and a TColumnCodec, and that codec drives both DecodeValue and EncodeValue. Encoding
 * plans the columns, writes the rows, and only then the metadata, because the longest values
 * decide the prefix sizes and WIDTH properties the metadata must state.
 */
#include "platform/data/DataPacket.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <string_view>
#include <utility>

#include "platform/data/AnsiDecoder.h"
#include "protocol/AnsiCodec.h"

namespace vtl {

namespace {

// The data set's field kinds and the packet's kinds, one for one.
constexpr std::pair<TFieldType, EPacketKind> kFieldKinds[] = {
    {ftString, EPacketKind::String},     {ftWideString, EPacketKind::WideString},
    {ftSmallint, EPacketKind::SmallInt}, {ftInteger, EPacketKind::Integer},
    {ftWord, EPacketKind::Word},         {ftLargeint, EPacketKind::LargeInt},
    {ftAutoInc, EPacketKind::AutoInc},   {ftBoolean, EPacketKind::Boolean},
    {ftFloat, EPacketKind::Float},       {ftCurrency, EPacketKind::Currency},
    {ftBCD, EPacketKind::Bcd},           {ftDate, EPacketKind::Date},
    {ftTime, EPacketKind::Time},         {ftDateTime, EPacketKind::DateTime},
    {ftMemo, EPacketKind::Memo},         {ftBlob, EPacketKind::Blob},
    {ftGraphic, EPacketKind::Graphic},   {ftBytes, EPacketKind::Bytes},
    {ftVarBytes, EPacketKind::VarBytes},
};
// Adding a packet kind without a matching row above stops the build.
static_assert(std::size(kFieldKinds) == size_t(kPacketKindCount));

}  // namespace

// Kinds outside the table, such as ftUnknown, give nullopt; DeriveInfo turns that into an error.
std::optional<EPacketKind> PacketKindOf(TFieldType kind) {
  for (const auto &[field, packet] : kFieldKinds)
    if (field == kind) return packet;
  return std::nullopt;
}

TFieldType FieldTypeOf(EPacketKind kind) {
  for (const auto &[field, packet] : kFieldKinds)
    if (packet == kind) return field;
  return ftUnknown;
}

namespace {

constexpr uint32_t kSignature = 0xBDE01996u;
// The fields read by DecodeDataPacket add up to this: 4 + 2 + 2 + 4 + 2 + 4 + 4 + 2 = 24.
constexpr int kHeaderSize = 24;
constexpr int64_t kMsPerDay = 86400000;
// Julian day of 0000-12-31: packet day numbers count 0001-01-01 as day 1.
constexpr int64_t kDayZeroJd = 1721425;

// How one column's values lie in a row. Width is the descriptor's size word, so the two must
// change together.
struct TColumnCodec {
  EValueLayout Layout = EValueLayout::Int;
  int Width = 0;  // value bytes, or length-prefix bytes for varying layouts
};

[[noreturn]] void Fail(const QString &msg) { throw EPacketError(QStringLiteral("Data packet: ") + msg); }

// ---- little-endian helpers --------------------------------------------------

uint64_t GetLE(const uint8_t *p, int n) {
  uint64_t v = 0;
  // Starts at the highest byte: 34 12 becomes 0x12, then 0x1234. n may be at most 8.
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

int64_t GetSigned(const uint8_t *p, int n) {
  uint64_t v = GetLE(p, n);
  // Copies the sign bit into the unused upper bits: FE FF with n = 2 is 0xFFFE and becomes -2.
  // Eight bytes need no extension, and a shift by 64 would be undefined.
  if (n < 8 && ((v >> (8 * n - 1)) & 1)) v |= ~uint64_t(0) << (8 * n);
  return int64_t(v);
}

// Keeps the low n bytes, so negative numbers cast to unsigned come out in two's complement. The
// buffer limits n to 8.
void PutLE(QByteArray &out, uint64_t v, int n) {
  char buf[8] = {};
  for (int i = 0; i < n; ++i) buf[i] = char((v >> (8 * i)) & 0xFF);
  out.append(buf, n);
}

// The 80-bit format stores its leading 1 explicitly, so the mantissa is an integer scaled by 2^63.
// For 1.0 it is 2^63 with exponent 16383, which gives 2^63 * 2^-63 = 1.
double GetExtended(const uint8_t *p) {
  const uint64_t mant = GetLE(p, 8);
  const int se = int(GetLE(p + 8, 2));
  const int exp = se & 0x7FFF;
  const double sign = (se & 0x8000) ? -1.0 : 1.0;
  // The shift drops the explicit leading bit; bits left over mean NaN, none mean infinity.
  if (exp == 0x7FFF) return mant << 1 ? std::numeric_limits<double>::quiet_NaN() : sign * INFINITY;
  return sign * std::ldexp(double(mant), exp - 16383 - 63);
}

void PutExtended(QByteArray &out, double v) {
  uint64_t mant = 0;
  int se = std::signbit(v) ? 0x8000 : 0;
  if (std::isnan(v)) {
    mant = 0xC000000000000000ull;
    se |= 0x7FFF;
  } else if (std::isinf(v)) {
    mant = 0x8000000000000000ull;
    se |= 0x7FFF;
  } else if (v != 0.0) {
    int e = 0;
    const double m = std::frexp(std::fabs(v), &e);  // m in [0.5, 1)
    // m is at least 0.5, so scaling by 2^64 always sets the top bit. For 1.0, m = 0.5 and e = 1
    // give mantissa 2^63 and exponent 16383. A double has 53 significant bits, so none are lost.
    mant = uint64_t(std::ldexp(m, 64));
    se |= (e - 1 + 16383) & 0x7FFF;
  }
  PutLE(out, mant, 8);
  PutLE(out, uint64_t(se), 2);
}

// ---- reader -------------------------------------------------------------------

class TReader {
 public:
  // Keeps a pointer into b without copying, so the array must outlive the reader and stay
  // unmodified.
  explicit TReader(const QByteArray &b) : FData(reinterpret_cast<const uint8_t *>(b.constData())), FSize(b.size()) {}

  qsizetype Pos() const { return FPos; }
  qsizetype Left() const { return FSize - FPos; }
  void Seek(qsizetype pos) {
    // The position just past the last byte is allowed; reading there fails in Need.
    if (pos < 0 || pos > FSize) Fail(QStringLiteral("offset %1 lies outside the packet").arg(pos));
    FPos = pos;
  }
  // Checks without moving. Left cannot be negative, because Seek and Take keep FPos within the
  // packet, so the unsigned comparison holds.
  void Need(uint64_t n, const char *what) const {
    if (n > uint64_t(Left()))
      Fail(QStringLiteral("truncated at byte %1: %2 needs %3 bytes, %4 left")
               .arg(FPos)
               .arg(QLatin1String(what))
               .arg(n)
               .arg(Left()));
  }
  // The returned pointer refers to the packet's own bytes; the position moves only when the check
  // passes.
  const uint8_t *Take(uint64_t n, const char *what) {
    Need(n, what);
    const uint8_t *p = FData + FPos;
    FPos += qsizetype(n);
    return p;
  }
  uint64_t Uint(int n, const char *what) { return GetLE(Take(uint64_t(n), what), n); }

 private:
  const uint8_t *FData;
  qsizetype FSize;
  qsizetype FPos = 0;
};

QByteArray ReadName(TReader &r, const char *what) {
  const int len = int(r.Uint(1, what));
  // The length byte has already been read, so Pos() - 1 is where it stands.
  if (len == 0) Fail(QStringLiteral("empty %1 at byte %2").arg(QLatin1String(what)).arg(r.Pos() - 1));
  const uint8_t *p = r.Take(uint64_t(len), what);
  return QByteArray(reinterpret_cast<const char *>(p), len);
}

TPacketProp ReadPropHead(TReader &r) {
  TPacketProp prop;
  prop.Name = ReadName(r, "property name");
  prop.SizeWord = uint16_t(r.Uint(2, "property size"));
  prop.TypeWord = uint16_t(r.Uint(2, "property type"));
  return prop;
}

// Reads a property and keeps its value bytes.
TPacketProp ReadPropWithValue(TReader &r, const QByteArray &packet) {
  TPacketProp prop = ReadPropHead(r);
  // Marks the start of the value after the name and the two words, so Raw covers any element count
  // or length prefix as well.
  const qsizetype start = r.Pos();
  if (prop.TypeWord & kTypeArray) {
    const uint64_t count = r.Uint(4, "property element count");
    // A 32-bit count times a 16-bit size cannot overflow 64 bits.
    r.Take(count * prop.SizeWord, "property elements");
  } else if (prop.TypeWord & kTypeVarying) {
    // For a varying property the size word gives the width of the length prefix, not of the value.
    if (prop.SizeWord != 1 && prop.SizeWord != 2 && prop.SizeWord != 4)
      Fail(QStringLiteral("property %1 has a length prefix of %2 bytes")
               .arg(QString::fromLatin1(prop.Name))
               .arg(prop.SizeWord));
    r.Take(r.Uint(prop.SizeWord, "property length"), "property value");
  } else {
    r.Take(prop.SizeWord, "property value");
  }
  // Raw holds prefix and value together, which lets WriteProp copy it back unchanged.
  prop.Raw = packet.mid(start, r.Pos() - start);
  return prop;
}

TPacketProps ReadProps(TReader &r, const QByteArray &packet, uint64_t count) {
  TPacketProps props;
  // Each property takes at least 6 bytes; a larger count cannot be honest.
  r.Need(count * 6, "properties");
  // Reserved only after the check above, so a false count cannot ask for memory the packet does
  // not justify.
  props.reserve(size_t(count));
  for (uint64_t i = 0; i < count; ++i) props.push_back(ReadPropWithValue(r, packet));
  return props;
}

// Kind and value layout of a column from its descriptor words.
TFieldType ColumnKind(const TFieldPacketInfo &info, TColumnCodec &codec, const QString &name) {
  // Kept in a local because the string_view below points into it.
  const QByteArray subtype = FindStringProp(info.Props, "SUBTYPE");
  const TPacketKindRow *row =
      FindPacketKind(info.TypeWord, info.SizeWord, std::string_view(subtype.constData(), size_t(subtype.size())));
  if (!row)
    Fail(QStringLiteral("column %1 has an unsupported type (base %2, size %3, flags %4)")
             .arg(name)
             .arg(info.TypeWord & kTypeBaseMask)
             .arg(info.SizeWord)
             .arg(info.TypeWord & ~kTypeBaseMask, 0, 16));
  // The codec is filled only when a row was found; on failure the caller's codec stays as it was.
  codec.Layout = row->Layout;
  codec.Width = info.SizeWord;
  return FieldTypeOf(row->Kind);
}

QString AnsiText(const uint8_t *p, qsizetype len, const TAnsiDecoder &ansi) {
  // Text ends at the first NUL: the component writes an empty string as one NUL.
  const void *nul = std::memchr(p, 0, size_t(len));
  // A fixed column of 5 bytes holding "AB" and three NULs yields "AB".
  if (nul) len = static_cast<const uint8_t *>(nul) - p;
  return ansi.Decode(reinterpret_cast<const char *>(p), len);
}

QString WideText(const uint8_t *p, qsizetype bytes) {
  // Halving drops an odd last byte. The units are put together byte by byte, so neither alignment
  // nor the machine's byte order matters.
  QString s(bytes / 2, Qt::Uninitialized);
  for (qsizetype i = 0; i < s.size(); ++i) s[i] = QChar(char16_t(p[2 * i] | (p[2 * i + 1] << 8)));
  const qsizetype nul = s.indexOf(QChar(0));
  if (nul >= 0) s.truncate(nul);
  return s;
}

// Byte 0 is the number of digits; byte 1 holds the scale in its low six bits, with 0x40 for blank
// and 0x80 for negative. Digits follow two to a byte, high half first: precision 4, scale 2 and
// bytes 12 34 give "1234", then "12.34".
QVariant DecodeBcd(const uint8_t *p, int size) {
  const int precision = p[0];
  const int scale = p[1] & 0x3F;
  // Two digits fit in each byte after the first two, so this bound keeps the digit loop inside the
  // value.
  if (precision > (size - 2) * 2 || scale > precision) Fail(QStringLiteral("malformed BCD value"));
  if (p[1] & 0x40) return QVariant();  // blank
  QByteArray digits;
  for (int i = 0; i < precision; ++i) {
    const int nib = (p[2 + i / 2] >> (i % 2 ? 0 : 4)) & 0x0F;
    if (nib > 9) Fail(QStringLiteral("malformed BCD digit"));
    digits.append(char('0' + nib));
  }
  if (scale > 0) digits.insert(precision - scale, '.');
  // Precision 0 leaves no digits and counts as zero.
  const double v = (digits.isEmpty() || digits == ".") ? 0.0 : digits.toDouble();
  return QVariant((p[1] & 0x80) ? -v : v);
}

// The value counts milliseconds with whole days on top: 90000000 is day 1 plus 3600000 ms, that is
// 0001-01-01 01:00.
QVariant DecodeStamp(double ms) {
  // Tested before rounding, so that llround gets a number that fits 64 bits.
  if (!std::isfinite(ms) || std::fabs(ms) > 1e17) Fail(QStringLiteral("date-time value out of range"));
  const int64_t total = int64_t(std::llround(ms));
  int64_t day = total / kMsPerDay;
  int64_t rest = total % kMsPerDay;
  // C++ division rounds toward zero. A total of -1 gives day 0 and rest -1, corrected here to day
  // -1 and 86399999 ms.
  if (rest < 0) {
    rest += kMsPerDay;
    --day;
  }
  const QDate d = QDate::fromJulianDay(day + kDayZeroJd);
  if (!d.isValid()) return QVariant();
  // Marked as UTC so that no daylight-saving rule can shift the stored clock time.
  return QVariant(QDateTime(d, QTime::fromMSecsSinceStartOfDay(int(rest)), Qt::UTC));
}

// Fixed layouts return from the first switch. The varying ones leave it through default and share
// the reading of the length prefix below.
QVariant DecodeValue(TReader &r, const TColumnCodec &c, const TAnsiDecoder &ansi) {
  switch (c.Layout) {
    case EValueLayout::Int: {
      const int64_t v = GetSigned(r.Take(uint64_t(c.Width), "integer"), c.Width);
      return c.Width == 8 ? QVariant(qlonglong(v)) : QVariant(int(v));
    }
    case EValueLayout::UInt: {
      const uint64_t v = GetLE(r.Take(uint64_t(c.Width), "integer"), c.Width);
      // Two unsigned bytes fit an int, but four can reach 4294967295 and need the 64-bit type.
      return c.Width <= 2 ? QVariant(int(v)) : QVariant(qlonglong(v));
    }
    case EValueLayout::Bool:
      return QVariant(GetLE(r.Take(uint64_t(c.Width), "boolean"), c.Width) != 0);
    case EValueLayout::Float4: {
      const uint32_t bits = uint32_t(GetLE(r.Take(4, "float"), 4));
      float f;
      // memcpy moves the bit pattern into the float without breaking the aliasing rules.
      std::memcpy(&f, &bits, 4);
      return QVariant(double(f));
    }
    case EValueLayout::Float8: {
      const uint64_t bits = GetLE(r.Take(8, "float"), 8);
      double d;
      std::memcpy(&d, &bits, 8);
      return QVariant(d);
    }
    case EValueLayout::Float10:
      return QVariant(GetExtended(r.Take(10, "float")));
    case EValueLayout::Bcd:
      return DecodeBcd(r.Take(uint64_t(c.Width), "BCD"), c.Width);
    case EValueLayout::Date: {
      const int64_t day = GetSigned(r.Take(4, "date"), 4);
      const QDate d = QDate::fromJulianDay(day + kDayZeroJd);
      return d.isValid() ? QVariant(d) : QVariant();
    }
    case EValueLayout::Time: {
      const int64_t ms = GetSigned(r.Take(4, "time"), 4);
      // A time of day runs from 0 to 86399999 ms; midnight of the next day is already out of
      // range.
      if (ms < 0 || ms >= kMsPerDay) Fail(QStringLiteral("time value out of range"));
      return QVariant(QTime::fromMSecsSinceStartOfDay(int(ms)));
    }
    case EValueLayout::Stamp: {
      const uint64_t bits = GetLE(r.Take(8, "date-time"), 8);
      double d;
      std::memcpy(&d, &bits, 8);
      return DecodeStamp(d);
    }
    case EValueLayout::AnsiFixed:
      return QVariant(AnsiText(r.Take(uint64_t(c.Width), "string"), c.Width, ansi));
    case EValueLayout::WideFixed:
      return QVariant(WideText(r.Take(uint64_t(c.Width), "string"), c.Width));
    case EValueLayout::BytesFixed: {
      const uint8_t *p = r.Take(uint64_t(c.Width), "bytes");
      // This constructor copies the bytes, so the value does not depend on the packet staying
      // alive.
      return QVariant(QByteArray(reinterpret_cast<const char *>(p), c.Width));
    }
    default:
      break;
  }
  // Varying layouts: a length of Width bytes, then the value.
  uint64_t len = r.Uint(c.Width, "value length");
  // Checked before Take, because a length marked this way is followed by no value bytes. PutLength
  // keeps real lengths below this bit.
  if (c.Width == 4 && (len & 0x80000000u)) return QVariant();  // blob not sent
  const uint8_t *p = r.Take(len, "value");
  switch (c.Layout) {
    case EValueLayout::AnsiVar:
    case EValueLayout::MemoVar:
      return QVariant(AnsiText(p, qsizetype(len), ansi));
    case EValueLayout::WideVar:
    case EValueLayout::WideMemoVar:
      return QVariant(WideText(p, qsizetype(len)));
    default:
      return QVariant(QByteArray(reinterpret_cast<const char *>(p), qsizetype(len)));
  }
}

}  // namespace

// ---- decode ---------------------------------------------------------------------

TPacketContent DecodeDataPacket(const QByteArray &packet) {
  TReader r(packet);
  r.Need(kHeaderSize, "header");
  if (r.Uint(4, "signature") != kSignature) Fail(QStringLiteral("not a data packet (bad signature)"));
  const int major = int(r.Uint(2, "version"));
  const int minor = int(r.Uint(2, "version"));
  if (major > 3 || minor > 3) Fail(QStringLiteral("version %1.%2 is not supported").arg(major).arg(minor));
  const uint64_t headerSize = r.Uint(4, "header size");
  const int columnCount = int(r.Uint(2, "column count"));
  const uint64_t rowCount = r.Uint(4, "row count");
  const uint32_t flags = uint32_t(r.Uint(4, "flags"));
  const int dataOffset = int(r.Uint(2, "data offset"));
  if (flags & 0x8000) Fail(QStringLiteral("rows in XML form are not supported"));
  if (!(flags & 1)) Fail(QStringLiteral("packet carries no metadata"));
  if (columnCount == 0) Fail(QStringLiteral("packet has no fields"));
  // The lower bound stops Seek from going back into the fields just read. A larger header is
  // accepted and its extra bytes are skipped.
  if (headerSize < kHeaderSize || headerSize > uint64_t(packet.size()))
    Fail(QStringLiteral("header size %1 is out of range").arg(headerSize));
  r.Seek(qsizetype(headerSize));

  TPacketContent out;
  // The minimum is 1 length byte, 1 name character and four 2-byte words.
  r.Need(uint64_t(columnCount) * 10, "field descriptors");  // 10 bytes at least each
  out.Columns.reserve(size_t(columnCount));
  // Runs parallel to out.Columns: the codec at index i reads column i in every row.
  std::vector<TColumnCodec> codecs(static_cast<size_t>(columnCount));
  for (int i = 0; i < columnCount; ++i) {
    TPacketContent::Column col;
    col.Name = FromAnsi(ReadName(r, "field name"));
    col.Info.Valid = true;
    col.Info.SizeWord = uint16_t(r.Uint(2, "field size"));
    col.Info.TypeWord = uint16_t(r.Uint(2, "field type"));
    col.Info.Attributes = uint16_t(r.Uint(2, "field attributes"));
    col.Info.Props = ReadProps(r, packet, r.Uint(2, "field property count"));
    col.Kind = ColumnKind(col.Info, codecs[size_t(i)], col.Name);
    const int64_t width = FindIntProp(col.Info.Props, "WIDTH", 0);
    // Bytes columns and fixed-length text take their size from the size word. The others use the
    // WIDTH property, or 0 without one, limited to what an int can hold.
    col.Size = (col.Kind == ftBytes || (!(col.Info.TypeWord & kTypeVarying) && IsTextKind(col.Kind)))
                   ? col.Info.SizeWord
                   : int(std::clamp<int64_t>(width, 0, 0x7FFFFFFF));
    out.Columns.push_back(std::move(col));
  }
  out.Props = ReadProps(r, packet, r.Uint(2, "packet property count"));
  // The offset counts only when its flag is set; EncodeDataPacket clears the flag when the offset
  // does not fit 16 bits.
  if ((flags & 2) && dataOffset != r.Pos())
    Fail(QStringLiteral("data offset %1 does not match the metadata end %2").arg(dataOffset).arg(r.Pos()));

  // Fetched once for the whole packet, since Current takes a lock on each call.
  const TAnsiDecoder &ansi = TAnsiDecoder::Current();
  // Two status bits per column, four columns to a byte: 5 columns need (5 + 3) / 4 = 2 bytes.
  const int mapBytes = (columnCount + 3) / 4;
  r.Need(rowCount * uint64_t(1 + mapBytes), "rows");  // every row has its status and map
  out.Records.reserve(size_t(rowCount));
  for (uint64_t row = 0; row < rowCount; ++row) {
    TRecord rec;
    rec.Status = uint8_t(r.Uint(1, "row status"));
    const uint8_t *map = r.Take(uint64_t(mapBytes), "field status map");
    rec.Values.resize(size_t(columnCount));
    for (int i = 0; i < columnCount; ++i) {
      // Column index 5 sits in byte 1, shifted by 2 bits.
      const int st = (map[i / 4] >> (2 * (i % 4))) & 3;
      if (st == 3) Fail(QStringLiteral("row %1 has an invalid field status").arg(row + 1));
      // Only status 0 has a value in the row. For 1 and 2 nothing is read and the variant stays
      // null.
      if (st == 0) rec.Values[size_t(i)] = DecodeValue(r, codecs[size_t(i)], ansi);
    }
    out.Records.push_back(std::move(rec));
  }
  // Leftover bytes mean that the descriptors and the row data disagree, so the whole packet is
  // refused.
  if (r.Left() != 0) Fail(QStringLiteral("%1 bytes follow the last row").arg(r.Left()));
  return out;
}

// ---- encode -----------------------------------------------------------------------

namespace {

// Everything needed to write one column. It changes while encoding: EncodeValue raises MaxLen, a
// widening retry alters the prefix width, and FixWidth edits the properties.
struct TColumnPlan {
  TFieldPacketInfo Info;  // words, attributes and properties to write
  TColumnCodec Codec;
  int64_t MaxLen = 0;   // longest string value written, in bytes (chars for wide)
  bool Stored = false;  // descriptor came from a decoded packet
};

// Descriptor of a field made in code.
TFieldPacketInfo DeriveInfo(const TField &f) {
  // Builds the same kind of description a decoded packet carries, so that PlanColumn can pass it
  // through ColumnKind to get the codec.
  const std::optional<EPacketKind> kind = PacketKindOf(f.DataType());
  if (!kind) Fail(QStringLiteral("field %1 has no kind").arg(f.FieldName()));
  // Decimals travel as doubles.
  const TPacketKindRow &row = *WrittenPacketKind(*kind == EPacketKind::Bcd ? EPacketKind::Float : *kind);
  TFieldPacketInfo info;
  info.Valid = true;
  info.SizeWord = WrittenSizeWord(row, f.Size());
  info.TypeWord = row.TypeWord();
  if (row.Subtype) info.Props.push_back(MakeStringProp("SUBTYPE", row.Subtype));
  return info;
}

TColumnPlan PlanColumn(const TField &f) {
  TColumnPlan plan;
  if (f.PacketInfo.Valid) {
    TColumnCodec codec;
    try {
      // A stored description is reused only if it still reads as the field's present type. BCD is
      // excluded because EncodeValue writes decimals as 8-byte doubles, which would not match a
      // stored BCD layout.
      if (ColumnKind(f.PacketInfo, codec, f.FieldName()) == f.DataType() && f.DataType() != ftBCD) {
        plan.Info = f.PacketInfo;
        plan.Codec = codec;
        plan.Stored = true;
      }
    } catch (const EPacketError &) {
      // Not a failure: a stored description this writer cannot reuse is
      // derived again from the field below.
    }
  }
  if (!plan.Stored) {
    plan.Info = DeriveInfo(f);
    ColumnKind(plan.Info, plan.Codec, f.FieldName());
  }
  // Read-only and required are cleared and set again from the field's present state, while the
  // remaining stored attribute bits are kept.
  uint16_t attrs = plan.Info.Attributes & ~(fattReadOnly | fattRequired);
  if (f.ReadOnly() || f.DataType() == ftAutoInc) attrs |= fattReadOnly;
  if (f.Required()) attrs |= fattRequired;
  if (!f.Visible) attrs |= fattHidden;
  plan.Info.Attributes = attrs;
  return plan;
}

// Thrown as a signal, not an error: EncodeDataPacket catches it, widens the column and writes the
// rows again.
struct TWidenNeeded {
  int Column;
};

void PutLength(QByteArray &out, uint64_t len, int width, int col) {
  // One byte allows 255 and two allow 65535. With four bytes the top bit stays free, because
  // DecodeValue reads it as "not sent".
  const uint64_t limit = width >= 4 ? 0x7FFFFFFFull : (uint64_t(1) << (8 * width)) - 1;
  if (len > limit) throw TWidenNeeded{col};
  PutLE(out, len, width);
}

void EncodeInt(QByteArray &out, const QVariant &v, const TColumnCodec &c, const TField &f, bool isSigned) {
  bool ok = false;
  const qlonglong x = v.toLongLong(&ok);
  if (!ok) Fail(QStringLiteral("value of %1 is not an integer").arg(f.FieldName()));
  // A signed 2-byte column takes -32768 to 32767, an unsigned one 0 to 65535. Eight bytes skip the
  // test, as the shifts would overflow.
  if (c.Width < 8) {
    const int bits = 8 * c.Width;
    const qlonglong lo = isSigned ? -(qlonglong(1) << (bits - 1)) : 0;
    const qlonglong hi = isSigned ? (qlonglong(1) << (bits - 1)) - 1 : (qlonglong(1) << bits) - 1;
    if (x < lo || x > hi) Fail(QStringLiteral("value %1 of %2 does not fit the column").arg(x).arg(f.FieldName()));
  }
  PutLE(out, uint64_t(x), c.Width);
}

// The counterpart of DecodeValue: numeric and date layouts return from the first switch, while
// text and bytes are gathered below and then padded or given a length prefix.
void EncodeValue(QByteArray &out, const QVariant &v, TColumnPlan &plan, const TField &f, int col) {
  const TColumnCodec &c = plan.Codec;
  switch (c.Layout) {
    case EValueLayout::Int:
      return EncodeInt(out, v, c, f, true);
    case EValueLayout::UInt:
      return EncodeInt(out, v, c, f, false);
    case EValueLayout::Bool:
      return PutLE(out, v.toBool() ? 1 : 0, c.Width);
    case EValueLayout::Float4: {
      const float x = float(v.toDouble());
      uint32_t bits;
      std::memcpy(&bits, &x, 4);
      return PutLE(out, bits, 4);
    }
    case EValueLayout::Float8:
    case EValueLayout::Bcd: {
      const double x = v.toDouble();
      uint64_t bits;
      std::memcpy(&bits, &x, 8);
      return PutLE(out, bits, 8);
    }
    case EValueLayout::Float10:
      return PutExtended(out, v.toDouble());
    case EValueLayout::Date:
      // 0001-01-01 is Julian day 1721426, so it is written as 1.
      return PutLE(out, uint64_t(v.toDate().toJulianDay() - kDayZeroJd), 4);
    case EValueLayout::Time:
      return PutLE(out, uint64_t(v.toTime().msecsSinceStartOfDay()), 4);
    case EValueLayout::Stamp: {
      const QDateTime dt = v.toDateTime();
      // Date and clock time are taken as they stand, without converting the time zone, which
      // matches how DecodeStamp builds them.
      const double ms = double((dt.date().toJulianDay() - kDayZeroJd) * kMsPerDay + dt.time().msecsSinceStartOfDay());
      uint64_t bits;
      std::memcpy(&bits, &ms, 8);
      return PutLE(out, bits, 8);
    }
    default:
      break;
  }
  QByteArray bytes;
  int64_t units = 0;
  switch (c.Layout) {
    case EValueLayout::AnsiVar:
    case EValueLayout::AnsiFixed:
    case EValueLayout::MemoVar:
      bytes = v.typeId() == QMetaType::QByteArray ? v.toByteArray() : ToAnsi(v.toString());
      // Counted before the lone NUL is added, so an empty string adds nothing to the column width.
      units = bytes.size();
      // The component writes an empty string as a lone NUL.
      if (bytes.isEmpty() && c.Layout == EValueLayout::AnsiVar) bytes = QByteArray(1, '\0');
      break;
    case EValueLayout::WideVar:
    case EValueLayout::WideFixed:
    case EValueLayout::WideMemoVar: {
      const QString s = v.toString();
      // Wide text is measured in UTF-16 units for WIDTH, although its length prefix counts bytes.
      units = s.size();
      bytes.resize(s.size() * 2);
      for (qsizetype i = 0; i < s.size(); ++i) {
        bytes[2 * i] = char(s[i].unicode() & 0xFF);
        bytes[2 * i + 1] = char(s[i].unicode() >> 8);
      }
      break;
    }
    default:
      bytes = v.typeId() == QMetaType::QString ? v.toString().toLatin1() : v.toByteArray();
      units = bytes.size();
      break;
  }
  plan.MaxLen = std::max(plan.MaxLen, units);
  if (c.Layout == EValueLayout::AnsiFixed || c.Layout == EValueLayout::WideFixed ||
      c.Layout == EValueLayout::BytesFixed) {
    if (bytes.size() > c.Width)
      Fail(QStringLiteral("value of %1 is longer than its %2 bytes").arg(f.FieldName()).arg(c.Width));
    out.append(bytes);
    // "AB" in a 5-byte column gets three NULs, and the text readers stop at the first of them.
    out.append(QByteArray(c.Width - bytes.size(), '\0'));
    return;
  }
  PutLength(out, uint64_t(bytes.size()), c.Width, col);
  out.append(bytes);
}

void EncodeRows(QByteArray &out, const TDataSet &ds, std::vector<TColumnPlan> &plans) {
  const int n = ds.FieldCount();
  const int mapBytes = (n + 3) / 4;
  for (const TRecord &rec : ds.AllRecords()) {
    // Every stored row is written with its status byte, superseded versions included.
    out.append(char(rec.Status));
    // An index rather than a pointer, because appending values may move the buffer before the map
    // is complete.
    const qsizetype mapAt = out.size();
    out.append(QByteArray(mapBytes, '\0'));
    for (int i = 0; i < n; ++i) {
      const QVariant &v = rec.Values[size_t(i)];
      // A variant can hold a date or time type and still have no valid value; such a value is
      // written as null too.
      const bool null = !v.isValid() || (v.typeId() == QMetaType::QDate && !v.toDate().isValid()) ||
                        (v.typeId() == QMetaType::QDateTime && !v.toDateTime().isValid()) ||
                        (v.typeId() == QMetaType::QTime && !v.toTime().isValid());
      if (null) {
        // Sets status 1. For column index 5 this is 1 << 2 = 4 in the second map byte.
        out[mapAt + i / 4] = char(out[mapAt + i / 4] | (1 << (2 * (i % 4))));
        continue;
      }
      EncodeValue(out, v, plans[size_t(i)], *ds.Fields(i), i);
    }
  }
}

void WriteProp(QByteArray &out, const TPacketProp &p) {
  out.append(char(p.Name.size()));
  out.append(p.Name);
  PutLE(out, p.SizeWord, 2);
  PutLE(out, p.TypeWord, 2);
  out.append(p.Raw);
}

void WriteProps(QByteArray &out, const TPacketProps &props) {
  PutLE(out, props.size(), 2);
  for (const TPacketProp &p : props) WriteProp(out, p);
}

void SetWidthProp(TColumnPlan &plan, int64_t width) {
  // The property is 16 bits wide, so larger widths are written as 65535.
  const TPacketProp prop = MakeUInt16Prop("WIDTH", uint16_t(std::min<int64_t>(width, 0xFFFF)));
  for (TPacketProp &p : plan.Info.Props)
    if (p.Name == "WIDTH") {
      // Replaced in place, which keeps the order of the properties and avoids a second WIDTH.
      p = prop;
      return;
    }
  plan.Info.Props.push_back(prop);
}

// WIDTH of a string or short bytes column covers its longest value; a blob
// column made in code declares its size when it has one.
void FixWidth(TColumnPlan &plan, const TField &f) {
  const EValueLayout op = plan.Codec.Layout;
  const bool isBlob = (op == EValueLayout::BytesVar && plan.Codec.Width == 4) || op == EValueLayout::MemoVar ||
                      op == EValueLayout::WideMemoVar;
  if (isBlob) {
    // A blob column from a decoded packet keeps whatever its stored properties say.
    if (!plan.Stored && f.Size() > 0) SetWidthProp(plan, f.Size());
    return;
  }
  if (op != EValueLayout::AnsiVar && op != EValueLayout::WideVar && op != EValueLayout::BytesVar) return;
  const int64_t stored = FindIntProp(plan.Info.Props, "WIDTH", -1);
  // Takes the largest candidate, so a stored width never shrinks: stored 10, field size 20 and
  // longest value 25 give 25. The 1 keeps an empty column from declaring width 0, and the -1 for a
  // missing property always forces a write.
  const int64_t want = std::max<int64_t>({stored, f.Size(), plan.MaxLen, 1});
  if (stored != want) SetWidthProp(plan, want);
}

}  // namespace

QByteArray EncodeDataPacket(const TDataSet &ds, const TPacketProps &props) {
  const int n = ds.FieldCount();
  if (n == 0) Fail(QStringLiteral("a packet needs at least one field"));
  // The header holds the column count in 2 bytes and the row count in 4.
  if (n > 0xFFFF) Fail(QStringLiteral("too many fields"));
  if (ds.AllRecords().size() > 0xFFFFFFFFu) Fail(QStringLiteral("too many rows"));
  std::vector<TColumnPlan> plans;
  for (int i = 0; i < n; ++i) plans.push_back(PlanColumn(*ds.Fields(i)));

  // Rows first: a string longer than its length prefix allows widens the
  // column, and the rows are written again.
  QByteArray rows;
  for (int attempt = 0;; ++attempt) {
    try {
      // A failed attempt leaves partial rows and lengths behind, so both start afresh.
      rows.clear();
      for (TColumnPlan &p : plans) p.MaxLen = 0;
      EncodeRows(rows, ds, plans);
      for (int i = 0; i < n; ++i) {  // the component reads a wide column with a 2-byte prefix
        const TColumnPlan &p = plans[size_t(i)];
        if (!p.Stored && p.Codec.Layout == EValueLayout::AnsiVar && p.Codec.Width == 1 &&
            std::max<int64_t>(p.MaxLen, ds.Fields(i)->Size()) >= kWideLengthFrom)
          throw TWidenNeeded{i};
      }
      break;
    } catch (const TWidenNeeded &w) {
      TColumnPlan &p = plans[size_t(w.Column)];
      // A column widens only from 1 byte to 2, and only once, so n columns cause at most n
      // retries. The attempt limit guarantees that the loop ends.
      if (p.Codec.Width >= 2 || attempt > n)
        Fail(QStringLiteral("a value of %1 is too long for its column").arg(ds.Fields(w.Column)->FieldName()));
      // The rows use Width and the descriptor states SizeWord; if they differed, a reader would
      // misread every value after this column's first.
      p.Codec.Width = 2;
      p.Info.SizeWord = 2;
    }
  }

  QByteArray meta;
  for (int i = 0; i < n; ++i) {
    const TField &f = *ds.Fields(i);
    TColumnPlan &p = plans[size_t(i)];
    // Must follow the row loop, which supplies MaxLen, and come before WriteProps, which writes
    // the property changed here.
    FixWidth(p, f);
    const QByteArray name = ToAnsi(f.FieldName());
    // The length is stored in one byte, and ReadName refuses an empty name.
    if (name.isEmpty() || name.size() > 255)
      Fail(QStringLiteral("field name '%1' cannot be written").arg(f.FieldName()));
    meta.append(char(name.size()));
    meta.append(name);
    PutLE(meta, p.Info.SizeWord, 2);
    PutLE(meta, p.Info.TypeWord, 2);
    PutLE(meta, p.Info.Attributes, 2);
    WriteProps(meta, p.Info.Props);
  }
  TPacketProps packetProps = props;
  // Only a set without any packet properties gets a locale entry, taken from the code page in
  // force.
  if (packetProps.empty()) packetProps.push_back(MakeInt32Prop("LCID", AnsiCodePageLcid()));
  WriteProps(meta, packetProps);

  // Counted from the start of the packet, so it equals the reader's position after the last packet
  // property.
  const int64_t metaEnd = kHeaderSize + meta.size();
  const bool offsetFits = metaEnd <= 0xFFFF;
  QByteArray out;
  out.reserve(qsizetype(metaEnd + rows.size()));
  // Widths and order must mirror the reads at the top of DecodeDataPacket.
  PutLE(out, kSignature, 4);
  PutLE(out, 1, 2);
  PutLE(out, 0, 2);
  PutLE(out, kHeaderSize, 4);
  PutLE(out, uint64_t(n), 2);
  PutLE(out, ds.AllRecords().size(), 4);
  // Bit 1 says that metadata is present, bit 2 that the offset is valid. When the metadata ends
  // beyond byte 65535, bit 2 is left out and the offset is 0.
  PutLE(out, offsetFits ? 3 : 1, 4);
  PutLE(out, offsetFits ? uint64_t(metaEnd) : 0, 2);
  out.append(meta);
  out.append(rows);
  return out;
}

}  // namespace vtl
