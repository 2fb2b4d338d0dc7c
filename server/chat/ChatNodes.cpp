/*
 * Parses the text events of the nodes into a TNodeEvent, which is written only when the whole
 * payload is valid.
 */
#include "chat/ChatNodes.h"

#include "chat/ChatRecords.h"

namespace vtl::server::chat {

bool ParseNodeEvent(const QByteArray &Ipayload, TNodeEvent &Ievent) {
  const qsizetype first = Ipayload.indexOf(' ');
  if (first < 0) return false;
  const qsizetype second = Ipayload.indexOf(' ', first + 1);
  if (second < 0) return false;
  const QByteArray kind = Ipayload.left(first);
  // Everything after the second space, so a node name may contain spaces: "on 7 a b" leaves "a b"
  // here.
  const QByteArray rest = Ipayload.mid(second + 1);
  TNodeEvent e;
  e.Member = ParseMemberId(Ipayload.mid(first + 1, second - first - 1));
  if (e.Member == 0 || rest.isEmpty()) return false;
  if (kind == "on" || kind == "off") {
    e.Kind = kind == "on" ? TNodeEvent::Online : TNodeEvent::Offline;
    e.Node = QString::fromUtf8(rest);
  } else if (kind == "deliver") {
    e.Kind = TNodeEvent::Kept;
    bool ok = false;
    e.MsgId = rest.toLongLong(&ok);
    if (!ok || e.MsgId <= 0) return false;
  } else {
    return false;
  }
  Ievent = std::move(e);
  return true;
}

}  // namespace vtl::server::chat
