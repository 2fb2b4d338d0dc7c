#pragma once
// Reader and writer of the binary data packet of the platform's client
// dataset component (signature 96 19 E0 BD).
#include <QByteArray>
#include <memory>
#include <optional>
#include <vector>

#include "platform/data/DataSet.h"
#include "platform/data/PacketInfo.h"
#include "protocol/PacketKinds.h"

namespace vtl {

// Everything a packet holds, decoded.
struct TPacketContent {
  struct Column {
    QString Name;
    TFieldType Kind = ftUnknown;
    int Size = 0;
    TFieldPacketInfo Info;
  };
  std::vector<Column> Columns;
  TPacketProps Props;
  std::vector<TRecord> Records;
};

// The packet's kind of a field kind (none for ftUnknown), and back.
std::optional<EPacketKind> PacketKindOf(TFieldType kind);
TFieldType FieldTypeOf(EPacketKind kind);

// Throws EPacketError on anything it cannot read completely.
TPacketContent DecodeDataPacket(const QByteArray &packet);

// Encodes the set's fields and every stored row with the given packet
// properties (LCID of the ANSI code page is added when props lack it).
QByteArray EncodeDataPacket(const TDataSet &ds, const TPacketProps &props);

}  // namespace vtl
