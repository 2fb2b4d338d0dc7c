/*
 * Polls against a steady-clock deadline, which changes to the system time cannot move. Step sleeps
 * even without events, so waiting does not spin.
 */
#include "support/Wait.h"

#include <QCoreApplication>
#include <QThread>
#include <chrono>

namespace vtl::test {

namespace {

void Step() {
  // Events are only for the thread that owns the application.
  auto *app = QCoreApplication::instance();
  if (app && app->thread() == QThread::currentThread()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  QThread::msleep(1);
}

}  // namespace

bool WaitFor(const std::function<bool()> &Icond, int Ims) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(Ims);
  while (!Icond()) {
    // Looks once more at the deadline, so a condition met during the last step still counts.
    if (std::chrono::steady_clock::now() >= end) return Icond();
    Step();
  }
  return true;
}

void Pause(int Ims) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(Ims);
  while (std::chrono::steady_clock::now() < end) Step();
}

}  // namespace vtl::test
