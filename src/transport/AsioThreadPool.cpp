/*
 * Delivers buffered data on worker threads. Each resumed worker walks the hub's connection list,
 * serves the connections whose isInCaseList flag is set, runs the dead-connection check, then
 * sleeps up to 10 ms before the next round. AddTask raises that flag; a worker raises it too when
 * enough data has sat unserved. Workers start suspended and need Resume.
 */
#include "transport/AsioThreadPool.h"

#include <chrono>

#include "transport/AsioClient.h"
#include "transport/AsioSvr.h"
#include "transport/Tick.h"

namespace vtl::transport {

template <class P>
TWorkThreadT<P>::~TWorkThreadT() {
  Terminate();
}

template <class P>
void TWorkThreadT<P>::Resume() {
  // A terminated worker cannot be started again.
  if (FThread.joinable() || FTerminated) return;
  FThread = std::thread([this] { Execute(); });
}

template <class P>
void TWorkThreadT<P>::Terminate() {
  {
    // Setting the flag under the sleep lock keeps the notify from falling between the worker's
    // test and its wait.
    std::lock_guard g(FSleepLock);
    FTerminated = true;
  }
  FSleepCv.notify_all();
  if (FThread.joinable() && FThread.get_id() != std::this_thread::get_id()) FThread.join();
}

template <class P>
void TWorkThreadT<P>::DoCase(TAsioClientT<P> *Iclient) {
  Iclient->iscasing = true;
  Userdata = Iclient;
  auto *buf = Iclient->Socket;
  while (!FTerminated && Iclient->DeadTime.load() == 0 && buf->GetCanUseSize() >= buf->WantData) {
    const int64_t before = buf->CurrPost.load();
    buf->DoCase();
    Iclient->lastcasetime = GetTick();
    // A handler that took nothing would make this loop spin; leave the
    // bytes for the next round instead.
    if (buf->CurrPost.load() == before) break;
  }
  Iclient->iscasing = false;
  Userdata = nullptr;
}

template <class P>
void TWorkThreadT<P>::Execute() {
  TAsioSvrT<P> *hub = Parent->GAsioTCP;
  while (!FTerminated) {
    for (size_t i = 0; !FTerminated; ++i) {
      TAsioClientT<P> *c;
      {
        // The lock covers only the lookup, so DoCase runs outside it; the size is tested again at
        // each step because the list may change.
        std::lock_guard g(hub->Flock);
        if (i >= hub->FClientLst.size()) break;
        c = hub->FClientLst[i].second;
      }
      if (c->isInCaseList && c->DeadTime.load() == 0) {
        DoCase(c);
      } else if (TickDiff(GetTick(), c->lastcasetime) > 3000 && c->Socket->GetCanUseSize() >= c->Socket->WantData) {
        // Only raises the flag; delivery waits for a later pass. Ticks 4294967000 and 3000 differ
        // by 3296, so the counter's wrap does not hide the delay.
        c->isInCaseList = true;
      }
    }
    hub->CheckDeadClients();
    std::unique_lock lk(FSleepLock);
    FSleepCv.wait_for(lk, std::chrono::milliseconds(10), [this] { return FTerminated.load(); });
  }
}

template <class P>
TAsioThreadPoolT<P>::TAsioThreadPoolT(int IThreadCount, TAsioSvrT<P> *Ihub) : GAsioTCP(Ihub) {
  for (int i = 0; i < IThreadCount; ++i)
    FThreadLst.emplace_back(QString::number(i + 1), std::make_unique<TWorkThreadT<P>>(this));
}

template <class P>
TAsioThreadPoolT<P>::~TAsioThreadPoolT() {
  // All threads end before the first worker object is freed.
  for (auto &entry : FThreadLst) entry.second->Terminate();
  FThreadLst.clear();
}

template <class P>
void TAsioThreadPoolT<P>::AddTask(TAsioClientT<P> *Imisson) {
  if (!Imisson || Imisson->isInCaseList) return;
  std::lock_guard g(FLock);
  Imisson->isInCaseList = true;
  FmissonLst.push_back(Imisson);
}

template <class P>
TWorkThreadT<P> *TAsioThreadPoolT<P>::GetWorker() {
  std::lock_guard g(FLock);
  // With workers 1 to 4 all suspended, this returns 4.
  for (auto it = FThreadLst.rbegin(); it != FThreadLst.rend(); ++it)
    if (it->second->Suspended()) return it->second.get();
  return nullptr;
}

template class TWorkThreadT<DataPolicy>;
template class TWorkThreadT<ChatPolicy>;
template class TAsioThreadPoolT<DataPolicy>;
template class TAsioThreadPoolT<ChatPolicy>;

}  // namespace vtl::transport
