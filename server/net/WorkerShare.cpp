/*
 * Runs jobs on the worker pool, one at a time for each owner, and flags the newest of too many
 * long ones to stop. Submit starts a job or queues it behind its owner's running one, and Finished
 * starts the next. Check only raises flags: the job itself must notice. FLock guards both maps.
 */
#include "net/WorkerShare.h"

#include <algorithm>
#include <vector>

namespace vtl::server {

// 4 workers give a limit of 3, 8 give 6, and a single one still gives 1.
TWorkerShare::TWorkerShare(asio::thread_pool &Iworkers, int IworkerCount)
    : FWorkers(Iworkers), FLongLimit(std::max(1, IworkerCount - std::max(1, IworkerCount / 4))) {}

void TWorkerShare::Submit(const QString &Iowner, std::atomic<bool> *Ished, std::function<void()> Ijob) {
  std::lock_guard g(FLock);
  TJob job{Ished, std::move(Ijob)};
  if (FRunning.count(Iowner)) {
    FWaiting[Iowner].push_back(std::move(job));
    return;
  }
  StartLocked(Iowner, std::move(job));
}

void TWorkerShare::StartLocked(const QString &Iowner, TJob Ijob) {
  // Counted from when a worker takes it: waiting for one is not running long.
  FRunning[Iowner] = TRunning{std::chrono::steady_clock::time_point::max(), Ijob.Shed};
  // post never runs the job inline, so its handler can take FLock, which the caller holds here.
  asio::post(FWorkers, [this, Iowner, run = std::move(Ijob.Run)] {
    {
      std::lock_guard g(FLock);
      FRunning[Iowner].Start = std::chrono::steady_clock::now();
    }
    run();
    Finished(Iowner);
  });
}

void TWorkerShare::Finished(const QString &Iowner) {
  std::lock_guard g(FLock);
  FRunning.erase(Iowner);
  auto w = FWaiting.find(Iowner);
  if (w == FWaiting.end()) return;
  TJob next = std::move(w->second.front());
  w->second.pop_front();
  if (w->second.empty()) FWaiting.erase(w);
  StartLocked(Iowner, std::move(next));
}

void TWorkerShare::Check() {
  const auto now = std::chrono::steady_clock::now();
  std::lock_guard g(FLock);
  std::vector<const TRunning *> long_;
  // Start <= now is tested first: a job not yet on a worker holds the maximum time, and
  // subtracting that would overflow.
  for (const auto &[owner, r] : FRunning)
    if (r.Start <= now && now - r.Start >= kLongAfter && r.Shed && !r.Shed->load()) long_.push_back(&r);
  if (int(long_.size()) <= FLongLimit) return;
  // The oldest keep their workers; the newest give theirs back.
  std::sort(long_.begin(), long_.end(), [](const TRunning *a, const TRunning *b) { return a->Start < b->Start; });
  // With a limit of 3 and five long jobs, the fourth and fifth by start are flagged.
  for (size_t i = size_t(FLongLimit); i < long_.size(); ++i) long_[i]->Shed->store(true);
}

int TWorkerShare::Waiting() const {
  std::lock_guard g(FLock);
  int n = 0;
  for (const auto &[owner, jobs] : FWaiting) n += int(jobs.size());
  return n;
}

}  // namespace vtl::server
