#pragma once
// VTLServer in the test's own process: the data server on five consecutive
// loopback ports and the chat server on one more, all chosen by the system
// while they are bound (no probing, so two test programs never race for a
// port), over a database file in a folder of the test's.
#include <QString>
#include <memory>

#include "ServerApp.h"

namespace vtl::test {

struct TTestServerOptions {
  server::ESeed Seed = server::ESeed::Demo;
  bool Chat = true;  // the chat server beside the data server
  int Workers = 2;
  int CacheMillis = 0;              // a test reads what it wrote
  server::TRepeatOptions Repeat{};  // the repeat-publishing schedule's clock and look interval
};

class TTestServer {
 public:
  // Creates or opens Idir/server.db and serves it; throws on failure.
  TTestServer(const QString &Idir, TTestServerOptions Ioptions = {});
  ~TTestServer();

  // The data port at Ioffset (0 = the base port) of the five.
  int DataBasePort(int Ioffset = 0) const;
  int ChatPort() const;  // 0 without the chat server
  server::TServerApp &App() { return *FApp; }
  server::TServerDb &Db() { return FApp->Db(); }
  // Stops serving: open connections drop, the ports are freed.
  void Stop();
  // A stopped server serves the same database again on the same ports
  // (the chat port included).
  void Restart();

 private:
  void Start(int IbasePort);

  QString FDir;
  TTestServerOptions FOptions;
  int FBasePort = 0;
  int FChatPort = 0;  // kept by a restart, as the data ports are
  std::unique_ptr<server::TServerApp> FApp;
};

}  // namespace vtl::test
