#pragma once
// A dataset whose rows live only in memory: filled from a binary data packet,
// by copying another dataset, or row by row in code; saved as a data packet.
#include <QByteArray>

#include "platform/data/DataSet.h"
#include "platform/data/PacketInfo.h"

namespace vtl {

class TClientDataSet : public TDataSet {
 public:
  TClientDataSet() = default;

  // Replaces fields and rows with the packet's and opens on the first row.
  // An empty packet leaves the set as it was.  Throws EPacketError on a bad
  // packet, leaving the set unchanged.
  void LoadFromPacket(const QByteArray &packet);
  // The binary data packet of every stored row.
  QByteArray SavePacket() const;
  void LoadFromFile(const QString &path);
  void SaveToFile(const QString &path) const;

  // Copies fields and all rows of another set ("the whole content") and
  // opens on the first row.
  void SetData(const TDataSet &source);
  // Appends the rows of another set, matching fields by name.
  void AppendData(const TDataSet &source);
  // Opens an empty set with the fields added so far.
  void CreateDataSet();
  // Drops every row (stays open).
  void EmptyDataSet();

  // Packet-level properties (sort order, key, locale, ...) as last loaded.
  TPacketProps PacketProps;

 protected:
  void DoOpen() override;
  void MergeChangeLog() override;
};

}  // namespace vtl
