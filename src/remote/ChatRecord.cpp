#include "remote/ChatRecord.h"

#include "platform/core/AnsiCodec.h"
#include "protocol/Commands.h"
#include "protocol/WireInt.h"

namespace vtl::remote {

namespace {

bool IsSeparator(QChar c) { return c == u'|' || c == u'\r' || c == u'\n'; }

EChatRecordKind KindOf(int32_t Ihead) {
  namespace p = vtl::cmd::push;
  switch (Ihead) {
    case p::OnlineList:
      return EChatRecordKind::OnlineList;
    case p::Message:
      return EChatRecordKind::Message;
    case p::Presence:
      return EChatRecordKind::Presence;
    case p::OnlineCount:
      return EChatRecordKind::OnlineCount;
    case 3:
    case 5:
    case 6:
      return EChatRecordKind::FileAnswer;
    default:
      return EChatRecordKind::Unknown;
  }
}

bool HasTextBody(EChatRecordKind Ikind) {
  return Ikind == EChatRecordKind::OnlineList || Ikind == EChatRecordKind::Message ||
         Ikind == EChatRecordKind::Presence || Ikind == EChatRecordKind::FileAnswer;
}

// The length of a file piece record before its bytes.
constexpr qsizetype kPieceRecord = 32;

void SetText(TChatRecord &Irecord, const QByteArray &Ibytes) {
  if (Irecord.Kind == EChatRecordKind::FileAnswer && Irecord.Head == 6) {
    Irecord.Data = Ibytes;
    return;
  }
  Irecord.Text = vtl::FromAnsi(Ibytes);
  if (Irecord.Kind == EChatRecordKind::Message) Irecord.Message = SplitChatMessage(Irecord.Text);
}

// A cursor over bytes that refuses to read past their end.
struct TByteReader {
  const char *Data;
  qsizetype Size;
  qsizetype Pos = 0;
  bool Int(int32_t &Ivalue) {
    if (Size - Pos < 4) return false;
    Ivalue = wire::GetInt32(Data + Pos);
    Pos += 4;
    return true;
  }
};

}  // namespace

QStringList SplitChatFields(const QString &Itext) {
  QStringList out;
  const qsizetype n = Itext.size();
  qsizetype i = 0;
  while (i < n) {
    while (i < n && Itext[i] == u' ') ++i;
    const qsizetype start = i;
    QChar quote;
    for (; i < n; ++i) {
      const QChar c = Itext[i];
      if (!quote.isNull()) {
        if (c == quote) quote = QChar();
      } else if (c == u'\'' || c == u'"') {
        quote = c;
      } else if (IsSeparator(c)) {
        break;
      }
    }
    if (i > start) out << Itext.mid(start, i - start);
    ++i;
  }
  return out;
}

TChatMessage SplitChatMessage(const QString &Itext) {
  const QStringList f = SplitChatFields(Itext);
  TChatMessage m;
  m.FieldCount = int(f.size());
  m.SenderId = f.value(0);
  m.Field2 = f.value(1);
  m.Content = f.value(2);
  m.DateTime = f.value(3);
  return m;
}

bool IsForcedLogout(const TChatMessage &Imessage) {
  return Imessage.SenderId == u"999999" && Imessage.Content == u"logout";
}

qsizetype ParseChatRecord(const char *Ibytes, qsizetype Isize, TChatRecord &Irecord) {
  if (Isize <= 4) return 0;
  TByteReader r{Ibytes, Isize};
  TChatRecord rec;
  r.Int(rec.Head);
  rec.Kind = KindOf(rec.Head);
  if (rec.Kind == EChatRecordKind::OnlineCount && !r.Int(rec.Count)) return 0;
  if (rec.Kind == EChatRecordKind::Presence && !r.Int(rec.State)) return 0;
  if (rec.Kind == EChatRecordKind::FileAnswer && rec.Head == 5 && !r.Int(rec.FileId)) return 0;
  if (rec.Kind == EChatRecordKind::FileAnswer && rec.Head == 6) {
    if (r.Size - r.Pos < kPieceRecord) return 0;
    rec.Piece = QByteArray(Ibytes + r.Pos, kPieceRecord);
    r.Pos += kPieceRecord;
  }
  if (HasTextBody(rec.Kind)) {
    int32_t n = 0;
    if (!r.Int(n)) return 0;
    if (n < 0 || n > kMaxChatText) {
      rec.Kind = EChatRecordKind::Malformed;
      Irecord = rec;
      return r.Pos;
    }
    if (r.Size - r.Pos < n) return 0;
    SetText(rec, QByteArray(Ibytes + r.Pos, n));
    r.Pos += n;
  }
  Irecord = rec;
  return r.Pos;
}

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
  rec.Kind = KindOf(rec.Head);
  if (rec.Kind == EChatRecordKind::OnlineCount) rec.Count = readInt();
  if (rec.Kind == EChatRecordKind::Presence) rec.State = readInt();
  if (rec.Kind == EChatRecordKind::FileAnswer && rec.Head == 5) rec.FileId = readInt();
  if (ok && rec.Kind == EChatRecordKind::FileAnswer && rec.Head == 6) {
    rec.Piece = IClient.ReadBytes(kPieceRecord);
    if (rec.Piece.size() != kPieceRecord) return std::nullopt;
  }
  if (ok && HasTextBody(rec.Kind)) {
    const int32_t n = readInt();
    if (!ok) return std::nullopt;
    if (n < 0 || n > kMaxChatText) {
      rec.Kind = EChatRecordKind::Malformed;
      IClient.CloseConn();
      IClient.TransportLost();
      return rec;
    }
    const QByteArray bytes = IClient.ReadBytes(n);
    if (bytes.size() != n) return std::nullopt;
    SetText(rec, bytes);
  }
  if (!ok) return std::nullopt;
  return rec;
}

}  // namespace vtl::remote
