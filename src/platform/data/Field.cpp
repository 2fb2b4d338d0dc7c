/*
 * Converts values between a field's kind and the types callers ask for. A field holds no value
 * itself: reads fetch the active value from the dataset and convert it on the way out, while
 * writes pass through SetValue, which checks the read-only flag, coerces the value to the kind's
 * stored type and hands it to the dataset. An invalid QVariant stands for null throughout, and a
 * failed conversion throws EDatabaseError.
 */
#include "platform/data/Field.h"

#include <QRegularExpression>
#include <cmath>

#include "platform/data/DataError.h"
#include "platform/data/DataSet.h"
#include "platform/data/FormatSettings.h"
#include "protocol/AnsiCodec.h"

namespace vtl {

namespace {

struct TKindName {
  TFieldType Kind;
  const char *Name;
};

// Both lookups below search this table, so a new kind needs a row here; without one its name reads
// as "unknown" and does not convert back.
const TKindName kKindNames[] = {
    {ftUnknown, "unknown"}, {ftString, "string"},   {ftWideString, "widestring"}, {ftSmallint, "smallint"},
    {ftInteger, "integer"}, {ftWord, "word"},       {ftLargeint, "largeint"},     {ftAutoInc, "autoinc"},
    {ftBoolean, "boolean"}, {ftFloat, "float"},     {ftCurrency, "currency"},     {ftBCD, "bcd"},
    {ftDate, "date"},       {ftTime, "time"},       {ftDateTime, "datetime"},     {ftMemo, "memo"},
    {ftBlob, "blob"},       {ftGraphic, "graphic"}, {ftBytes, "bytes"},           {ftVarBytes, "varbytes"},
};

[[noreturn]] void ConvertError(const QString &text, const char *what) {
  throw EDatabaseError(QStringLiteral("'%1' is not a valid %2 value").arg(text, QLatin1String(what)));
}

// Fractions are rounded, halves away from zero: 2.5 gives 3 and -2.5 gives -3. Text has to be a
// whole number once trimmed, so the string "2.5" throws instead of rounding.
qint64 ToInt64(const QVariant &v) {
  switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
      return qint64(std::llround(v.toDouble()));
    case QMetaType::Bool:
      return v.toBool() ? 1 : 0;
    case QMetaType::QString: {
      bool ok = false;
      const qint64 r = v.toString().trimmed().toLongLong(&ok);
      if (!ok) ConvertError(v.toString(), "integer");
      return r;
    }
    default: {
      bool ok = false;
      const qint64 r = v.toLongLong(&ok);
      if (!ok) ConvertError(v.toString(), "integer");
      return r;
    }
  }
}

double ToDouble(const QVariant &v) {
  bool ok = false;
  const double r = v.typeId() == QMetaType::QString ? v.toString().trimmed().toDouble(&ok) : v.toDouble(&ok);
  if (!ok) ConvertError(v.toString(), "floating point");
  return r;
}

// Text must be true or false in any letter case, or 1 or 0, after trimming; other text throws.
// Other types follow QVariant, where a non-zero number is true.
bool ToBool(const QVariant &v) {
  if (v.typeId() == QMetaType::QString) {
    const QString s = v.toString().trimmed();
    if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || s == QLatin1String("1")) return true;
    if (s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 || s == QLatin1String("0")) return false;
    ConvertError(s, "boolean");
  }
  return v.toBool();
}

// Date-times are kept as wall-clock values: Qt::UTC QDateTime objects whose
// date and time are the local ones (no time-zone look-up per value).
QDateTime Naive(const QDate &d, const QTime &t) { return QDateTime(d, t, Qt::UTC); }

// Fills in the half that is missing: a date gets midnight, and a time gets 1899-12-30, day zero in
// AsFloat, so 06:00 on its own reads there as 0.25.
QDateTime ToDateTime(const QVariant &v) {
  switch (v.typeId()) {
    case QMetaType::QDateTime: {
      const QDateTime dt = v.toDateTime();
      // A value in another time spec is relabelled, not converted: 14:30 local becomes 14:30 UTC.
      return dt.timeSpec() == Qt::UTC ? dt : Naive(dt.date(), dt.time());
    }
    case QMetaType::QDate:
      return Naive(v.toDate(), QTime(0, 0));
    case QMetaType::QTime:
      return Naive(QDate(1899, 12, 30), v.toTime());
    default: {
      const QDateTime dt = StrToDateTime(v.toString());
      if (!dt.isValid()) ConvertError(v.toString(), "date and time");
      return Naive(dt.date(), dt.time());
    }
  }
}

