#pragma once
// Shared pieces of the data client tests: a QCoreApplication for the
// client's timer, a program folder of its own, an in-process VTLServer on
// free loopback ports with a fresh database, and a wait that keeps the event
// loop running.

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThread>
#include <chrono>
#include <functional>
#include <memory>

#include "ServerApp.h"
#include "platform/core/AppSettings.h"
#include "remote/DataClient.h"
#include "support/MemberLogIn.h"
#include "support/TestServer.h"
#include "support/Wait.h"

namespace vtl::remote::test {

// The application object and a private program folder, made once.
inline void EnsureApp() {
  static int argc = 1;
  static char name[] = "test_rmoclient";
  static char *argv[] = {name, nullptr};
  static QTemporaryDir appDir;
  if (!QCoreApplication::instance()) {
    qputenv("VTL_APP_DIR", appDir.path().toUtf8());
    new QCoreApplication(argc, argv);
  }
}

// First base of a fixture whose members need the application object.
struct TWithApp {
  TWithApp() { EnsureApp(); }
};

inline QString AppDirPath() { return qEnvironmentVariable("VTL_APP_DIR"); }

using vtl::test::WaitFor;

// The folder of a test server, made before the server that uses it.
struct TServerDir {
  QTemporaryDir Dir;
};

// An in-process data server with a database of its own, without chat, with
// the server's one-second result cache as users have it.
class TTestServer : private TServerDir, public vtl::test::TTestServer {
 public:
  TTestServer()
      : vtl::test::TTestServer(Dir.path(), {.Seed = vtl::server::ESeed::Empty, .Chat = false, .CacheMillis = 1000}) {}
  uint16_t Port(int Ii = 0) const { return uint16_t(DataBasePort(Ii)); }
};

inline QString ServiceAccount() { return GSettings().ServiceAccount; }
inline QString ServicePassword() { return GSettings().ServicePassword; }

// A client logged in with the service account, then as the administrator.
inline std::unique_ptr<TDataClient> LoggedInClient(uint16_t Iport) {
  auto c = std::make_unique<TDataClient>();
  if (!c->ConnToSvr(QStringLiteral("127.0.0.1"), Iport, ServiceAccount(), ServicePassword())) return nullptr;
  if (vtl::test::LogInMember(*c) == 0) return nullptr;
  return c;
}

}  // namespace vtl::remote::test
