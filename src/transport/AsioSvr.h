#pragma once
// Event hub of one socket component: registers the component's callbacks,
// runs its loop on a thread of its own (TMainthread), routes each callback
// to the connection it concerns, keeps the connections the component
// accepted, and runs the worker pool.
//
// Each copy (data, chat) has a current hub, which the callbacks use, and an
// owned hub made on the first outgoing connection and freed at exit.

#include <QString>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "transport/AsioThreadPool.h"
#include "transport/TransportPolicy.h"

namespace vtl::transport {

template <class P>
class TAsioClientT;
template <class P>
class TAsioSvrT;

// Runs the component loop for a hub: init, run, uninit.
template <class P>
class TMainThreadT {
 public:
  explicit TMainThreadT(TAsioSvrT<P> *Iparent) : Parent(Iparent) {}
  ~TMainThreadT() { WaitFor(); }
  void Start();
  // Marks the loop as stopping; call before the component's Uninit.
  void Stop();
  void WaitFor();
  TAsioSvrT<P> *Parent;

 private:
  std::thread FThread;
  std::mutex FLock;
  bool FStopping = false;
};

template <class P>
class TAsioSvrT {
 public:
  using TClient = TAsioClientT<P>;
  using TAsio_OnConn = std::function<void(TClient *)>;
  using TAsio_OnDisConn = std::function<void(TClient *)>;
  using TAsio_Ondatarcv = std::function<void(TClient *, const char *, int32_t)>;
  using TAsio_OnCaseData = std::function<void(TClient *, int32_t)>;

  explicit TAsioSvrT(int WorkThreadCount);
  ~TAsioSvrT();
  TAsioSvrT(const TAsioSvrT &) = delete;
  TAsioSvrT &operator=(const TAsioSvrT &) = delete;

  bool StartSvr(int32_t Iport, const QString &IKind);
  void StopSvr() {}
  void DisConn(TClient *IClient);
  void CheckDeadClients();
  static QString ShowBytes(int64_t Ibytes);
  int64_t GetClientMem();
  int64_t GetSendBuffMem();

  // What the component's callbacks do, for this hub.
  void DoAccept(int32_t Ihandle, const char *Iip, int32_t Iport, UserValue *Iuser, int32_t *Ivalue);
  void DoDisconnect(TClient *Iclient);
  void DoReceive(const char *Ibuffer, int32_t Ilen, TClient *Iclient);
  void DoSendDone(TClient *Iclient, void *Istream);

  // Accepted connections (a snapshot) and a lookup by Guid.
  std::vector<TClient *> Clients();
  std::vector<TClient *> DeadClients();
  TClient *FindClient(const QString &IGuid);

  static TAsioSvrT *CurrentHub();
  // The current hub, creating and starting the owned one when there is none.
  static TAsioSvrT *EnsureHub();

  std::unique_ptr<TMainThreadT<P>> FmainThread;
  int32_t Fport = 0;
  int32_t FNoliveTimeOut = P::kNoliveTimeOut;
  std::recursive_mutex Flock;
  TAsio_OnConn FOnClientConn;
  TAsio_OnDisConn FOnClientDisConn;
  TAsio_Ondatarcv FOnClientRecvData;
  TAsio_Ondatarcv FonClientSendData;
  TAsio_OnCaseData FOnCaseData;
  std::unique_ptr<TAsioThreadPoolT<P>> workPool;
  std::vector<std::pair<QString, TClient *>> FClientLst;
  std::vector<std::pair<QString, TClient *>> FDeadClients;
  uint32_t FlastCheckDead = 0;

 private:
  static void CbAccept(int32_t h, const char *ip, int32_t port, UserValue *user, int32_t *value);
  static void CbDisconnect(UserValue user);
  static void CbReceive(const char *buf, int32_t len, UserValue user, int32_t extra);
  static void CbSendDone(UserValue user, void *stream);
  void Receive(const char *Ibuffer, int32_t Ilen, TClient *Iclient);

  static inline std::recursive_mutex GHubLock;
  static inline TAsioSvrT *GCurrent = nullptr;
  static inline std::unique_ptr<TAsioSvrT> GOwned;
};

extern template class TMainThreadT<DataPolicy>;
extern template class TMainThreadT<ChatPolicy>;
extern template class TAsioSvrT<DataPolicy>;
extern template class TAsioSvrT<ChatPolicy>;

}  // namespace vtl::transport
