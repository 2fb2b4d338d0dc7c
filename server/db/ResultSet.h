#pragma once
// A result set as the server hands it to the packet encoder: typed columns
// and rows of values.  Strings are QString (converted to the ANSI code page by
// the encoder), blobs QByteArray, date-times QDateTime (wall-clock values in
// Qt::UTC, as the data layer keeps them), booleans bool.
#include <QString>
#include <QVariant>
#include <vector>

#include "protocol/PacketKinds.h"

namespace vtl::server {

enum class EColumnKind { String, Memo, SmallInt, Integer, LargeInt, Boolean, Float, DateTime, Blob };

// The data packet's kind a column of Ikind is written as.
constexpr EPacketKind PacketKindOfColumn(EColumnKind Ikind) {
  switch (Ikind) {
    case EColumnKind::String:
      return EPacketKind::String;
    case EColumnKind::Memo:
      return EPacketKind::Memo;
    case EColumnKind::SmallInt:
      return EPacketKind::SmallInt;
    case EColumnKind::Integer:
      return EPacketKind::Integer;
    case EColumnKind::LargeInt:
      return EPacketKind::LargeInt;
    case EColumnKind::Boolean:
      return EPacketKind::Boolean;
    case EColumnKind::Float:
      return EPacketKind::Float;
    case EColumnKind::DateTime:
      return EPacketKind::DateTime;
    case EColumnKind::Blob:
      return EPacketKind::Blob;
  }
  return EPacketKind::String;
}

struct TResultColumn {
  QString Name;
  EColumnKind Kind = EColumnKind::String;
  int Size = 0;           // string columns: bytes in the ANSI code page
  bool ReadOnly = false;  // the identity key of its table
};

// The kind of a column without a declared type, from its values: that of
// its first value (integers 4 bytes unless one of them does not fit).
EColumnKind KindFromValues(const std::vector<std::vector<QVariant>> &Irows, size_t Icol);

struct TResultSet {
  std::vector<TResultColumn> Columns;
  std::vector<std::vector<QVariant>> Rows;

  int ColumnIndex(const QString &Iname) const;
};

}  // namespace vtl::server
