/*
 * Fills, copies and empties a dataset held in memory. The bulk operations first build new fields
 * or rows in local vectors and touch the set's own content only when those are complete. Replacing
 * content follows a fixed order: Close, AdoptContent, then Open. PacketProps travels beside the
 * rows and is written back when the set is saved.
 */
#include "platform/data/ClientDataSet.h"

#include <QHash>

namespace vtl {

void TClientDataSet::DoOpen() {
  // Having fields is the only condition; a set without rows opens.
  if (FieldCount() == 0) throw EDatabaseError(QStringLiteral("%1: Missing data provider or data packet").arg(Name));
}

void TClientDataSet::MergeChangeLog() {
  // SavePacket writes PacketProps back, so a property left here would still appear in packets
  // saved after the merge.
  std::erase_if(PacketProps, [](const TPacketProp &p) { return p.Name == "CHANGE_LOG"; });
  TDataSet::MergeChangeLog();
}

// Clears the rows but leaves the field list alone.
void TClientDataSet::CreateDataSet() {
  Close();
  Records().clear();
  Open();
}

void TClientDataSet::EmptyDataSet() {
  CheckActive();
  Cancel();
  Records().clear();
  Resync();
}

void TClientDataSet::SetData(const TDataSet &source) {
  if (&source == this) return;
  std::vector<std::unique_ptr<TField>> fields;
  for (int i = 0; i < source.FieldCount(); ++i) {
    const TField *s = source.Fields(i);
    // Fields are made anew with this set as their owner rather than shared with the source.
    auto f = std::make_unique<TField>(this, i, s->FieldName(), s->DataType(), s->Size());
    f->SetReadOnly(s->ReadOnly());
    f->SetRequired(s->Required());
    f->Visible = s->Visible;
    f->DisplayLabel = s->DisplayLabel;
    // Keeping the packet description lets a later save reuse the original column layout.
    f->PacketInfo = s->PacketInfo;
    fields.push_back(std::move(f));
  }
  // Copies the rows, so the source keeps its own.
  std::vector<TRecord> records = source.AllRecords();
  // Null when the source is another kind of dataset, which then leaves PacketProps empty.
  const auto *cds = dynamic_cast<const TClientDataSet *>(&source);
  TPacketProps props = cds ? cds->PacketProps : TPacketProps();
  Close();
  AdoptContent(std::move(fields), std::move(records));
  PacketProps = std::move(props);
  Open();
}

void TClientDataSet::AppendData(const TDataSet &source) {
  if (FieldCount() == 0) return SetData(source);
  CheckBrowseMode();
  // Map this set's columns to the source's by name; convert everything first
  // so that a value that does not fit leaves the set unchanged.
  std::vector<int> map(size_t(FieldCount()), -1);
  // A column the source lacks maps to a negative index, and its values stay null in the appended
  // rows.
  for (int i = 0; i < FieldCount(); ++i) map[size_t(i)] = source.FieldIndex(Fields(i)->FieldName());
  std::vector<TRecord> rows;
  rows.reserve(source.AllRecords().size());
  for (const TRecord &src : source.AllRecords()) {
    if (src.Status & 0x03) continue;  // superseded versions are not data
    TRecord r{std::vector<QVariant>(size_t(FieldCount())), 0, 0};
    for (int i = 0; i < FieldCount(); ++i) {
      const int s = map[size_t(i)];
      if (s >= 0) r.Values[size_t(i)] = Fields(i)->Coerce(src.Values[size_t(s)]);
    }
    rows.push_back(std::move(r));
  }
  // Taken before the insert, since the new rows would otherwise be counted.
  const int before = RecordCount();
  std::vector<TRecord> &mine = Records();
  mine.insert(mine.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
  if (Active())
    Resync(before);
  else
    Open();
}

}  // namespace vtl
