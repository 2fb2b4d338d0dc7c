// Packets made in code: every kind, GBK text, nulls, length prefixes, and
// hostile input that must be refused without harm.
#include <gtest/gtest.h>

#include <QtEndian>
#include <ostream>

#include "platform/data/AnsiDecoder.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataPacket.h"
#include "protocol/AnsiCodec.h"

using namespace vtl;

namespace {

const QString kChinese = QStringLiteral("中文物流信息");

// Size is the declared width for text and byte kinds, and 0 where the kind needs none.
struct TKindCase {
  TFieldType Kind;
  int Size;
  QVariant Value;
};

std::vector<TKindCase> EveryKind() {
  // Byte arrays are given with their length because some contain zero bytes, at which a plain
  // literal would end.
  return {
      {ftSmallint, 0, -1234},
      {ftInteger, 0, 2000000000},
      {ftWord, 0, 65535},
      {ftLargeint, 0, qlonglong(-9000000000000LL)},
      {ftAutoInc, 0, 77},
      {ftBoolean, 0, true},
      {ftFloat, 0, 3.25},
      {ftCurrency, 0, 19.99},
      {ftDate, 0, QDate(2024, 2, 29)},
      {ftTime, 0, QTime(23, 59, 58, 123)},
      {ftDateTime, 0, QDateTime(QDate(1999, 12, 31), QTime(8, 30, 5))},
      {ftString, 40, kChinese},
      {ftWideString, 10, QStringLiteral("宽字符")},
      {ftMemo, 0, QStringLiteral("第一行\r\n第二行")},
      {ftBlob, 0, QByteArray("\x00\x01\xFF", 3)},
      {ftGraphic, 0, QByteArray("\x01\x00\x00\x01BM", 6)},
      {ftBytes, 4, QByteArray("\xDE\xAD\xBE\xEF", 4)},
      {ftVarBytes, 8, QByteArray("\x10\x20", 2)},
  };
}

// All kinds as columns; row 1 holds values, row 2 nulls only.
void MakeEveryKind(TClientDataSet &ds) {
  const auto cases = EveryKind();
  std::vector<QVariant> values;
  for (size_t i = 0; i < cases.size(); ++i) {
    ds.AddField(QStringLiteral("F%1").arg(i), cases[i].Kind, cases[i].Size);
    values.push_back(cases[i].Value);
  }
  ds.AppendRow(values);
  // Values missing from a row are null, so an empty list makes a row of nulls.
  ds.AppendRow({});
}

TEST(PacketCodec, EveryKindRoundTripsWithNulls) {
  ASSERT_TRUE(SetAnsiCodePage("GBK"));
  TClientDataSet src;
  MakeEveryKind(src);
  TClientDataSet ds;
  ds.LoadFromPacket(src.SavePacket());
  const auto cases = EveryKind();
  ASSERT_EQ(size_t(ds.FieldCount()), cases.size());
  ASSERT_EQ(ds.RecordCount(), 2);
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(FieldTypeName(cases[i].Kind).toStdString());
    EXPECT_EQ(ds.Fields(int(i))->DataType(), cases[i].Kind);
    const QVariant got = ds.CellValue(0, int(i));
    // Both sides are brought to the type of the field first, since the test values are plain
    // literals that may have another type than the decoded ones.
    EXPECT_EQ(ds.Fields(int(i))->Coerce(got), ds.Fields(int(i))->Coerce(cases[i].Value));
    EXPECT_FALSE(ds.CellValue(1, int(i)).isValid());
  }
  EXPECT_EQ(FindIntProp(ds.PacketProps, "LCID", 0), 2052);
  EXPECT_TRUE(ds.FieldByName("F4")->ReadOnly());  // auto-increment columns are read-only
  // Encoding the decoded set again must give the same bytes, so nothing in the packet is lost or
  // reordered on the way.
  EXPECT_EQ(ds.SavePacket(), src.SavePacket());
}

