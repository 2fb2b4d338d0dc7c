/*
 * Takes one pushed record off a chat connection: the head integer decides the kind, and the kind
 * decides which integers or raw bytes follow before an optional length-prefixed text. A transport
 * failure midway yields nothing, while an impossible text length yields a Malformed record.
 */
#include "remote/ChatRecord.h"

namespace vtl::remote {

using vtl::chatwire::ChatRecordKind;
using vtl::chatwire::HasTextBody;
using vtl::chatwire::kPieceRecord;
using vtl::chatwire::SetChatBody;

std::optional<TChatRecord> ReadChatRecord(vtl::transport::chat::TAsioClient &IClient) {
  if (IClient.ReceiveLength() <= 4) return std::nullopt;
  // -1 is also the answer of a read that failed: the transport flag tells.
  bool ok = true;
  auto readInt = [&] {
    const int32_t v = IClient.Readinteger(true);
    if (v == -1 && !IClient.IsConning()) ok = false;
    return v;
  };
  TChatRecord rec;
  rec.Head = readInt();
  rec.Kind = ChatRecordKind(rec.Head);
  if (rec.Kind == EChatRecordKind::OnlineCount) rec.Count = readInt();
  if (rec.Kind == EChatRecordKind::Presence) rec.State = readInt();
  if (rec.Kind == EChatRecordKind::FileAnswer && rec.Head == 5) rec.FileId = readInt();
  // Raw bytes are read only after the integers arrived, since a failed read leaves -1 in Head.
  if (ok && rec.Kind == EChatRecordKind::FileAnswer && rec.Head == 6) {
    rec.Piece = IClient.ReadBytes(kPieceRecord);
    if (rec.Piece.size() != kPieceRecord) return std::nullopt;
  }
  if (ok && HasTextBody(rec.Kind)) {
    const int32_t n = readInt();
    if (!ok) return std::nullopt;
    // Past a wrong length the next record's start cannot be found, so the stream is given up; 0 is
    // accepted.
    if (n < 0 || n > kMaxChatText) {
      rec.Kind = EChatRecordKind::Malformed;
      IClient.CloseConn();
      IClient.TransportLost();
      return rec;
    }
    const QByteArray bytes = IClient.ReadBytes(n);
    if (bytes.size() != n) return std::nullopt;
    SetChatBody(rec, bytes);
  }
  if (!ok) return std::nullopt;
  return rec;
}

}  // namespace vtl::remote
