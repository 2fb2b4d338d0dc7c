/*
 * Installs a Qt message handler that appends the text of each warning to a static list, which a
 * test reads as a copy or polls. The handler is a plain function without an object, so list and
 * mutex are static and shared by all objects of the class. Other message types are dropped
 * meanwhile, not passed to the previous handler.
 */
#pragma once
// Collects the Qt warnings logged, from any thread, while an object of this
// class lives.

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <chrono>
#include <mutex>
#include <thread>

namespace vtl::test {

class TCapturedWarnings {
 public:
  TCapturedWarnings() {
    {
      // The list outlives each object, so what an earlier one collected goes first.
      std::lock_guard g(Lock());
      Store().clear();
    }
    FPrevious = qInstallMessageHandler(&Handler);
  }
  ~TCapturedWarnings() { qInstallMessageHandler(FPrevious); }
  TCapturedWarnings(const TCapturedWarnings &) = delete;
  TCapturedWarnings &operator=(const TCapturedWarnings &) = delete;

  QStringList Lines() const {
    std::lock_guard g(Lock());
    return Store();
  }

  // Waits (at most Ims) for a warning that contains Ipart.
  bool WaitFor(const QString &Ipart, int Ims = 3000) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(Ims);
    for (;;) {
      // Lines() returns a copy, so the handler can append while this searches or sleeps.
      for (const QString &l : Lines())
        if (l.contains(Ipart)) return true;
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

 private:
  static void Handler(QtMsgType Itype, const QMessageLogContext &, const QString &Imsg) {
    if (Itype != QtWarningMsg) return;
    std::lock_guard g(Lock());
    Store().append(Imsg);
  }
  static std::mutex &Lock() {
    static std::mutex m;
    return m;
  }
  static QStringList &Store() {
    static QStringList s;
    return s;
  }

  QtMessageHandler FPrevious = nullptr;
};

}  // namespace vtl::test