TEST(PacketCodec, StringsTravelAsGbkBytes) {
  ASSERT_TRUE(SetAnsiCodePage("GBK"));
  TClientDataSet ds;
  ds.AddField("Name", ftString, 20);
  ds.AppendRow({QStringLiteral("中文")});
  const QByteArray packet = ds.SavePacket();
  // The prefix counts bytes and not characters: two characters make four bytes in GBK.
  EXPECT_TRUE(packet.endsWith(QByteArray("\x04\xD6\xD0\xCE\xC4", 5)));
}

TEST(PacketCodec, TableDecoderAgreesWithTheCodec) {
  ASSERT_TRUE(SetAnsiCodePage("GBK"));
  // Malformed input matters as much as good text here: both decoders must place the same
  // replacement characters, also for a lead byte that is cut off or followed by a blank.
  const std::vector<QByteArray> cases = {QByteArray(),
                                         "plain ascii",
                                         ToAnsi(kChinese),
                                         ToAnsi(QStringLiteral("混合 mixed 文本")),
                                         QByteArray("\x80", 1),
                                         QByteArray("\xFF", 1),
                                         QByteArray("ab\xD6", 3),  // a lead byte at the end
                                         QByteArray("\xD6\x20", 2),
                                         QByteArray("\xA1\xA1\xFE\xFE", 4)};
  for (const QByteArray &bytes : cases)
    EXPECT_EQ(TAnsiDecoder::Current().Decode(bytes.constData(), bytes.size()), FromAnsi(bytes))
        << bytes.toHex().constData();
}

TEST(PacketCodec, NullMapSpansSeveralBytes) {
  TClientDataSet ds;
  for (int i = 0; i < 10; ++i) ds.AddField(QStringLiteral("C%1").arg(i), ftInteger);
  std::vector<QVariant> row(10, 1);
  // The null fields sit in three different map bytes.
  row[1] = row[4] = row[9] = QVariant();
  ds.AppendRow(row);
  const QByteArray packet = ds.SavePacket();
  // The header keeps the offset of the first row as a 16-bit number at byte 22.
  const int dataOffset = qFromLittleEndian<quint16>(packet.constData() + 22);
  // status, then 3 map bytes: C1 -> bits 2-3, C4 -> byte 1 bits 0-1, C9 -> byte 2 bits 2-3
  EXPECT_EQ(packet.mid(dataOffset, 4), QByteArray("\x00\x04\x01\x04", 4));
  // Ten fields at two bits take 20 bits, so three map bytes. Nulls take no room in the row, which
  // leaves seven integers of four bytes.
  EXPECT_EQ(packet.size(), dataOffset + 4 + 7 * 4);
  TClientDataSet back;
  back.LoadFromPacket(packet);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(back.CellValue(0, i).isValid(), row[size_t(i)].isValid()) << i;
}

struct TLengthCase {
  int Length;
  int PrefixBytes;
};
// GoogleTest finds this by argument lookup and uses it to show the case in its output.
[[maybe_unused]] void PrintTo(const TLengthCase &Icase, std::ostream *Ios) { *Ios << Icase.Length << " characters"; }

class StringLengths : public ::testing::TestWithParam<TLengthCase> {};

TEST_P(StringLengths, PrefixWidensWhenNeeded) {
  const TLengthCase c = GetParam();
  TClientDataSet ds;
  ds.AddField("S", ftString);  // no declared width: the values decide
  // ASCII letters take one byte each, so the length in characters is also the length in bytes.
  const QString text(c.Length, QLatin1Char('x'));
  ds.AppendRow({text});
  const QByteArray packet = ds.SavePacket();
  // The first column starts at byte 24 with a length byte and the name "S"; its size word follows
  // at 26.
  const int sizeWord = qFromLittleEndian<quint16>(packet.constData() + 24 + 2);
  EXPECT_EQ(sizeWord, c.PrefixBytes);
  TClientDataSet back;
  back.LoadFromPacket(packet);
  EXPECT_EQ(back.Fields(0)->AsString(), text);
  // An empty string must come back as a value and not turn into a null.
  EXPECT_TRUE(back.Fields(0)->Value().isValid());
  EXPECT_GE(back.Fields(0)->Size(), c.Length);
}

