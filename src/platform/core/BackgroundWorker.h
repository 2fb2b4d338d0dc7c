#pragma once
// The thread component of the background reads: one run at a time, the body
// on a worker thread, hand-overs to the user-interface thread that block the
// worker until they ran, start and end handlers on the user-interface thread.
//
// The object lives on the user-interface thread; Start, WaitFor and the
// handlers belong there.  Terminate and Terminated may be called anywhere.
#include <QObject>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace vtl {

class TBackgroundWorker : public QObject {
  Q_OBJECT

 public:
  explicit TBackgroundWorker(QObject *Iparent = nullptr);
  // Terminates the run and waits for its body to end; the end handler is not
  // called for a run cut short by destruction.
  ~TBackgroundWorker() override;

  // The body; runs on the worker thread (a subclass may override Execute).
  std::function<void(TBackgroundWorker &)> OnExecute;
  // User-interface thread: before the body starts, after the run ended.
  std::function<void()> OnStart;
  std::function<void()> OnFinish;
  // User-interface thread: an exception escaped the body (EAbort excepted).
  // Without a handler the text is logged; the run ends quietly.
  std::function<void(const QString &)> OnError;

  // Starts a run; false (and nothing happens) while a run is in progress.
  bool Start();
  // Tells the run to stop: pending and later hand-overs are skipped.
  void Terminate();
  bool Terminated() const { return FTerminated.load(); }
  // From Start until the run ended; false inside the end handler, so that
  // it may start the next run.
  bool Running() const { return FRunning.load(); }
  // Waits up to Imsecs (negative: no bound) for the body to end; on the
  // user-interface thread it runs the hand-overs the body waits for and the
  // end of the run, so Running() is false afterwards.  True when ended.
  bool WaitFor(int Imsecs);

  // Worker thread: runs Ifn on the user-interface thread and waits until it
  // ran.  Returns false at once, without running Ifn, once the run has been
  // told to stop.  An exception thrown by Ifn is thrown again here.
  bool Synchronize(const std::function<void()> &Ifn);

 signals:
  void Started();
  void Finished();
  void Failed(const QString &Itext);

 protected:
  virtual void Execute();

 private:
  struct THandOver;

  void RunBody();
  void RunHandOver(const std::shared_ptr<THandOver> &Ih);
  void Finish(quint64 Irun);
  bool OnOwnThread() const;
  bool WaitBody(std::unique_lock<std::mutex> &Ilock, int Imsecs);

  std::thread FThread;
  mutable std::mutex FMutex;
  std::condition_variable FCond;
  std::atomic<bool> FTerminated{false};
  std::atomic<bool> FRunning{false};
  // Guarded by FMutex.
  bool FBodyDone = true;
  bool FFailed = false;
  QString FError;
  std::shared_ptr<THandOver> FPending;
  quint64 FRun = 0;
};

}  // namespace vtl
