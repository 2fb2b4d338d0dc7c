/*
 * Creates the chat client at the first log-in, reuses it for later ones and starts afresh after
 * FreeChatClient.
 */
#include "shell/ChatLink.h"

#include "remote/ChatClient.h"

namespace vtl {

bool ChatConnToSvr(const QString &Iip, int Iport, const QString &Iaccount, const QString &Ipassword) {
  if (!remote::GChatClient) remote::GChatClient = std::make_unique<remote::TChatClient>();
  return remote::GChatClient->ConnToSvr(Iip, Iport, Iaccount, Ipassword);
}

void FreeChatClient() { remote::GChatClient.reset(); }

}  // namespace vtl