QString FloatToStr(double v) {
  QString s = QString::number(v, 'g', 15);
  const qsizetype e = s.indexOf(QLatin1Char('e'));
  if (e < 0) return s;
  // 1e+20 -> 1E20, 1e-05 -> 1E-5 (the platform's spelling)
  QString mant = s.left(e);
  QString exp = s.mid(e + 1);
  const bool neg = exp.startsWith(QLatin1Char('-'));
  // Drops the sign, plus or minus, so that the loop can strip padding zeros; a minus is put back
  // below. "-05" becomes "05", then "5", then "E-5".
  exp.remove(0, 1);
  while (exp.size() > 1 && exp.startsWith(QLatin1Char('0'))) exp.remove(0, 1);
  return mant + QLatin1Char('E') + (neg ? QStringLiteral("-") : QString()) + exp;
}

}  // namespace

QString FieldTypeName(TFieldType kind) {
  for (const TKindName &k : kKindNames)
    if (k.Kind == kind) return QLatin1String(k.Name);
  return QStringLiteral("unknown");
}

TFieldType FieldTypeFromName(const QString &name) {
  for (const TKindName &k : kKindNames)
    if (name.compare(QLatin1String(k.Name), Qt::CaseInsensitive) == 0) return k.Kind;
  return ftUnknown;
}

bool IsIntegerKind(TFieldType k) {
  return k == ftSmallint || k == ftInteger || k == ftWord || k == ftLargeint || k == ftAutoInc;
}
bool IsFloatKind(TFieldType k) { return k == ftFloat || k == ftCurrency || k == ftBCD; }
bool IsTextKind(TFieldType k) { return k == ftString || k == ftWideString || k == ftMemo; }
bool IsBinaryKind(TFieldType k) { return k == ftBlob || k == ftGraphic || k == ftBytes || k == ftVarBytes; }
bool IsBlobKind(TFieldType k) { return k == ftMemo || k == ftBlob || k == ftGraphic; }

TField::TField(TDataSet *dataSet, int index, const QString &name, TFieldType kind, int size)
    : FDataSet(dataSet), FIndex(index), FFieldName(name), FDataType(kind), FSize(size) {}

const QVariant &TField::Value() const { return FDataSet->ActiveValue(FIndex); }

void TField::CheckWritable() const {
  if (FReadOnly) throw EDatabaseError(QStringLiteral("Field '%1' cannot be modified").arg(FFieldName));
}

// Both the read-only check and the conversion can throw before the dataset is called, so a refused
// value leaves the row as it was.
void TField::SetValue(const QVariant &v) {
  CheckWritable();
  FDataSet->SetActiveValue(FIndex, Coerce(v));
}

bool TField::IsNull() const { return !Value().isValid(); }

void TField::Clear() { SetValue(QVariant()); }

// Gives each known kind one stored type, whatever the caller passed, and TCompare relies on this
// to compare like with like. Null stays null, and ftUnknown keeps the value as it came.
QVariant TField::Coerce(const QVariant &v) const {
  if (!v.isValid() || v.typeId() == QMetaType::Nullptr) return QVariant();
  switch (FDataType) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
      return QVariant(int(ToInt64(v)));
    case ftLargeint:
      return QVariant(qlonglong(ToInt64(v)));
    case ftBoolean:
      return QVariant(ToBool(v));
    case ftFloat:
    case ftCurrency:
    case ftBCD:
      return QVariant(ToDouble(v));
    case ftDate:
      return QVariant(ToDateTime(v).date());
    case ftTime:
      // Text cannot go through ToDateTime, because StrToDateTime expects a date first and would
      // reject "14:30".
      return QVariant(v.typeId() == QMetaType::QString ? [&] {
        const QTime t = StrToTime(v.toString());
        if (!t.isValid()) ConvertError(v.toString(), "time");
        return t;
      }() : ToDateTime(v).time());
    case ftDateTime:
      return QVariant(ToDateTime(v));
    case ftString:
    case ftWideString:
    case ftMemo:
      if (v.typeId() == QMetaType::QByteArray) return QVariant(FromAnsi(v.toByteArray()));
      if (v.typeId() == QMetaType::QString) return v;
      // Other types are stored as their display text, so true becomes "True" and a date follows
      // the current short format.
      return QVariant(TextOf(QVariant(v)));
    case ftBlob:
    case ftGraphic:
    case ftBytes:
    case ftVarBytes:
      // One byte per character, the reverse of the Latin-1 decoding in AsString, so characters up
      // to U+00FF survive a round trip.
      if (v.typeId() == QMetaType::QString) return QVariant(v.toString().toLatin1());
      return QVariant(v.toByteArray());
    case ftUnknown:
      break;
  }
  return v;
}