// One byte serves up to 253 and two bytes from 254 on, even though a byte could count to 255.
// 65535 is the most that two bytes can count.
INSTANTIATE_TEST_SUITE_P(Boundaries, StringLengths,
                         ::testing::Values(TLengthCase{0, 1}, TLengthCase{1, 1}, TLengthCase{253, 1},
                                           TLengthCase{254, 2}, TLengthCase{255, 2}, TLengthCase{256, 2},
                                           TLengthCase{65535, 2}));

TEST(PacketCodec, EmptyStringIsOneNul) {
  TClientDataSet ds;
  ds.AddField("S", ftString, 5);
  ds.AppendRow({QString("")});
  // The tail is the row status, the map, the length 1 and the NUL itself.
  EXPECT_TRUE(ds.SavePacket().endsWith(QByteArray("\x00\x00\x01\x00", 4)));
}

TEST(PacketCodec, TooLongValuesAreRefused) {
  TClientDataSet s;
  s.AddField("S", ftString);
  // One more than a two-byte length can hold. Like the 40000 below, which exceeds a 16-bit signed
  // integer, it is accepted into the row and refused on saving.
  s.AppendRow({QString(65536, QLatin1Char('x'))});
  EXPECT_THROW(s.SavePacket(), EPacketError);
  TClientDataSet i;
  i.AddField("I", ftSmallint);
  i.AppendRow({40000});
  EXPECT_THROW(i.SavePacket(), EPacketError);
}

TEST(PacketCodec, BlobLengthsUseFourBytes) {
  // 70000 does not fit into two bytes, so a shorter length field would show up here.
  for (int len : {0, 1, 70000}) {
    TClientDataSet ds;
    ds.AddField("B", ftBlob);
    ds.AppendRow({QByteArray(len, '\x5A')});
    TClientDataSet back;
    back.LoadFromPacket(ds.SavePacket());
    EXPECT_EQ(back.Fields(0)->AsBytes().size(), len);
  }
}

TEST(PacketCodec, ReadOnlyRequiredAndBlobMarks) {
  TClientDataSet ds;
  ds.AddField("Id", ftInteger)->SetReadOnly(true);
  ds.AddField("Name", ftString, 10, true);
  ds.AddField("Pic", ftGraphic);
  ds.AddField("Data", ftBlob);
  ds.AppendRow({1, QString("a"), QByteArray("p"), QByteArray("d")});
  TClientDataSet back;
  back.LoadFromPacket(ds.SavePacket());
  EXPECT_EQ(back.Fields(0)->PacketInfo.Attributes, fattReadOnly);
  EXPECT_TRUE(back.Fields(0)->ReadOnly());
  EXPECT_EQ(back.Fields(1)->PacketInfo.Attributes, fattRequired);
  EXPECT_EQ(back.Fields(2)->PacketInfo.TypeWord, 0x4B);
  EXPECT_EQ(back.Fields(2)->PacketInfo.SizeWord, 4);
  // The SUBTYPE property carries the difference between a picture and other binary data, so both
  // kinds survive the trip.
  EXPECT_EQ(FindStringProp(back.Fields(2)->PacketInfo.Props, "SUBTYPE"), "Graphics");
  EXPECT_EQ(FindStringProp(back.Fields(3)->PacketInfo.Props, "SUBTYPE"), "Binary");
  EXPECT_EQ(back.Fields(3)->DataType(), ftBlob);
}

