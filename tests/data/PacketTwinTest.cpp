// Every sample packet decodes to exactly the values of its XML twin, and
// encodes back to the same bytes.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <cmath>

#include "platform/data/ClientDataSet.h"
#include "protocol/AnsiCodec.h"

using namespace vtl;

namespace {

QString SampleDir() { return QStringLiteral(VTL_TESTDATA_DIR "/cds"); }

// Gives an empty array for a file that cannot be opened, so a missing sample surfaces later, in
// the decoding or the comparison.
QByteArray ReadAll(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The XML form of a data packet: field metadata, parameters and rows.
struct TXmlPacket {
  struct Field {
    // AttrName is the key under which the rows hold this field's value; FieldName stays empty when
    // the XML gives none.
    QString AttrName, FieldName, Type, Subtype;
    int Width = 0;
    bool Required = false, ReadOnly = false;
  };
  std::vector<Field> Fields;
  QXmlStreamAttributes Params;
  // One attribute list per row, in document order. A null value has no attribute at all, so look
  // with hasAttribute before reading.
  std::vector<QXmlStreamAttributes> Rows;
};

// Walks the XML once and picks up elements by name wherever they stand, ignoring nesting. Fields
// and rows keep document order, which the tests rely on to match them to the packet by index. A
// parse error fails the running test but still returns what was read up to there.
TXmlPacket ReadXmlPacket(const QByteArray &xml) {
  TXmlPacket p;
  QXmlStreamReader r(xml);
  while (!r.atEnd()) {
    if (r.readNext() != QXmlStreamReader::StartElement) continue;
    const QXmlStreamAttributes a = r.attributes();
    if (r.name() == QLatin1String("FIELD")) {
      // Missing attributes fall back to the defaults of the struct: an absent WIDTH converts to 0,
      // and an absent required or readonly does not equal "true".
      p.Fields.push_back({a.value("attrname").toString(), a.value("fieldname").toString(),
                          a.value("fieldtype").toString(), a.value("SUBTYPE").toString(), a.value("WIDTH").toInt(),
                          a.value("required") == QLatin1String("true"), a.value("readonly") == QLatin1String("true")});
    } else if (r.name() == QLatin1String("PARAMS")) {
      p.Params = a;
    } else if (r.name() == QLatin1String("ROW")) {
      p.Rows.push_back(a);
    }
  }
  EXPECT_FALSE(r.hasError()) << r.errorString().toStdString();
  return p;
}

// The XML type alone is not enough: i4, r8 and bin.hex each cover several kinds, which the subtype
// tells apart. Without a listed subtype they mean ftInteger, ftFloat and ftBlob. An unlisted type
// gives ftUnknown, so the comparison in CheckMetadata fails unless the packet's field is unknown
// too.
TFieldType KindOfXmlType(const TXmlPacket::Field &f) {
  if (f.Type == "i2") return ftSmallint;
  if (f.Type == "i4") return f.Subtype == "Autoinc" ? ftAutoInc : ftInteger;
  if (f.Type == "r8") return f.Subtype == "Money" ? ftCurrency : ftFloat;
  if (f.Type == "boolean") return ftBoolean;
  if (f.Type == "date") return ftDate;
  if (f.Type == "time") return ftTime;
  if (f.Type == "dateTime") return ftDateTime;
  if (f.Type == "string") return ftString;
  if (f.Type == "bin.hex") return f.Subtype == "Text" ? ftMemo : f.Subtype == "Graphics" ? ftGraphic : ftBlob;
  return ftUnknown;
}

// The XML writer's text of a decoded value.
QString XmlText(const TField &f, const QVariant &v) {
  switch (f.DataType()) {
    case ftDate:
      return v.toDate().toString("yyyyMMdd");
    case ftDateTime: {
      const QDateTime dt = v.toDateTime();
      // A date-time at exactly midnight is written as the date alone, so its text has the same
      // form as that of a ftDate value.
      if (dt.time() == QTime(0, 0)) return dt.date().toString("yyyyMMdd");
      // The milliseconds follow the seconds as three digits without a dot: 2024-01-02 03:04:05.007
      // becomes 20240102T03:04:05007.
      return dt.toString("yyyyMMdd'T'HH:mm:ss") + QString::number(dt.time().msec()).rightJustified(3, '0');
    }
    case ftBoolean:
      return v.toBool() ? "TRUE" : "FALSE";
    case ftMemo:
      return v.toString();
    // Binary values are compared as base64 text, although the XML type is named bin.hex.
    case ftBlob:
    case ftGraphic:
      return QString::fromLatin1(v.toByteArray().toBase64());
    default:
      return v.toString();
  }
}

// Doubles compare bit-exactly, or at the 15 digits the XML writer prints.
bool SameValue(const TField &f, const QVariant &v, const QString &xml) {
  if (IsFloatKind(f.DataType())) {
    const double x = xml.toDouble();
    const double d = v.toDouble();
    // The tolerance is relative to the larger magnitude: around 123456789 it is about 0.0000012,
    // while for 0.3 it is 3e-15, enough to accept 0.30000000000000004 as 0.3.
    return d == x || std::fabs(d - x) <= 1e-14 * std::max(std::fabs(d), std::fabs(x));
  }
  return XmlText(f, v) == xml;
}

QStringList TwinNames() { return QDir(SampleDir()).entryList({"*.xml"}, QDir::Files, QDir::Name); }

class PacketTwins : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, so the tests below need no check of their
    // own.
    if (!QDir(SampleDir()).exists()) GTEST_SKIP() << "sample packets not found in " << SampleDir().toStdString();
  }
};

