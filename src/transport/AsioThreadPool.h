#pragma once
// The hub's workers: each walks the hub's accepted connections, delivers
// buffered data to the hub's data handler and runs the dead-connection check.

#include <QString>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "transport/TransportPolicy.h"

namespace vtl::transport {

template <class P>
class TAsioSvrT;
template <class P>
class TAsioClientT;
template <class P>
class TAsioThreadPoolT;

template <class P>
class TWorkThreadT {
 public:
  explicit TWorkThreadT(TAsioThreadPoolT<P> *Iparent) : Parent(Iparent) {}
  ~TWorkThreadT();
  TWorkThreadT(const TWorkThreadT &) = delete;
  TWorkThreadT &operator=(const TWorkThreadT &) = delete;

  // Starts the thread (workers are made suspended).
  void Resume();
  bool Suspended() const { return !FThread.joinable(); }
  // Asks the thread to end and waits for it.
  void Terminate();

  TAsioThreadPoolT<P> *Parent;
  std::atomic<TAsioClientT<P> *> Userdata{nullptr};

 private:
  void Execute();
  // One delivery pass to a connection.
  void DoCase(TAsioClientT<P> *Iclient);

  std::thread FThread;
  std::atomic<bool> FTerminated{false};
  std::mutex FSleepLock;
  std::condition_variable FSleepCv;
};

template <class P>
class TAsioThreadPoolT {
 public:
  TAsioThreadPoolT(int IThreadCount, TAsioSvrT<P> *Ihub);
  ~TAsioThreadPoolT();
  TAsioThreadPoolT(const TAsioThreadPoolT &) = delete;
  TAsioThreadPoolT &operator=(const TAsioThreadPoolT &) = delete;

  // Queues a connection whose data waits for delivery.
  void AddTask(TAsioClientT<P> *Imisson);
  // The last suspended worker, or null.
  TWorkThreadT<P> *GetWorker();
  int WorkerCount() const { return int(FThreadLst.size()); }
  TWorkThreadT<P> *Worker(int i) { return FThreadLst[size_t(i)].second.get(); }

  std::recursive_mutex FLock;
  std::vector<std::pair<QString, std::unique_ptr<TWorkThreadT<P>>>> FThreadLst;
  std::vector<TAsioClientT<P> *> FmissonLst;
  TAsioSvrT<P> *GAsioTCP;
};

extern template class TWorkThreadT<DataPolicy>;
extern template class TWorkThreadT<ChatPolicy>;
extern template class TAsioThreadPoolT<DataPolicy>;
extern template class TAsioThreadPoolT<ChatPolicy>;

}  // namespace vtl::transport
