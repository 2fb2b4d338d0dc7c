#include "net/PacketEncoder.h"

#include <stdexcept>

#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"
#include "protocol/PackStream.h"

namespace vtl::server {
namespace {

TFieldType FieldKind(EColumnKind Ikind) {
  switch (Ikind) {
    case EColumnKind::String:
      return ftString;
    case EColumnKind::Memo:
      return ftMemo;
    case EColumnKind::SmallInt:
      return ftSmallint;
    case EColumnKind::Integer:
      return ftInteger;
    case EColumnKind::LargeInt:
      return ftLargeint;
    case EColumnKind::Boolean:
      return ftBoolean;
    case EColumnKind::Float:
      return ftFloat;
    case EColumnKind::DateTime:
      return ftDateTime;
    case EColumnKind::Blob:
      return ftBlob;
  }
  return ftString;
}

}  // namespace

QByteArray EncodeResultSet(const TResultSet &Iset) {
  TClientDataSet ds;
  for (const TResultColumn &c : Iset.Columns) {
    TField *f = ds.AddField(c.Name, FieldKind(c.Kind), c.Kind == EColumnKind::String ? c.Size : 0);
    f->SetReadOnly(c.ReadOnly);
  }
  ds.CreateDataSet();
  ds.ReserveRows(Iset.Rows.size());
  const int n = ds.FieldCount();
  for (const auto &row : Iset.Rows) {
    std::vector<QVariant> values(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
      try {
        values[size_t(i)] = ds.Fields(i)->Coerce(row[size_t(i)]);
      } catch (...) {
        values[size_t(i)] = QVariant();  // a stored value of the wrong kind reads as null
      }
    }
    ds.AppendRow(std::move(values));
  }
  return ds.SavePacket();
}

}  // namespace vtl::server

namespace vtl::server {

void PackBlock(QByteArray &Iblock, int Ilevel) { PackStream(Iblock, Ilevel); }

}  // namespace vtl::server
