#pragma once
// The log-in's step towards the chat server: the messaging client created
// on first use and logged in under the member's id.
#include <QString>

namespace vtl {

// True when the chat server accepted the log-in.
bool ChatConnToSvr(const QString &Iip, int Iport, const QString &Iaccount, const QString &Ipassword);
// Frees the messaging client (at exit; tests start afresh).
void FreeChatClient();

}  // namespace vtl