TEST(PacketCodec, HandMadeTwoBytePrefixString) {
  QByteArray p;
  // Numbers are stored with the low byte first.
  auto u16 = [&](int v) { p.append(char(v & 0xFF)).append(char(v >> 8)); };
  auto u32 = [&](quint32 v) {
    u16(int(v & 0xFFFF));
    u16(int(v >> 16));
  };
  p.append("\x96\x19\xE0\xBD", 4);
  u16(1);
  u16(0);
  u32(24);
  u16(1);
  u32(1);
  u32(3);
  // The sum is the header, the length of the name, its one letter, four descriptor words and the
  // count of packet properties: 36.
  u16(24 + 1 + 1 + 8 + 2);  // data offset
  p.append('\x01').append('S');
  u16(2);
  u16(0x49);
  u16(0);
  u16(0);                           // size 2, varying string, no attributes, no props
  u16(0);                           // no packet properties
  p.append('\x00').append('\x00');  // row status, map
  u16(3);
  p.append("abc");
  TClientDataSet ds;
  ds.LoadFromPacket(p);
  EXPECT_EQ(ds.Fields(0)->AsString(), "abc");
  // Saving keeps the 2-byte prefix of the descriptor it came with.
  const QByteArray again = ds.SavePacket();
  // A one-byte prefix would do for "abc", but the width of the loaded descriptor wins over the one
  // the values need.
  EXPECT_EQ(qFromLittleEndian<quint16>(again.constData() + 26), 2);
  EXPECT_TRUE(
      again.endsWith(QByteArray("\x03\x00"
                                "abc",
                                5)));
}

// ---- hostile packets -------------------------------------------------------------

QByteArray SmallPacket() {
  // The patches further down use fixed offsets that depend on these names, their order and the
  // values of the first row. Change them together.
  TClientDataSet ds;
  ds.AddField("Id", ftInteger);
  ds.AddField("Name", ftString, 8);
  ds.AddField("Memo", ftMemo);
  ds.AppendRow({1, QString("ab"), QString("memo")});
  ds.AppendRow({2, QVariant(), QString("m")});
  return ds.SavePacket();
}

// A set whose content must survive a refused load.
void MakeWitness(TClientDataSet &ds) {
  ds.AddField("Keep", ftInteger);
  ds.AppendRow({42});
  ds.Open();
}

void ExpectWitness(const TClientDataSet &ds) {
  // The field count comes first: a load that was partly applied would have replaced the fields.
  ASSERT_EQ(ds.FieldCount(), 1);
  EXPECT_EQ(ds.FieldByName("Keep")->AsInteger(), 42);
  EXPECT_TRUE(ds.Active());
}

TEST(PacketHostile, EveryTruncationThrows) {
  const QByteArray full = SmallPacket();
  TClientDataSet ds;
  MakeWitness(ds);
  // Length 0 is left out because LoadFromPacket accepts an empty packet, and the full length
  // because it is valid.
  for (qsizetype len = 1; len < full.size(); ++len) {
    EXPECT_THROW(ds.LoadFromPacket(full.left(len)), EPacketError) << len;
    // The set must be unchanged after each failure, so the packet has to be decoded completely
    // before the old content is replaced.
    ExpectWitness(ds);
  }
}

TEST(PacketHostile, EmptyPacketLeavesTheSetAlone) {
  TClientDataSet ds;
  MakeWitness(ds);
  ds.LoadFromPacket(QByteArray());
  ExpectWitness(ds);
  // The decoder itself has no set to leave alone, so it treats empty input as an error.
  EXPECT_THROW(DecodeDataPacket(QByteArray()), EPacketError);
}

struct TPatch {
  const char *Name;
  std::function<void(QByteArray &)> Apply;
};

int DataOffset(const QByteArray &p) { return qFromLittleEndian<quint16>(p.constData() + 22); }

// Both helpers overwrite bytes in place and keep the length, so the rest of the packet stays where
// it was.
void Put16(QByteArray &p, int at, int v) { qToLittleEndian<quint16>(quint16(v), p.data() + at); }
void Put32(QByteArray &p, int at, quint32 v) { qToLittleEndian<quint32>(v, p.data() + at); }

