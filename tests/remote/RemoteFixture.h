#pragma once
// Shared pieces of the data client tests: a QCoreApplication for the
// client's timer, a program folder of its own, an in-process VTLServer on
// free loopback ports with a fresh database, and a wait that keeps the event
// loop running.

#include "ServerApp.h"
#include "platform/core/AppSettings.h"
#include "remote/RmoClient.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <random>

namespace vtl::remote::test {

// The application object and a private program folder, made once.
inline void EnsureApp() {
    static int argc = 1;
    static char name[] = "test_rmoclient";
    static char* argv[] = {name, nullptr};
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

// Runs the event loop until Ipred holds or Ims pass; returns Ipred().
inline bool WaitFor(const std::function<bool()>& Ipred, int Ims = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(Ims);
    while (!Ipred()) {
        if (std::chrono::steady_clock::now() >= end) return Ipred();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
    return true;
}

// A base port whose five ports are free on 127.0.0.1 just now.
inline int FreeBasePort() {
    std::mt19937 rng(std::random_device{}());
    std::uniform_int_distribution<int> pick(20000, 60000);
    for (int attempt = 0; attempt < 50; ++attempt) {
        const int base = pick(rng);
        bool free = true;
        for (int i = 0; i < 5 && free; ++i) {
            const int s = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in sa{};
            sa.sin_family = AF_INET;
            sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            sa.sin_port = htons(uint16_t(base + i));
            free = ::bind(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
            ::close(s);
        }
        if (free) return base;
    }
    return 0;
}

// An in-process data server with a database of its own.
class TTestServer {
public:
    explicit TTestServer(vtl::server::ESeed Iseed = vtl::server::ESeed::Empty, int IbasePort = 0) {
        Start(Iseed, IbasePort);
    }

    void Start(vtl::server::ESeed Iseed, int IbasePort) {
        vtl::server::TAppOptions o;
        o.DbPath = FDir.path() + QStringLiteral("/server.db");
        o.DataBasePort = IbasePort;
        o.Seed = Iseed;
        o.Workers = 2;
        FApp = std::make_unique<vtl::server::TServerApp>(o, [](const QString&) {});
        FApp->Start();
        FApp->Server().RunInBackground();
    }
    void Stop() { FApp.reset(); }
    bool Running() const { return FApp != nullptr; }
    uint16_t Port(int Ii = 0) const { return FApp->Server().DataPorts().at(size_t(Ii)); }

private:
    QTemporaryDir FDir;
    std::unique_ptr<vtl::server::TServerApp> FApp;
};

inline QString ServiceAccount() { return GSettings().ServiceAccount; }
inline QString ServicePassword() { return GSettings().ServicePassword; }

// A client logged in with the service account.
inline std::unique_ptr<TRmoClient> LoggedInClient(uint16_t Iport) {
    auto c = std::make_unique<TRmoClient>();
    if (!c->ConnToSvr(QStringLiteral("127.0.0.1"), Iport, ServiceAccount(), ServicePassword())) return nullptr;
    return c;
}

} // namespace vtl::remote::test
