#pragma once
// How the database workers are shared between members.  A member's requests
// (or, before a log-in, those of one peer address) run one at a time, in
// the order they came: several connections of one member never hold more
// than one worker.  And requests that run long (past kLongAfter) may hold
// at most all workers but a reserve (a quarter of them, at least one): a
// request that turns long while that many others are already long is
// stopped, so that other members' quick requests always find a worker.
#include <QString>
#include <asio.hpp>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>

namespace vtl::server {

class TWorkerShare {
 public:
  static constexpr std::chrono::milliseconds kLongAfter{250};

  TWorkerShare(asio::thread_pool &Iworkers, int IworkerCount);

  // Runs Ijob on a worker once Iowner's earlier jobs are done.  Ished is
  // raised when the job must stop to keep the reserve (it must outlive
  // the job); a job without one is never stopped and does not count.
  void Submit(const QString &Iowner, std::atomic<bool> *Ished, std::function<void()> Ijob);
  // Stops the newest long jobs beyond the share; the server calls it often.
  void Check();
  // How many jobs may run long at once.
  int LongLimit() const { return FLongLimit; }
  // Jobs waiting for their owner's earlier ones.
  int Waiting() const;

 private:
  struct TJob {
    std::atomic<bool> *Shed = nullptr;
    std::function<void()> Run;
  };
  struct TRunning {
    std::chrono::steady_clock::time_point Start;
    std::atomic<bool> *Shed = nullptr;
  };
  // Under FLock: puts Ijob on a worker for Iowner.
  void StartLocked(const QString &Iowner, TJob Ijob);
  void Finished(const QString &Iowner);

  asio::thread_pool &FWorkers;
  const int FLongLimit;
  mutable std::mutex FLock;
  std::map<QString, std::deque<TJob>> FWaiting;  // by owner, jobs not started
  std::map<QString, TRunning> FRunning;          // the one running job of each owner
};

}  // namespace vtl::server
