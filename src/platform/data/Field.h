#pragma once
// A column of a dataset: name, kind, size, flags, and access to the value in
// the dataset's current row (or its edit buffer).
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>

#include "platform/data/PacketInfo.h"

namespace vtl {

class TDataSet;

enum TFieldType {
  ftUnknown,
  ftString,      // 8-bit (ANSI) string
  ftWideString,  // UTF-16 string
  ftSmallint,    // 16-bit signed
  ftInteger,     // 32-bit signed
  ftWord,        // 16-bit unsigned
  ftLargeint,    // 64-bit signed
  ftAutoInc,     // 32-bit signed, filled by the owner of the data
  ftBoolean,
  ftFloat,
  ftCurrency,  // a double marked as money
  ftBCD,       // packed decimal, held as a double
  ftDate,
  ftTime,
  ftDateTime,
  ftMemo,      // long text
  ftBlob,      // binary object
  ftGraphic,   // picture bytes
  ftBytes,     // fixed-length bytes
  ftVarBytes,  // short variable-length bytes
};

// Short lower-case name of a kind ("integer", "string", ...) and back.
QString FieldTypeName(TFieldType kind);
TFieldType FieldTypeFromName(const QString &name);

bool IsIntegerKind(TFieldType k);
bool IsFloatKind(TFieldType k);
bool IsTextKind(TFieldType k);    // string, wide string, memo
bool IsBinaryKind(TFieldType k);  // blob, graphic, bytes, var bytes
bool IsBlobKind(TFieldType k);    // memo, blob, graphic

class TField {
 public:
  TField(TDataSet *dataSet, int index, const QString &name, TFieldType kind, int size);

  TDataSet *DataSet() const { return FDataSet; }
  int Index() const { return FIndex; }
  const QString &FieldName() const { return FFieldName; }
  TFieldType DataType() const { return FDataType; }
  // Declared width in characters (bytes for ANSI strings), byte count for
  // fixed bytes; 0 when the kind has none.
  int Size() const { return FSize; }
  void SetSize(int size) { FSize = size; }

  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool on) { FReadOnly = on; }
  bool Required() const { return FRequired; }
  void SetRequired(bool on) { FRequired = on; }
  bool Visible = true;
  QString DisplayLabel;
  int Tag = 0;

  // The value in the current row: QVariant() is null.
  const QVariant &Value() const;
  void SetValue(const QVariant &v);
  bool IsNull() const;
  void Clear();

  QString AsString() const;
  void SetAsString(const QString &s);
  int AsInteger() const;
  void SetAsInteger(int v);
  qint64 AsLargeInt() const;
  void SetAsLargeInt(qint64 v);
  double AsFloat() const;
  void SetAsFloat(double v);
  bool AsBoolean() const;
  void SetAsBoolean(bool v);
  // Local time with the stored wall-clock date and time.  Value() holds
  // date-times as Qt::UTC objects carrying that same wall clock.
  QDateTime AsDateTime() const;
  void SetAsDateTime(const QDateTime &v);
  QByteArray AsBytes() const;
  void SetAsBytes(const QByteArray &v);

  // Text with the process-wide formats; empty for null.
  QString Text() const;
  void SetText(const QString &s);

  // Formatting and conversion of any value of this field's kind, without
  // touching the current row (used by grids and filters).
  QString TextOf(const QVariant &v) const;
  // Converts v to this kind's stored type; throws EDatabaseError when it does
  // not convert.
  QVariant Coerce(const QVariant &v) const;

  TFieldPacketInfo PacketInfo;

 private:
  void CheckWritable() const;

  TDataSet *FDataSet;
  int FIndex;
  QString FFieldName;
  TFieldType FDataType;
  int FSize;
  bool FReadOnly = false;
  bool FRequired = false;
};

}  // namespace vtl