void CheckMetadata(const TClientDataSet &ds, const TXmlPacket &xml, const QString &file) {
  // Checked first because the loop uses the packet's field index on the XML list as well.
  ASSERT_EQ(size_t(ds.FieldCount()), xml.Fields.size()) << file.toStdString();
  for (int i = 0; i < ds.FieldCount(); ++i) {
    const TField &f = *ds.Fields(i);
    const TXmlPacket::Field &x = xml.Fields[size_t(i)];
    SCOPED_TRACE((file + ":" + f.FieldName()).toStdString());
    // The XML spells a name with punctuation as a cleaned attribute name
    // unless it carries the real one in fieldname.
    QString cleaned = f.FieldName();
    // Letters outside A-Z are replaced too, while spaces stay: "Size#1" becomes "Size_1".
    cleaned.replace(QRegularExpression("[^A-Za-z0-9_ ]"), "_");
    EXPECT_TRUE(f.FieldName() == (x.FieldName.isEmpty() ? x.AttrName : x.FieldName) || cleaned == x.AttrName);
    EXPECT_EQ(f.DataType(), KindOfXmlType(x));
    EXPECT_EQ(f.Required(), x.Required);
    EXPECT_EQ(f.ReadOnly(), x.ReadOnly);
    EXPECT_EQ(QString::fromLatin1(FindStringProp(f.PacketInfo.Props, "SUBTYPE")), x.Subtype);
    EXPECT_EQ(FindIntProp(f.PacketInfo.Props, "WIDTH", 0), x.Width);
  }
  // The two defaults differ on purpose of the check: a packet without LCID gives -1, which cannot
  // equal the 0 that an absent XML attribute converts to.
  EXPECT_EQ(FindIntProp(ds.PacketProps, "LCID", -1), xml.Params.value("LCID").toInt());
  // Equal counts show that no packet property is missing or extra; of their values only LCID is
  // compared.
  EXPECT_EQ(ds.PacketProps.size(), size_t(xml.Params.size()));
}

