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
class TPgDb;

struct TRepeatOptions {
  std::function<QDateTime()> Now;  // empty: the local clock
  int TickMs = 5000;               // how often due repeats are looked for
};

class TRepeatPublish {
 public:
  using TLogFn = std::function<void(const QString &)>;

  TRepeatPublish(TServerDb &Idb, TRepeatOptions Ioptions, TLogFn Ilog);
  // The same on PostgreSQL (its schedule is part of the schema there).
  // Nodes sharing the database may all run it: a due repeat is taken by
  // one of them (its row locked, skipped by the others).
  TRepeatPublish(TPgDb &Idb, TRepeatOptions Ioptions, TLogFn Ilog);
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
  int RunDueSqlite();
  int RunDuePg();
  // When a repeat due at Idue comes next: on time the cadence holds; after
  // a pause (a stopped server) one interval from now, never in a burst.
  static QDateTime NextRepeat(const QDateTime &Idue, int IintervalMin, const QDateTime &Inow);
  // Every column of WL_info but the key, in one order for the copy.
  static const char *const kCopied;
  // How schedule times are written.
  static inline const QString kTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

  TServerDb *FDb = nullptr;
  TPgDb *FPg = nullptr;
  TRepeatOptions FOptions;
  TLogFn FLog;
  std::thread FThread;
  std::mutex FLock;
  std::condition_variable FWake;
  bool FStopping = false;
  std::atomic<int> FTicks{0};
};

}  // namespace vtl::server
