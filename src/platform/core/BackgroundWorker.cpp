/*
 * Runs one body at a time on a std::thread and brings its outcome back to the thread the object
 * lives on. Start resets the shared state and launches RunBody, which records the result under
 * FMutex and queues Finish; WaitFor can reach Finish earlier, and the later call then returns
 * without effect. Synchronize both posts a hand-over and leaves it in FPending, so the event loop
 * or a waiting WaitBody can run it, and its state keeps it from running twice.
 */
#include "platform/core/BackgroundWorker.h"

#include <QCoreApplication>
#include <QDebug>
#include <QThread>
#include <algorithm>
#include <chrono>

#include "platform/core/Dialogs.h"
#include "platform/core/Guard.h"

namespace vtl {

struct TBackgroundWorker::THandOver {
  enum TState { Pending, Running, Done, Skipped };
  std::function<void()> Fn;
  TState State = Pending;
  std::exception_ptr Error;
};

TBackgroundWorker::TBackgroundWorker(QObject *Iparent) : QObject(Iparent) {}

TBackgroundWorker::~TBackgroundWorker() {
  // Terminating first releases a body blocked in Synchronize; WaitBody then serves calls the body
  // may still need from this thread, which a plain join would block.
  Terminate();
  if (!FThread.joinable()) return;
  {
    std::unique_lock lock(FMutex);
    WaitBody(lock, -1);
  }
  FThread.join();
}

bool TBackgroundWorker::OnOwnThread() const { return QThread::currentThread() == thread(); }

bool TBackgroundWorker::Start() {
  Q_ASSERT(OnOwnThread());
  // Test and claim are one step. Finish joins the thread before it clears FRunning, so the
  // assignment to FThread below does not meet a joinable thread, which would end the process.
  if (FRunning.exchange(true)) return false;
  {
    std::lock_guard lock(FMutex);
    FTerminated = false;
    FBodyDone = false;
    FFailed = false;
    FError.clear();
    // If WaitFor ended run 1 and run 2 has begun, the queued Finish(1) no longer matches.
    ++FRun;
  }
  if (OnStart) Guard(OnStart);
  emit Started();
  FThread = std::thread(&TBackgroundWorker::RunBody, this);
  return true;
}

void TBackgroundWorker::Terminate() {
  {
    // The lock keeps the change from falling between a waiter's test and its sleep, where the
    // notification would be lost.
    std::lock_guard lock(FMutex);
    FTerminated = true;
  }
  FCond.notify_all();
}

void TBackgroundWorker::Execute() {
  if (OnExecute) OnExecute(*this);
}

void TBackgroundWorker::RunBody() {
  bool failed = false;
  QString error;
  try {
    Execute();
  } catch (const EAbort &) {
  } catch (const std::exception &e) {
    failed = true;
    error = QString::fromUtf8(e.what());
  } catch (...) {
    failed = true;
    error = QStringLiteral("未知错误");
  }
  quint64 run;
  {
    std::lock_guard lock(FMutex);
    FBodyDone = true;
    FFailed = failed;
    FError = error;
    run = FRun;
  }
  FCond.notify_all();
  QMetaObject::invokeMethod(
      this, [this, run] { Finish(run); }, Qt::QueuedConnection);
}

bool TBackgroundWorker::Synchronize(const std::function<void()> &Ifn) {
  if (OnOwnThread()) {
    if (Terminated()) return false;
    Ifn();
    return true;
  }
  auto h = std::make_shared<THandOver>();
  h->Fn = Ifn;
  std::unique_lock lock(FMutex);
  if (FTerminated) return false;
  FPending = h;
  // Queued into the user-interface thread; dropped if this object is gone.
  QMetaObject::invokeMethod(
      this, [this, h] { RunHandOver(h); }, Qt::QueuedConnection);
  FCond.notify_all();  // wakes a WaitFor that can run it at once
  // Terminate releases a hand-over that is still pending; one already running is waited for, as
  // Ifn may use the caller's locals.
  FCond.wait(lock, [&] {
    return h->State == THandOver::Done || h->State == THandOver::Skipped ||
           (FTerminated && h->State == THandOver::Pending);
  });
  if (FPending == h) FPending.reset();
  // Marked under the lock, so the queued RunHandOver finds it and does not call Fn after the
  // caller has left.
  if (h->State != THandOver::Done) {
    h->State = THandOver::Skipped;
    return false;
  }
  if (h->Error) std::rethrow_exception(h->Error);
  return true;
}

void TBackgroundWorker::RunHandOver(const std::shared_ptr<THandOver> &Ih) {
  bool skip;
  {
    std::lock_guard lock(FMutex);
    // Skipped by Terminate, or already run by WaitFor.
    if (Ih->State != THandOver::Pending) return;
    skip = FTerminated;
    Ih->State = skip ? THandOver::Skipped : THandOver::Running;
  }
  if (skip) {
    FCond.notify_all();
    return;
  }
  try {
    // Runs unlocked, so Fn may call Terminate or other methods that take FMutex.
    Ih->Fn();
  } catch (...) {
    Ih->Error = std::current_exception();
  }
  {
    std::lock_guard lock(FMutex);
    Ih->State = THandOver::Done;
  }
  FCond.notify_all();
}

// Waits for the body with Ilock held.  On the user-interface thread it runs
// the hand-overs the body waits for, and the calls other threads queued on
// the application object (a message box asked for from a worker), which
// would otherwise wait for this thread forever.
bool TBackgroundWorker::WaitBody(std::unique_lock<std::mutex> &Ilock, int Imsecs) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(Imsecs < 0 ? 0 : Imsecs);
  const bool own = OnOwnThread();
  const auto slice = std::chrono::milliseconds(5);
  while (!FBodyDone) {
    if (own && FPending && FPending->State == THandOver::Pending) {
      auto h = FPending;
      Ilock.unlock();
      RunHandOver(h);
      Ilock.lock();
      continue;
    }
    if (own) {
      Ilock.unlock();
      // Delivers the calls queued on the application object, not clicks or painting. They do not
      // signal FCond, so this thread sleeps at most 5 ms between rounds.
      QCoreApplication::sendPostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
      Ilock.lock();
      if (FBodyDone) break;
    }
    auto until = Imsecs < 0 ? Clock::now() + slice : deadline;
    if (own) until = std::min(until, Clock::now() + slice);
    FCond.wait_until(Ilock, until);
    if (Imsecs >= 0 && Clock::now() >= deadline) return FBodyDone;
  }
  return true;
}

bool TBackgroundWorker::WaitFor(int Imsecs) {
  if (!Running()) return true;
  quint64 run;
  {
    std::unique_lock lock(FMutex);
    if (!WaitBody(lock, Imsecs)) return false;
    run = FRun;
  }
  if (OnOwnThread()) Finish(run);
  return true;
}

void TBackgroundWorker::Finish(quint64 Irun) {
  bool failed;
  QString error;
  {
    std::lock_guard lock(FMutex);
    // A stale notice of an earlier run, or this run already ended by WaitFor.
    if (Irun != FRun || !FRunning || !FBodyDone) return;
    // Copied because OnError may start the next run, which clears FError.
    failed = FFailed;
    error = FError;
  }
  if (FThread.joinable()) FThread.join();
  FRunning = false;
  if (failed) {
    if (OnError)
      Guard([&] { OnError(error); });
    else
      qWarning().noquote() << "background run failed:" << error;
    emit Failed(error);
  }
  if (OnFinish) Guard(OnFinish);
  emit Finished();
}

}  // namespace vtl
