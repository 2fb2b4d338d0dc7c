// Packet and file forms of TClientDataSet.
#include <QFile>

#include "platform/data/ClientDataSet.h"
#include "platform/data/DataPacket.h"

namespace vtl {

void TClientDataSet::LoadFromPacket(const QByteArray &packet) {
  if (packet.isEmpty()) return;
  TPacketContent content = DecodeDataPacket(packet);  // throws before anything changes
  std::vector<std::unique_ptr<TField>> fields;
  fields.reserve(content.Columns.size());
  for (size_t i = 0; i < content.Columns.size(); ++i) {
    TPacketContent::Column &c = content.Columns[i];
    // The field belongs to this set and takes its position from the packet's column order.
    auto f = std::make_unique<TField>(this, int(i), c.Name, c.Kind, c.Size);
    f->SetReadOnly(c.Info.Attributes & fattReadOnly);
    f->SetRequired(c.Info.Attributes & fattRequired);
    f->Visible = !(c.Info.Attributes & fattHidden);
    // Moved last, because the attribute tests above still read c.Info.
    f->PacketInfo = std::move(c.Info);
    fields.push_back(std::move(f));
  }
  // The old content is given up only now, when the packet has decoded and the new fields are
  // complete.
  Close();
  AdoptContent(std::move(fields), std::move(content.Records));
  PacketProps = std::move(content.Props);
  Open();
}

QByteArray TClientDataSet::SavePacket() const { return EncodeDataPacket(*this, PacketProps); }

void TClientDataSet::LoadFromFile(const QString &path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly))
    throw EDatabaseError(QStringLiteral("Cannot open file %1: %2").arg(path, f.errorString()));
  // An empty file changes nothing and raises no error, as LoadFromPacket returns at once on empty
  // input.
  LoadFromPacket(f.readAll());
}

void TClientDataSet::SaveToFile(const QString &path) const {
  // Encoded before the file is opened, so a set that cannot be encoded does not truncate an
  // existing file.
  const QByteArray bytes = SavePacket();
  QFile f(path);
  // QFile buffers its writes, so a full disk may show up only at flush.
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size() || !f.flush())
    throw EDatabaseError(QStringLiteral("Cannot write file %1: %2").arg(path, f.errorString()));
}

}  // namespace vtl