// Goes by the type of the value, not the field's kind, except for byte arrays, where the kind
// decides between a placeholder, decoded memo text and hex: bytes 0A FF of an ftBytes field give
// "0AFF".
QString TField::TextOf(const QVariant &v) const {
  if (!v.isValid()) return QString();
  switch (v.typeId()) {
    case QMetaType::Bool:
      return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Double:
    case QMetaType::Float:
      return FloatToStr(v.toDouble());
    case QMetaType::QDate:
      return DateToStr(v.toDate());
    case QMetaType::QTime:
      return TimeToStr(v.toTime());
    case QMetaType::QDateTime:
      return DateTimeToStr(v.toDateTime());
    case QMetaType::QByteArray:
      if (FDataType == ftBlob) return QStringLiteral("(BLOB)");
      if (FDataType == ftGraphic) return QStringLiteral("(GRAPHIC)");
      if (FDataType == ftMemo) return FromAnsi(v.toByteArray());
      return QString::fromLatin1(v.toByteArray().toHex().toUpper());
    default:
      return v.toString();
  }
}

// Differs from Text() for binary kinds: it returns the bytes themselves as Latin-1 characters, not
// a placeholder or hex.
QString TField::AsString() const {
  const QVariant &v = Value();
  if (v.typeId() == QMetaType::QByteArray && FDataType != ftMemo) return QString::fromLatin1(v.toByteArray());
  return TextOf(v);
}

void TField::SetAsString(const QString &s) {
  // Empty text cannot be a number or a date, so it means null there; text kinds keep it as an
  // empty string, for which IsNull is false.
  if (s.isEmpty() && !IsTextKind(FDataType)) return Clear();
  SetValue(QVariant(s));
}

int TField::AsInteger() const { return int(AsLargeInt()); }
void TField::SetAsInteger(int v) { SetValue(QVariant(v)); }

// Null reads as 0 here, as 0.0 in AsFloat and as false in AsBoolean, so IsNull is needed to tell
// null from a real zero.
qint64 TField::AsLargeInt() const {
  const QVariant &v = Value();
  return v.isValid() ? ToInt64(v) : 0;
}
void TField::SetAsLargeInt(qint64 v) { SetValue(QVariant(qlonglong(v))); }

double TField::AsFloat() const {
  const QVariant &v = Value();
  if (!v.isValid()) return 0.0;
  if (v.typeId() == QMetaType::QDateTime || v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QTime) {
    // Days since 1899-12-30 with the time as a fraction, as the platform counts.
    const QDateTime dt = ToDateTime(v);
    const qint64 days = QDate(1899, 12, 30).daysTo(dt.date());
    // 1900-01-01 12:00 is two days after the base plus half a day, which gives 2.5.
    return double(days) + dt.time().msecsSinceStartOfDay() / 86400000.0;
  }
  return ToDouble(v);
}
void TField::SetAsFloat(double v) { SetValue(QVariant(v)); }

bool TField::AsBoolean() const {
  const QVariant &v = Value();
  return v.isValid() && ToBool(v);
}
void TField::SetAsBoolean(bool v) { SetValue(QVariant(v)); }

QDateTime TField::AsDateTime() const {
  const QVariant &v = Value();
  if (!v.isValid()) return QDateTime();
  const QDateTime dt = ToDateTime(v);
  return QDateTime(dt.date(), dt.time());  // the same wall clock, in local time
}
// An invalid QDateTime would still make a valid QVariant, so it is turned into null explicitly.
void TField::SetAsDateTime(const QDateTime &v) { SetValue(v.isValid() ? QVariant(v) : QVariant()); }

QByteArray TField::AsBytes() const {
  const QVariant &v = Value();
  if (v.typeId() == QMetaType::QString) return ToAnsi(v.toString());
  return v.toByteArray();
}
void TField::SetAsBytes(const QByteArray &v) {
  if (IsTextKind(FDataType)) return SetValue(QVariant(FromAnsi(v)));
  SetValue(QVariant(v));
}

QString TField::Text() const { return TextOf(Value()); }

void TField::SetText(const QString &s) { SetAsString(s); }

}  // namespace vtl
