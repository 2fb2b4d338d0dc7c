/*
 * Runs the server application in the test process over server.db in the given folder. The
 * constructor and Restart both go through Start, which records the ports obtained: the first start
 * passes 0, a restart passes the recorded numbers.
 */
#include "support/TestServer.h"

#include "chat/ChatServer.h"
#include "support/MemberLogIn.h"

namespace vtl::test {

TTestServer::TTestServer(const QString &Idir, TTestServerOptions Ioptions) : FDir(Idir), FOptions(Ioptions) {
  Start(0);
}

void TTestServer::Start(int IbasePort) {
  server::TAppOptions o;
  o.DbPath = FDir + QStringLiteral("/server.db");
  o.DataBasePort = IbasePort;
  o.ChatPort = FChatPort;
  o.Seed = FOptions.Seed;
  o.Workers = FOptions.Workers;
  o.CacheMillis = FOptions.CacheMillis;
  o.Repeat = FOptions.Repeat;
  FApp = std::make_unique<server::TServerApp>(o, [](const QString &) {});
  if (FOptions.Chat) FApp->AddListenerFactory(server::chat::MakeChatListener);
  FApp->Start();
  // Clients speak for a member: a database without members gets an administrator.
  if (FOptions.Seed == server::ESeed::Empty) AddAdministrator(*FApp);
  FApp->Server().RunInBackground();
  FBasePort = FApp->Server().DataPorts().front();
  FChatPort = ChatPort();
}

TTestServer::~TTestServer() = default;

int TTestServer::DataBasePort(int Ioffset) const { return FApp->Server().DataPorts().at(size_t(Ioffset)); }

int TTestServer::ChatPort() const {
  // The chat factory is the only one Start adds, hence index 0.
  const server::TListener *chat = FOptions.Chat ? FApp->Server().Listener(0) : nullptr;
  return chat ? chat->Port() : 0;
}

void TTestServer::Stop() { FApp->Server().Stop(); }

void TTestServer::Restart() {
  // Start's assignment alone would destroy the old application only after constructing the new
  // one, with both existing at once.
  FApp.reset();
  Start(FBasePort);
}

}  // namespace vtl::test
