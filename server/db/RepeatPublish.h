#pragma once
// Repeat publishing: a listing whose AutoPublishNum is N > 0 is published
// again N more times, every AutoSendTime minutes (-1 or 0: no repeat).  The
// schedule lives in the database (WL_RepeatPublish, filled by a trigger on
// WL_info), so it survives a restart; each repeat is one transaction that
// inserts the copy and counts the repeat down, so none is published twice.
// A copy gets a new key, publish and creation time, the original's validity
// span from its publish time, and AutoPublishNum -1 so that it never
// repeats itself.
#include <QDateTime>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace vtl::server {

class TDbConnection;
class TServerDb;

struct TRepeatOptions {
  std::function<QDateTime()> Now;  // empty: the local clock
  int TickMs = 5000;               // how often due repeats are looked for
};

class TRepeatPublish {
 public:
  using TLogFn = std::function<void(const QString &)>;

  TRepeatPublish(TServerDb &Idb, TRepeatOptions Ioptions, TLogFn Ilog);
  ~TRepeatPublish();
  TRepeatPublish(const TRepeatPublish &) = delete;
  TRepeatPublish &operator=(const TRepeatPublish &) = delete;

  // Creates the schedule table and its trigger where they are missing.
  static void Install(TDbConnection &Iconn);
  // Looks for due repeats every TickMs on a thread of its own, until Stop.
  void Start();
  void Stop();
  // Times new schedule rows and publishes every repeat due now; returns the
  // number published.
  int RunDue();
  // Completed looks (for tests that wait for the schedule to have looked).
  int Ticks() const { return FTicks.load(); }

 private:
  QDateTime Now() const;
  void Run();

  TServerDb &FDb;
  TRepeatOptions FOptions;
  TLogFn FLog;
  std::thread FThread;
  std::mutex FLock;
  std::condition_variable FWake;
  bool FStopping = false;
  std::atomic<int> FTicks{0};
};

}  // namespace vtl::server
