#pragma once
// The chat server's database writer: one thread that runs the store's writes
// (kept messages, presence, deletes of delivered messages) in the order they
// were posted, so that a writer of the data server holding the database's
// write lock never holds up the chat server's I/O loop.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace vtl::server::chat {

class TChatKeeper {
 public:
  TChatKeeper() = default;
  ~TChatKeeper() { Finish(); }
  TChatKeeper(const TChatKeeper &) = delete;
  TChatKeeper &operator=(const TChatKeeper &) = delete;

  void Start();
  // Queues Ijob; jobs run one at a time, oldest first.
  void Post(std::function<void()> Ijob);
  // Waits Iwait between two tries of a job; false when the keeper was
  // abandoned meanwhile (the job should give up).
  bool Pause(std::chrono::milliseconds Iwait);
  // Runs every queued job, then ends the thread.
  void Finish();
  // Ends the thread after the job at hand; queued jobs are dropped, as a
  // crash would drop them.
  void Abandon();

 private:
  void Run();
  void Join();

  std::mutex FLock;
  std::condition_variable FWake;
  std::deque<std::function<void()>> FJobs;
  bool FFinishing = false;
  bool FAbandoned = false;
  std::thread FThread;
};

}  // namespace vtl::server::chat
