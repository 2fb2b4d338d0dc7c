// VTLServer: the reference data server of the Vantrel client.
#include <QDateTime>
#include <QStringList>
#include <asio.hpp>
#include <cstdio>
#include <functional>

#include "ServerApp.h"
#include "chat/ChatServer.h"

namespace {

void LogLine(const QString &Iline) {
  const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  // The line goes out in the local 8-bit encoding and is flushed at once, so it is not left in a
  // buffer if the process dies.
  std::fprintf(stderr, "%s %s\n", qPrintable(stamp), Iline.toLocal8Bit().constData());
  std::fflush(stderr);
}

}  // namespace

int main(int argc, char **argv) {
  QStringList args;
  for (int i = 0; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
  vtl::server::TAppOptions options;
  QString error;
  if (!vtl::server::ParseOptions(args, options, error)) {
    std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
    // Exit status 0 tells a request for help from bad options, which give 2; an exception below
    // gives 1.
    return args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h")) ? 0 : 2;
  }
  try {
    vtl::server::TServerApp app(options, LogLine);
    app.AddListenerFactory(vtl::server::chat::MakeChatListener);
    app.Start();
    // SIGUSR1 logs the result cache's counters (benchmarks read them before
    // and after a run); the wait is cancelled when the server stops.
    asio::signal_set reportSignal(app.Server().Io());
#ifdef SIGUSR1
    // Where the platform lacks SIGUSR1 the set stays empty and its wait simply pends until
    // cancelled.
    reportSignal.add(SIGUSR1);
#endif
    // Held in a named std::function so that the handler can arm itself again, as one async_wait
    // reports one signal only. The handlers capture locals by reference, so these must outlive
    // Run.
    std::function<void()> awaitReport = [&] {
      reportSignal.async_wait([&](const asio::error_code &ec, int) {
        if (ec) return;
        LogLine(QStringLiteral("result cache: %1 hits, %2 misses")
                    .arg(app.Service().CacheHits())
                    .arg(app.Service().CacheMisses()));
        awaitReport();
      });
    };
    awaitReport();
    asio::signal_set stopSignals(app.Server().Io(), SIGINT, SIGTERM);
    stopSignals.async_wait([&](const asio::error_code &ec, int sig) {
      if (ec) return;
      LogLine(QStringLiteral("signal %1: shutting down").arg(sig));
      asio::error_code ignored;
      // Completes the pending wait with an error, so the handler returns without arming another.
      reportSignal.cancel(ignored);
      app.Server().Stop();
    });
    // The signal handlers run from the io context, not in signal context, so they may log and
    // allocate.
    app.Server().Run();
    LogLine(QStringLiteral("stopped"));
  } catch (const std::exception &e) {
    LogLine(QStringLiteral("VTLServer cannot start: %1").arg(QString::fromStdString(e.what())));
    return 1;
  }
  return 0;
}
