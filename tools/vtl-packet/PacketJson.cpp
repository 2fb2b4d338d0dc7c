/*
 * Converts a client data set to JSON lines and back. The header line carries the field definitions
 * and packet parameters, including the raw type words and properties a field had in its packet, so
 * that these survive the round trip. Each row then goes through ValueToJson or ValueFromJson,
 * which choose the text form by field type and must stay in step with each other. The reader
 * reports errors through Bad with the line number, and fills a data set of its own that replaces
 * the caller's only after the last line has been accepted.
 */
#include "PacketJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <cmath>
#include <stdexcept>

#include "platform/data/ClientDataSet.h"

namespace vtl {

namespace {

// JSON numbers are handled as doubles, which represent every whole number exactly only up to this
// size.
constexpr double kExactDoubleLimit = 9007199254740992.0;  // 2^53
// Stored in the same object as the field values; the "@" sets it apart from ordinary field names.
const char *const kStatusKey = "@status";

QJsonObject PropToJson(const TPacketProp &p) {
  // Latin-1 maps each byte to one character, so PropsFromJson gets the same name bytes back.
  return QJsonObject{{"name", QString::fromLatin1(p.Name)},
                     {"size", int(p.SizeWord)},
                     {"type", int(p.TypeWord)},
                     {"raw", QString::fromLatin1(p.Raw.toHex())}};
}

QJsonArray PropsToJson(const TPacketProps &props) {
  QJsonArray out;
  for (const TPacketProp &p : props) out.append(PropToJson(p));
  return out;
}

QJsonObject FieldToJson(const TField &f) {
  QJsonObject o{{"name", f.FieldName()},
                {"kind", FieldTypeName(f.DataType())},
                {"size", f.Size()},
                {"readonly", f.ReadOnly()},
                {"required", f.Required()}};
  // Written only for fields that carry packet details. AddFieldFromJson takes the presence of
  // "typeWord" as the sign that they follow.
  if (f.PacketInfo.Valid) {
    o.insert("attributes", int(f.PacketInfo.Attributes));
    o.insert("sizeWord", int(f.PacketInfo.SizeWord));
    o.insert("typeWord", int(f.PacketInfo.TypeWord));
    o.insert("props", PropsToJson(f.PacketInfo.Props));
  }
  return o;
}

QJsonValue ValueToJson(const TField &f, const QVariant &v) {
  // An invalid variant is a null field and becomes JSON null, which keeps it distinct from an
  // empty string or 0.
  if (!v.isValid()) return QJsonValue::Null;
  switch (f.DataType()) {
    case ftBoolean:
      return v.toBool();
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
      return v.toInt();
    case ftLargeint: {
      const qlonglong x = v.toLongLong();
      // 9007199254740991 is written as a number and 9007199254740992 as a string. The comparison
      // must be strict, because 9007199254740993 rounds to the limit itself when converted to
      // double.
      return std::fabs(double(x)) < kExactDoubleLimit ? QJsonValue(double(x)) : QJsonValue(QString::number(x));
    }
    case ftFloat:
    case ftCurrency:
    case ftBCD: {
      const double d = v.toDouble();
      // JSON has no number for infinity or NaN, so these are written as text.
      return std::isfinite(d) ? QJsonValue(d) : QJsonValue(QString::number(d));
    }
    case ftDate:
      return v.toDate().toString(Qt::ISODate);
    case ftTime:
      return v.toTime().toString("HH:mm:ss.zzz");
    case ftDateTime:
      // ValueFromJson parses with this same pattern, so both must change together; the
      // milliseconds are part of it.
      return v.toDateTime().toString("yyyy-MM-ddTHH:mm:ss.zzz");
    case ftBlob:
    case ftGraphic:
    case ftBytes:
    case ftVarBytes:
      return QString::fromLatin1(v.toByteArray().toHex());
    default:
      return v.toString();
  }
}

// Does not return, so callers need no return statement after it.
[[noreturn]] void Bad(int line, const QString &what) {
  throw std::runtime_error(QStringLiteral("line %1: %2").arg(line).arg(what).toStdString());
}

QByteArray HexOf(const QJsonValue &v, int line) {
  const QByteArray text = v.toString().toLatin1();
  const QByteArray bytes = QByteArray::fromHex(text);
  // fromHex skips characters that are not hex digits, so the bytes are turned back into text and
  // compared. "4x1" decodes like "41" and is refused, as is "abc", which comes back as "0abc".
  // Upper-case digits are accepted.
  if (bytes.toHex() != text.toLower()) Bad(line, QStringLiteral("bad hex text"));
  return bytes;
}

TPacketProps PropsFromJson(const QJsonArray &arr, int line) {
  TPacketProps props;
  for (const QJsonValue &v : arr) {
    const QJsonObject o = v.toObject();
    const QByteArray name = o.value("name").toString().toLatin1();
    if (name.isEmpty() || name.size() > 255) Bad(line, QStringLiteral("bad property name"));
    props.push_back(TPacketProp{name, uint16_t(o.value("size").toInt()), uint16_t(o.value("type").toInt()),
                                HexOf(o.value("raw"), line)});
  }
  return props;
}

void AddFieldFromJson(TClientDataSet &ds, const QJsonObject &o, int line) {
  const QString name = o.value("name").toString();
  const TFieldType kind = FieldTypeFromName(o.value("kind").toString());
  // A kind name that is not recognised arrives here as ftUnknown.
  if (name.isEmpty() || kind == ftUnknown) Bad(line, QStringLiteral("field needs a name and a known kind"));
  TField *f = ds.AddField(name, kind, o.value("size").toInt());
  f->SetReadOnly(o.value("readonly").toBool());
  f->SetRequired(o.value("required").toBool());
  // Without "typeWord" the field keeps the packet details AddField gave it, so a header written by
  // hand can leave them out.
  if (o.contains("typeWord")) {
    f->PacketInfo.Valid = true;
    f->PacketInfo.Attributes = uint16_t(o.value("attributes").toInt());
    f->PacketInfo.SizeWord = uint16_t(o.value("sizeWord").toInt());
    f->PacketInfo.TypeWord = uint16_t(o.value("typeWord").toInt());
    f->PacketInfo.Props = PropsFromJson(o.value("props").toArray(), line);
  }
}

QVariant ValueFromJson(const TField &f, const QJsonValue &v, int line) {
  // A key missing from the row reads as undefined and, like an explicit null, leaves the field
  // null.
  if (v.isNull() || v.isUndefined()) return QVariant();
  try {
    switch (f.DataType()) {
      case ftLargeint:
        // Accepts both forms ValueToJson writes: a string for values a double cannot hold exactly,
        // a number for the rest.
        return v.isString() ? f.Coerce(v.toString()) : QVariant(qlonglong(v.toDouble()));
      case ftDate: {
        const QDate d = QDate::fromString(v.toString(), Qt::ISODate);
        if (!d.isValid()) Bad(line, QStringLiteral("bad date in %1").arg(f.FieldName()));
        return d;
      }
      case ftTime: {
        const QTime t = QTime::fromString(v.toString(), "HH:mm:ss.zzz");
        if (!t.isValid()) Bad(line, QStringLiteral("bad time in %1").arg(f.FieldName()));
        return t;
      }
      case ftDateTime: {
        const QDateTime dt = QDateTime::fromString(v.toString(), "yyyy-MM-ddTHH:mm:ss.zzz");
        if (!dt.isValid()) Bad(line, QStringLiteral("bad date-time in %1").arg(f.FieldName()));
        return f.Coerce(dt);
      }
      case ftBlob:
      case ftGraphic:
      case ftBytes:
      case ftVarBytes:
        return HexOf(v, line);
      case ftFloat:
      case ftCurrency:
      case ftBCD:
        return v.isString() ? f.Coerce(v.toString()) : QVariant(v.toDouble());
      default:
        return f.Coerce(v.toVariant());
    }
  } catch (const EDatabaseError &e) {
    // Coerce reports values that do not fit as EDatabaseError; this adds the line number. The
    // errors thrown by Bad inside the try block are plain runtime errors and pass through
    // unchanged.
    Bad(line, QString::fromUtf8(e.what()));
  }
}

}  // namespace

QByteArray DataSetToJsonLines(const TClientDataSet &ds) {
  QJsonArray fields;
  for (int i = 0; i < ds.FieldCount(); ++i) fields.append(FieldToJson(*ds.Fields(i)));
  QByteArray out = QJsonDocument(QJsonObject{{"fields", fields}, {"params", PropsToJson(ds.PacketProps)}})
                       .toJson(QJsonDocument::Compact);
  // Compact JSON contains no raw line breaks, since those inside strings are escaped, so '\n' can
  // separate the records.
  out.append('\n');
  for (const TRecord &rec : ds.AllRecords()) {
    QJsonObject row;
    for (int i = 0; i < ds.FieldCount(); ++i)
      row.insert(ds.Fields(i)->FieldName(), ValueToJson(*ds.Fields(i), rec.Values[size_t(i)]));
    // A status of 0 is left out; the reader gets 0 back for a missing key.
    if (rec.Status) row.insert(kStatusKey, int(rec.Status));
    out.append(QJsonDocument(row).toJson(QJsonDocument::Compact));
    out.append('\n');
  }
  return out;
}

void DataSetFromJsonLines(const QByteArray &json, TClientDataSet &ds) {
  const QList<QByteArray> lines = json.split('\n');
  // Filled in place of ds, so an error on any line leaves the caller's data set as it was.
  TClientDataSet built;
  int lineNo = 0;
  bool haveHeader = false;
  for (const QByteArray &raw : lines) {
    // Blank lines are counted before they are skipped, so the reported number matches the one an
    // editor shows.
    ++lineNo;
    if (raw.trimmed().isEmpty()) continue;
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(raw, &err);
    // Catches broken JSON as well as valid JSON that is not an object, such as an array.
    if (!doc.isObject()) Bad(lineNo, err.errorString());
    const QJsonObject o = doc.object();
    if (!haveHeader) {
      if (!o.value("fields").isArray()) Bad(lineNo, QStringLiteral("the first line must hold \"fields\""));
      for (const QJsonValue &f : o.value("fields").toArray()) AddFieldFromJson(built, f.toObject(), lineNo);
      built.PacketProps = PropsFromJson(o.value("params").toArray(), lineNo);
      haveHeader = true;
      continue;
    }
    std::vector<QVariant> values(size_t(built.FieldCount()));
    for (int i = 0; i < built.FieldCount(); ++i)
      values[size_t(i)] = ValueFromJson(*built.Fields(i), o.value(built.Fields(i)->FieldName()), lineNo);
    built.AppendRow(std::move(values));
    const int status = o.value(kStatusKey).toInt();
    // The status is stored in one byte, so only 0 to 255 is accepted.
    if (status < 0 || status > 255) Bad(lineNo, QStringLiteral("bad row status"));
    // AppendRow takes only the values and AllRecords gives read-only access, so the status is set
    // on the row just added through a cast.
    const_cast<TRecord &>(built.AllRecords().back()).Status = quint8(status);
  }
  if (!haveHeader) Bad(lineNo, QStringLiteral("no field line"));
  ds.SetData(built);
}

}  // namespace vtl
