#pragma once
// The pool of named in-memory result sets that windows and background readers
// borrow for server results, and the checker that frees leased sets.
//
// A lease is text: empty = free, "-1" = held by name, a decimal n = held for
// n more sweeps.  The checker sweeps about once a second.
#include <QString>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/data/ClientDataSet.h"

namespace vtl {

class TDataSetPool;

// Milliseconds of a monotonic clock; replaceable so tests need not sleep.
using TTickClock = std::function<qint64()>;
qint64 SteadyTickCount();

class TCheckThread {
 public:
  TCheckThread(TDataSetPool *IDbMrg, TTickClock Iclock, int IintervalMs, int IpollMs);
  ~TCheckThread();  // stops and waits
  TCheckThread(const TCheckThread &) = delete;
  TCheckThread &operator=(const TCheckThread &) = delete;

  void Start();
  void Stop();
  // One look at the clock: sweeps when more than the interval minus one
  // millisecond has passed since CheckTime.  True when it swept.
  bool Step();

  qint64 CheckTime = 0;  // tick of the last sweep (of the start before the first)
  TDataSetPool *DbMrg;

 private:
  void Execute();

  TTickClock FClock;
  int FIntervalMs;
  int FPollMs;
  std::thread FThread;
  std::mutex FStopLock;
  std::condition_variable FStopSignal;
  bool FStop = false;
};

struct TDataSetPoolOptions {
  TTickClock Clock;  // empty: SteadyTickCount
  int SweepIntervalMs = 1000;
  int PollMs = 100;
  bool StartChecker = true;
};

class TDataSetPool {
 public:
  explicit TDataSetPool(int ICreateBuffCount, TDataSetPoolOptions IOptions = {});
  ~TDataSetPool();
  TDataSetPool(const TDataSetPool &) = delete;
  TDataSetPool &operator=(const TDataSetPool &) = delete;

  // The pooled set named "MyPool" + Iname, created on first request (held by
  // name); nullptr for an empty name.  Fails with the capacity message once
  // the pool holds more than FTotCount entries.
  TClientDataSet *GetAnQuery(const QString &Iname);
  // Frees the set's entry; nullptr is ignored.  A set whose tag no longer
  // indexes its own entry fails with the corrupted-tag message.
  void BackToPool(TDataSet *IDataSet);
  int PoolCount() const;
  QString Lease(int Iindex) const;
  // One sweep of the leases, last entry first.
  void CheckLeases();

  TCheckThread *ThreadCheck() const { return FThread_Check.get(); }

  const int FTotCount = 500;
  const bool FAutoFreeConn = false;
  const bool FautoFree = true;

 private:
  struct TPoolEntry {
    QString Lease;
    std::unique_ptr<TClientDataSet> DataSet;
  };
  TClientDataSet *AddEntry(const QString &Iname, const QString &Ilease);
  TClientDataSet *GetAnonymous(const QString &Ilease);

  mutable std::mutex FLock;
  std::vector<TPoolEntry> FPool;
  int FName = 0;
  std::unique_ptr<TCheckThread> FThread_Check;
};

// The capacity and corrupted-tag messages.
extern const char *const kPoolFullMessage;
extern const char *const kPoolTagMessage;

// The process-wide pool: created by the data-server connection step with 5
// anonymous sets, freed at exit.
extern TDataSetPool *GDataSetPool;

// A named set of the process-wide pool for one use, or a set of its own
// when there is no pool; the pooled set goes back when this goes out of
// scope, whatever happened meanwhile.
class TPooledQuery {
 public:
  explicit TPooledQuery(const QString &Iname);
  ~TPooledQuery();
  TPooledQuery(const TPooledQuery &) = delete;
  TPooledQuery &operator=(const TPooledQuery &) = delete;

  TClientDataSet *get() const { return FSet; }
  TClientDataSet *operator->() const { return FSet; }

 private:
  TDataSetPool *FPool;
  std::unique_ptr<TClientDataSet> FOwn;
  TClientDataSet *FSet;
};
void CreateGDataSetPool(int ICreateBuffCount = 5);
void FreeGDataSetPool();

}  // namespace vtl
