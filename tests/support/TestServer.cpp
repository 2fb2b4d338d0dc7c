#include "support/TestServer.h"

#include "chat/ChatServer.h"

namespace vtl::test {

TTestServer::TTestServer(const QString &Idir, TTestServerOptions Ioptions) : FChat(Ioptions.Chat) {
  server::TAppOptions o;
  o.DbPath = Idir + QStringLiteral("/server.db");
  o.DataBasePort = 0;
  o.ChatPort = 0;
  o.Seed = Ioptions.Seed;
  o.Workers = Ioptions.Workers;
  o.CacheMillis = Ioptions.CacheMillis;
  FApp = std::make_unique<server::TServerApp>(o, [](const QString &) {});
  if (FChat) FApp->AddListenerFactory(server::chat::MakeChatListener);
  FApp->Start();
  FApp->Server().RunInBackground();
}

TTestServer::~TTestServer() = default;

int TTestServer::DataBasePort() const { return FApp->Server().DataPorts().front(); }

int TTestServer::ChatPort() const {
  const server::TListener *chat = FChat ? FApp->Server().Listener(0) : nullptr;
  return chat ? chat->Port() : 0;
}

void TTestServer::Stop() { FApp->Server().Stop(); }

}  // namespace vtl::test
