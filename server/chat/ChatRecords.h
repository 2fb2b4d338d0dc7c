#pragma once
// The bytes the chat server writes: the log-in answer and the records it
// pushes (big-endian integers, length-prefixed ANSI texts, no head).
#include <QByteArray>
#include <cstdint>

#include "protocol/Commands.h"

namespace vtl::server::chat {

using vtl::cmd::kLoginAccepted;
using vtl::cmd::kLoginBadCredentials;
using vtl::cmd::kLoginUnknownMember;

// The sender id of the server's own orders.
inline constexpr int64_t kServerSenderId = 999999;

// Push 1: the ids, comma-separated.
QByteArray OnlineListRecord(const QByteArray &Iids);
// Push 2: one message text "sender|recipient|content|time".
QByteArray MessageRecord(const QByteArray &Itext);
// Push 4: presence kind (1 online, 2 offline) of one member.
QByteArray PresenceRecord(int32_t Ikind, int64_t Imember);
// Push 100: members online.
QByteArray OnlineCountRecord(int32_t Icount);
// Pushes 3, 5, 6: the head word alone.
QByteArray HeadOnlyRecord(int32_t Ihead);

// The message text the recipient reads: field 2 holds the recipient's id.
QByteArray MessageText(int64_t Isender, int64_t Irecipient, const QByteArray &Icontent, const QByteArray &Itime);

// "yyyy-mm-dd hh:nn:ss" of the server's clock.
QByteArray NowText();

// A member id as the protocol writes it: decimal digits, no sign, no leading
// zero, at most 18 digits.  0 when Itext is not such a number.
int64_t ParseMemberId(const QByteArray &Itext);

}  // namespace vtl::server::chat
