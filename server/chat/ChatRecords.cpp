#include "chat/ChatRecords.h"

#include <QDateTime>

#include "protocol/Commands.h"
#include "protocol/WireInt.h"

namespace vtl::server::chat {

namespace {
QByteArray TextRecord(int32_t Ihead, const QByteArray &Itext) {
  QByteArray out;
  out.reserve(8 + Itext.size());
  wire::AppendInt32(out, Ihead);
  wire::AppendInt32(out, int32_t(Itext.size()));
  out.append(Itext);
  return out;
}
}  // namespace

QByteArray OnlineListRecord(const QByteArray &Iids) { return TextRecord(vtl::cmd::push::OnlineList, Iids); }

QByteArray MessageRecord(const QByteArray &Itext) { return TextRecord(vtl::cmd::push::Message, Itext); }

QByteArray PresenceRecord(int32_t Ikind, int64_t Imember) {
  QByteArray out;
  wire::AppendInt32(out, vtl::cmd::push::Presence);
  wire::AppendInt32(out, Ikind);
  const QByteArray id = QByteArray::number(Imember);
  wire::AppendInt32(out, int32_t(id.size()));
  out.append(id);
  return out;
}

QByteArray OnlineCountRecord(int32_t Icount) {
  QByteArray out;
  wire::AppendInt32(out, vtl::cmd::push::OnlineCount);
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

QByteArray NowText() { return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toLatin1(); }

int64_t ParseMemberId(const QByteArray &Itext) {
  if (Itext.isEmpty() || Itext.size() > 18 || Itext[0] == '0') return 0;
  int64_t v = 0;
  for (char c : Itext) {
    if (c < '0' || c > '9') return 0;
    v = v * 10 + (c - '0');
  }
  return v;
}

}  // namespace vtl::server::chat
