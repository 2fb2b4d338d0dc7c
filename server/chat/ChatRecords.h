#pragma once
// The bytes the chat server writes: the log-in answer and the records it
// pushes, as the protocol layer writes them, and the server's clock text.
#include <QByteArray>
#include <cstdint>

#include "protocol/ChatRecords.h"
#include "protocol/Commands.h"

namespace vtl::server::chat {

using vtl::cmd::kLoginAccepted;
using vtl::cmd::kLoginBadCredentials;
using vtl::cmd::kLoginUnknownMember;

using vtl::chatwire::HeadOnlyRecord;
using vtl::chatwire::kServerSenderId;
using vtl::chatwire::MessageRecord;
using vtl::chatwire::MessageText;
using vtl::chatwire::OnlineCountRecord;
using vtl::chatwire::OnlineListRecord;
using vtl::chatwire::ParseMemberId;
using vtl::chatwire::PresenceRecord;

// "yyyy-mm-dd hh:nn:ss" of the server's clock.
QByteArray NowText();

}  // namespace vtl::server::chat
