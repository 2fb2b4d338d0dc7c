#pragma once
// Re-arming an acceptor after a failed accept.  Out of descriptors (EMFILE,
// ENFILE) or buffers the same accept fails again at once, so a listener that
// re-arms at once spins a core and floods the log.  The next try waits
// instead, 100 ms doubling up to 1 s, and the log gets one line when the
// failures start and one when accepting works again.
#include <QString>
#include <algorithm>
#include <asio.hpp>
#include <chrono>
#include <functional>

namespace vtl::server {

class TAcceptBackoff {
 public:
  using TLogFn = std::function<void(const QString &)>;
  static constexpr std::chrono::milliseconds kFirstDelay{100};
  static constexpr std::chrono::milliseconds kLongestDelay{1000};

  // Iname names the listener in the log ("port 9000").
  TAcceptBackoff(const asio::any_io_executor &Iexecutor, QString Iname, TLogFn Ilog)
      : FTimer(Iexecutor), FName(std::move(Iname)), FLog(std::move(Ilog)) {}

  // After an accepted connection: ends a run of failures.
  void Succeeded() {
    if (FFailures == 0) return;
    FLog(QStringLiteral("accepting on %1 again after %2 failed attempts").arg(FName).arg(FFailures));
    FFailures = 0;
    FDelay = kFirstDelay;
  }

  // After a failed accept: runs Iretry once the delay has passed (not when
  // Cancel comes first).
  void Failed(const asio::error_code &Iec, std::function<void()> Iretry) {
    if (FFailures++ == 0)
      FLog(QStringLiteral("accept on %1 failed: %2; retrying every %3 ms to %4 ms")
               .arg(FName, QString::fromStdString(Iec.message()))
               .arg(kFirstDelay.count())
               .arg(kLongestDelay.count()));
    FTimer.expires_after(FDelay);
    FDelay = std::min(FDelay * 2, kLongestDelay);
    FTimer.async_wait([retry = std::move(Iretry)](const asio::error_code &ec) {
      if (!ec) retry();
    });
  }

  void Cancel() { FTimer.cancel(); }

 private:
  asio::steady_timer FTimer;
  QString FName;
  TLogFn FLog;
  std::chrono::milliseconds FDelay = kFirstDelay;
  long long FFailures = 0;
};

}  // namespace vtl::server
