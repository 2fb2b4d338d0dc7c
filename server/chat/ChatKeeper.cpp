/*
 * Runs posted jobs one after another on a thread of its own; Finish lets the queue run empty
 * before joining, Abandon clears it, and FLock guards the queue and both flags.
 */
#include "chat/ChatKeeper.h"

namespace vtl::server::chat {

void TChatKeeper::Start() {
  if (FThread.joinable()) return;
  {
    std::lock_guard<std::mutex> g(FLock);
    FFinishing = false;
    FAbandoned = false;
  }
  FThread = std::thread([this] { Run(); });
}

void TChatKeeper::Post(std::function<void()> Ijob) {
  {
    std::lock_guard<std::mutex> g(FLock);
    if (FAbandoned) return;
    FJobs.push_back(std::move(Ijob));
  }
  FWake.notify_all();
}

bool TChatKeeper::Pause(std::chrono::milliseconds Iwait) {
  std::unique_lock<std::mutex> g(FLock);
  FWake.wait_for(g, Iwait, [this] { return FAbandoned; });
  return !FAbandoned;
}

void TChatKeeper::Run() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock<std::mutex> g(FLock);
      FWake.wait(g, [this] { return FAbandoned || FFinishing || !FJobs.empty(); });
      // When finishing, the thread leaves once the queue is empty, so jobs posted by a running job
      // still run; abandoning leaves at once.
      if (FAbandoned || FJobs.empty()) return;
      job = std::move(FJobs.front());
      FJobs.pop_front();
    }
    // Called without FLock, so a job may itself call Post or Pause.
    job();
  }
}

void TChatKeeper::Finish() {
  {
    std::lock_guard<std::mutex> g(FLock);
    FFinishing = true;
  }
  FWake.notify_all();
  Join();
}

void TChatKeeper::Abandon() {
  {
    std::lock_guard<std::mutex> g(FLock);
    FAbandoned = true;
    FJobs.clear();
  }
  FWake.notify_all();
  Join();
}

void TChatKeeper::Join() {
  if (FThread.joinable() && FThread.get_id() != std::this_thread::get_id()) FThread.join();
}

}  // namespace vtl::server::chat
