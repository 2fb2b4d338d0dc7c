#pragma once
// The records the chat server pushes, read one at a time from a chat
// client's receive buffer as the friends window reads them.  Their shape,
// and ParseChatRecord for bytes at hand, are the protocol layer's.
#include <optional>

#include "protocol/ChatRecords.h"
#include "transport/Transport.h"

namespace vtl::remote {

using vtl::chatwire::EChatRecordKind;
using vtl::chatwire::IsForcedLogout;
using vtl::chatwire::kMaxChatText;
using vtl::chatwire::ParseChatRecord;
using vtl::chatwire::SplitChatFields;
using vtl::chatwire::SplitChatMessage;
using vtl::chatwire::TChatMessage;
using vtl::chatwire::TChatRecord;

// One record from the client's receive buffer when more than 4 unread bytes
// are buffered; the body reads wait for their bytes.  A Malformed record
// closes the connection.  Nothing when too few bytes wait or the transport
// dropped in the middle.
std::optional<TChatRecord> ReadChatRecord(vtl::transport::chat::TAsioClient &IClient);

}  // namespace vtl::remote
