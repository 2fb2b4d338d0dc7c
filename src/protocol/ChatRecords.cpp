/*
 * Builds chat records as byte arrays and takes them apart again. The writers put the head word
 * first and the body after it; ParseChatRecord reads the head, lets ChatRecordKind choose the
 * layout, reads that layout's fixed words and then hands a length-prefixed body to SetChatBody,
 * which splits message texts further. Nothing is kept between calls, so a caller reading a stream
 * drops the returned byte count and calls again.
 */
#include "protocol/ChatRecords.h"

#include "protocol/AnsiCodec.h"
#include "protocol/Commands.h"
#include "protocol/WireInt.h"

namespace vtl::chatwire {

namespace {

QByteArray TextRecord(int32_t Ihead, const QByteArray &Itext) {
  QByteArray out;
  out.reserve(8 + Itext.size());
  wire::AppendInt32(out, Ihead);
  wire::AppendInt32(out, int32_t(Itext.size()));
  out.append(Itext);
  return out;
}

bool IsSeparator(QChar c) { return c == u'|' || c == u'\r' || c == u'\n'; }

// A cursor over bytes that refuses to read past their end.
struct TByteReader {
  const char *Data;
  qsizetype Size;
  qsizetype Pos = 0;
  // On failure neither Pos nor Ivalue changes.
  bool Int(int32_t &Ivalue) {
    if (Size - Pos < 4) return false;
    Ivalue = wire::GetInt32(Data + Pos);
    Pos += 4;
    return true;
  }
};

}  // namespace

// ---- writing ---------------------------------------------------------------

QByteArray OnlineListRecord(const QByteArray &Iids) { return TextRecord(cmd::push::OnlineList, Iids); }

QByteArray MessageRecord(const QByteArray &Itext) { return TextRecord(cmd::push::Message, Itext); }

QByteArray PresenceRecord(int32_t Ikind, int64_t Imember) {
  QByteArray out;
  wire::AppendInt32(out, cmd::push::Presence);
  wire::AppendInt32(out, Ikind);
  // The id travels as decimal text, so member 1234 gives a length of 4 and a record of 16 bytes.
  const QByteArray id = QByteArray::number(Imember);
  wire::AppendInt32(out, int32_t(id.size()));
  out.append(id);
  return out;
}

QByteArray OnlineCountRecord(int32_t Icount) {
  QByteArray out;
  wire::AppendInt32(out, cmd::push::OnlineCount);
  wire::AppendInt32(out, Icount);
  return out;
}

QByteArray HeadOnlyRecord(int32_t Ihead) { return wire::Int32Bytes(Ihead); }

QByteArray MessageText(int64_t Isender, int64_t Irecipient, const QByteArray &Icontent, const QByteArray &Itime) {
  QByteArray out = QByteArray::number(Isender);
  out.reserve(out.size() + Icontent.size() + 48);
  out.append('|').append(QByteArray::number(Irecipient)).append('|').append(Icontent).append('|').append(Itime);
  return out;
}

int64_t ParseMemberId(const QByteArray &Itext) {
  // Eighteen digits stay below 10^18, which fits int64_t, so the loop needs no overflow check; a
  // lone "0" is refused here too.
  if (Itext.isEmpty() || Itext.size() > 18 || Itext[0] == '0') return 0;
  int64_t v = 0;
  for (char c : Itext) {
    if (c < '0' || c > '9') return 0;
    v = v * 10 + (c - '0');
  }
  return v;
}

// ---- reading ---------------------------------------------------------------

EChatRecordKind ChatRecordKind(int32_t Ihead) {
  namespace p = cmd::push;
  switch (Ihead) {
    case p::OnlineList:
      return EChatRecordKind::OnlineList;
    case p::Message:
      return EChatRecordKind::Message;
    case p::Presence:
      return EChatRecordKind::Presence;
    case p::OnlineCount:
      return EChatRecordKind::OnlineCount;
    // These answers carry the same numbers as the requests GetFileList, GetFileID and TransFile in
    // cmd::chat.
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

void SetChatBody(TChatRecord &Irecord, const QByteArray &Ibytes) {
  // File bytes stay raw, since text conversion would replace bytes that do not convert. Kind and
  // Head must be set before the call.
  if (Irecord.Kind == EChatRecordKind::FileAnswer && Irecord.Head == 6) {
    Irecord.Data = Ibytes;
    return;
  }
  Irecord.Text = FromAnsi(Ibytes);
  if (Irecord.Kind == EChatRecordKind::Message) Irecord.Message = SplitChatMessage(Irecord.Text);
}

QStringList SplitChatFields(const QString &Itext) {
  QStringList out;
  const qsizetype n = Itext.size();
  qsizetype i = 0;
  while (i < n) {
    while (i < n && Itext[i] == u' ') ++i;
    const qsizetype start = i;
    // Null means outside quotes. A quote left open hides every later separator, so "it's|x" stays
    // one field.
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
  // Dropped empty fields shift the rest: "1||hi|t" puts "t" in Content. value() gives an empty
  // string past the end of the list.
  m.SenderId = f.value(0);
  m.Field2 = f.value(1);
  m.Content = f.value(2);
  m.DateTime = f.value(3);
  return m;
}

bool IsForcedLogout(const TChatMessage &Imessage) {
  return Imessage.SenderId == QString::number(kServerSenderId) && Imessage.Content == u"logout";
}

qsizetype ParseChatRecord(const char *Ibytes, qsizetype Isize, TChatRecord &Irecord) {
  // Past this test the head read cannot fail.
  if (Isize <= 4) return 0;
  TByteReader r{Ibytes, Isize};
  // Filled apart from Irecord, so a return of 0 leaves the caller's record untouched.
  TChatRecord rec;
  r.Int(rec.Head);
  rec.Kind = ChatRecordKind(rec.Head);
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
    // Checked before the body's presence, so a bad length is reported at once instead of as an
    // incomplete record.
    if (n < 0 || n > kMaxChatText) {
      rec.Kind = EChatRecordKind::Malformed;
      Irecord = rec;
      return r.Pos;
    }
    // A message announcing 6 bytes needs 14 in all; with 13 the answer is 0 and the next call
    // starts again from the head.
    if (r.Size - r.Pos < n) return 0;
    SetChatBody(rec, QByteArray(Ibytes + r.Pos, n));
    r.Pos += n;
  }
  Irecord = rec;
  return r.Pos;
}

}  // namespace vtl::chatwire