TEST(PacketHostile, CorruptFieldsThrow) {
  // The header has the version at 4, its size at 8, the columns at 12, the rows at 14, flags at 18
  // and the data offset at 22. "Id" takes three bytes from 24, so its type word is at 29 and its
  // property count at 33. In the first row a status and a map byte come before four bytes of Id,
  // which puts the length of "ab" at 6 and that of the memo at 9.
  const std::vector<TPatch> patches = {
      {"signature", [](QByteArray &p) { p[0] = 0; }},
      {"version", [](QByteArray &p) { Put16(p, 4, 4); }},
      {"header size past end", [](QByteArray &p) { Put32(p, 8, 0x7FFFFFFF); }},
      {"header size too small", [](QByteArray &p) { Put32(p, 8, 4); }},
      {"huge row count", [](QByteArray &p) { Put32(p, 14, 0xFFFFFFFF); }},
      {"huge column count", [](QByteArray &p) { Put16(p, 12, 0xFFFF); }},
      {"no columns", [](QByteArray &p) { Put16(p, 12, 0); }},
      {"one row too many", [](QByteArray &p) { Put32(p, 14, 3); }},
      {"XML rows", [](QByteArray &p) { Put32(p, 18, 0x8003); }},
      {"no metadata", [](QByteArray &p) { Put32(p, 18, 2); }},
      {"data offset mismatch", [](QByteArray &p) { Put16(p, 22, DataOffset(p) + 1); }},
      {"empty field name", [](QByteArray &p) { p[24] = 0; }},
      {"field name past end", [](QByteArray &p) { p[24] = char(0xFF); }},
      {"huge property count", [](QByteArray &p) { Put16(p, 24 + 3 + 6, 0xFFFF); }},
      {"unknown base type", [](QByteArray &p) { Put16(p, 24 + 3 + 2, 0x3F); }},
      {"composite column", [](QByteArray &p) { Put16(p, 24 + 3 + 2, 0x0101); }},
      {"bad varying prefix", [](QByteArray &p) { Put16(p, 24 + 3 + 2 + 8 + 5, 3); }},
      {"field status 3", [](QByteArray &p) { p[DataOffset(p) + 1] = char(0x03); }},
      {"string length past end", [](QByteArray &p) { p[DataOffset(p) + 2 + 4] = char(0xFF); }},
      {"blob length past end", [](QByteArray &p) { Put32(p, DataOffset(p) + 2 + 4 + 3, 0x7FFFFFF0); }},
      {"trailing byte", [](QByteArray &p) { p.append('\0'); }},
  };
  const QByteArray good = SmallPacket();
  TClientDataSet probe;
  // The unpatched packet must load, or the exceptions below would prove nothing about the patches.
  ASSERT_NO_THROW(probe.LoadFromPacket(good));
  ASSERT_EQ(probe.FieldByName("Name")->AsString(), "ab");
  for (const TPatch &patch : patches) {
    // Each patch gets its own copy, so the damage does not add up.
    QByteArray bad = good;
    patch.Apply(bad);
    TClientDataSet ds;
    MakeWitness(ds);
    EXPECT_THROW(ds.LoadFromPacket(bad), EPacketError) << patch.Name;
    ExpectWitness(ds);
  }
}

TEST(PacketHostile, HugeArrayPropertyCountThrows) {
  TClientDataSet ds;
  ds.AddField("Id", ftInteger);
  // The first four bytes are the count 0x7FFFFFFF, low byte first, and just two bytes of data
  // follow. Reserving room for that count before checking it would ask for gigabytes.
  ds.PacketProps.push_back(TPacketProp{"PRIMARY_KEY", 2, 0x82, QByteArray("\xFF\xFF\xFF\x7F\x01\x00", 6)});
  // The writer copies the raw bytes; the reader must not trust the count.
  EXPECT_THROW(DecodeDataPacket(ds.SavePacket()), EPacketError);
}

}  // namespace