TEST_F(PacketTwins, EveryPacketDecodesToItsXmlTwin) {
  const QStringList names = TwinNames();
  ASSERT_FALSE(names.isEmpty());
  // Counted so that the test cannot pass by comparing next to nothing; the lower bounds are
  // checked at the end.
  int values = 0, nulls = 0;
  for (const QString &xmlName : names) {
    // Only the last suffix is cut off, so a name with further dots still finds its packet.
    const QString base = QFileInfo(xmlName).completeBaseName();
    const TXmlPacket xml = ReadXmlPacket(ReadAll(SampleDir() + "/" + xmlName));
    TClientDataSet ds;
    ds.LoadFromPacket(ReadAll(SampleDir() + "/" + base + ".cds"));
    CheckMetadata(ds, xml, base);
    ASSERT_EQ(size_t(ds.RecordCount()), xml.Rows.size()) << base.toStdString();
    for (size_t row = 0; row < xml.Rows.size(); ++row) {
      // AllRecords also holds superseded versions, so the row index fits the XML only while each
      // stored record is a current one; the status check on the next line watches over that.
      const TRecord &rec = ds.AllRecords()[row];
      EXPECT_EQ(rec.Status, 0);
      for (int i = 0; i < ds.FieldCount(); ++i) {
        const TField &f = *ds.Fields(i);
        const QString attr = xml.Fields[size_t(i)].AttrName;
        const QVariant &v = rec.Values[size_t(i)];
        SCOPED_TRACE(QString("%1 row %2 %3").arg(base).arg(row + 1).arg(attr).toStdString());
        // The XML leaves out null values, and the packet must then hold an invalid QVariant, not
        // an empty string or a zero.
        if (!xml.Rows[row].hasAttribute(attr)) {
          EXPECT_FALSE(v.isValid());
          ++nulls;
          continue;
        }
        ASSERT_TRUE(v.isValid());
        EXPECT_TRUE(SameValue(f, v, xml.Rows[row].value(attr).toString()))
            << XmlText(f, v).left(80).toStdString() << " vs "
            << xml.Rows[row].value(attr).left(80).toString().toStdString();
        ++values;
      }
    }
  }
  EXPECT_GT(values, 1000);
  EXPECT_GT(nulls, 100);
}

TEST_F(PacketTwins, EveryPacketEncodesBackToTheSameBytes) {
  const QStringList files = QDir(SampleDir()).entryList({"*.cds"}, QDir::Files, QDir::Name);
  // Guards against an almost empty sample directory, where the loop would prove little.
  ASSERT_GE(files.size(), 10);
  for (const QString &name : files) {
    const QByteArray original = ReadAll(SampleDir() + "/" + name);
    TClientDataSet ds;
    ds.LoadFromPacket(original);
    const QByteArray again = ds.SavePacket();
    // The sizes are compared separately because that failure prints both numbers, while the byte
    // comparison reports only the file name.
    EXPECT_EQ(again.size(), original.size()) << name.toStdString();
    EXPECT_TRUE(again == original) << name.toStdString();
  }
}

TEST_F(PacketTwins, ChangeLogPacketShowsCurrentVersions) {
  TClientDataSet ds;
  ds.LoadFromPacket(ReadAll(SampleDir() + "/country-changelog.cds"));
  // The packet stores 19 records but shows 18 as data, so AllRecords and RecordCount must differ
  // here.
  ASSERT_EQ(ds.AllRecords().size(), 19u);
  EXPECT_EQ(ds.AllRecords()[0].Status, 5);
  EXPECT_EQ(ds.AllRecords()[18].Status, 12);
  EXPECT_EQ(ds.RecordCount(), 18);  // the superseded first version is not data
  ds.Last();
  // The last visible row is the stored record at index 18, so the hidden one lies before it.
  EXPECT_EQ(ds.FieldByName("Name")->Value(), ds.AllRecords()[18].Values[0]);
  EXPECT_TRUE(std::any_of(ds.PacketProps.begin(), ds.PacketProps.end(),
                          [](const TPacketProp &p) { return p.Name == "CHANGE_LOG"; }));

  // A local edit folds the log: the old version and the log property go.
  ds.First();
  ds.Edit();
  ds.FieldByName("Capital")->SetAsString("Somewhere");
  ds.Post();
  EXPECT_EQ(ds.AllRecords().size(), 18u);
  EXPECT_TRUE(std::none_of(ds.PacketProps.begin(), ds.PacketProps.end(),
                           [](const TPacketProp &p) { return p.Name == "CHANGE_LOG"; }));
  // Saving and loading again shows that the folded state is complete in the packet itself. The
  // copy is read without moving its cursor, so the edited first row must be current right after
  // loading.
  TClientDataSet copy;
  copy.LoadFromPacket(ds.SavePacket());
  EXPECT_EQ(copy.RecordCount(), 18);
  EXPECT_EQ(copy.FieldByName("Capital")->AsString(), "Somewhere");
}

}  // namespace
