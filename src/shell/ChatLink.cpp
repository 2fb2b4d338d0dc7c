#include "shell/ChatLink.h"

#include "remote/ChatClient.h"

namespace vtl {

bool ChatConnToSvr(const QString &Iip, int Iport, const QString &Iaccount, const QString &Ipassword) {
  if (!remote::GFileClient) remote::GFileClient = std::make_unique<remote::TfileClient>();
  return remote::GFileClient->ConnToSvr(Iip, Iport, Iaccount, Ipassword);
}

void FreeChatClient() { remote::GFileClient.reset(); }

}  // namespace vtl
