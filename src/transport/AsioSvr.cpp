/*
 * Runs the component's loop on its own thread and turns its accept, disconnect, receive and
 * send-done callbacks into calls on the current hub. The callbacks find the hub through GCurrent
 * and the connection through the user value given at accept or connect. An accepted connection
 * stays in FClientLst until DoDisconnect moves it to FDeadClients, and CheckDeadClients frees it
 * there later. Flock guards both lists and GHubLock the hub pointers.
 */
#include "transport/AsioSvr.h"

#include "platform/core/LogCaught.h"
#include "transport/AsioClient.h"
#include "transport/Tick.h"

namespace vtl::transport {

namespace {
// A dead time of 0 means "alive"; a death at tick 0 is recorded as 1.
uint32_t DeathTick() {
  const uint32_t t = GetTick();
  return t == 0 ? 1 : t;
}
}  // namespace

// The new thread does Init, the stop check, the loop and Uninit in that order; Start returns
// without waiting for any of them.
template <class P>
void TMainThreadT<P>::Start() {
  // Copied here so that the thread need not read it through Parent.
  const int32_t port = Parent->Fport;
  FThread = std::thread([this, port] {
    P::Init(port);
    {
      // A stop that came before the loop was prepared must still win.
      std::lock_guard g(FLock);
      if (FStopping) {
        P::Uninit();
        return;
      }
    }
    try {
      P::SvrRun();
    } catch (...) {
      // Nothing serves this copy's connections any more; the log
      // says why.
      vtl::LogCaught(P::kName, "hub loop");
    }
    // Reached after a normal end and after a logged failure, so Init is matched in both cases.
    P::Uninit();
  });
}

// The flag is tested once, between Init and SvrRun. It does not end a loop already running; for
// that the hub's destructor calls P::Uninit as well.
template <class P>
void TMainThreadT<P>::Stop() {
  std::lock_guard g(FLock);
  FStopping = true;
}

// A thread cannot join itself, hence the id test. A second call finds nothing joinable and
// returns.
template <class P>
void TMainThreadT<P>::WaitFor() {
  if (FThread.joinable() && FThread.get_id() != std::this_thread::get_id()) FThread.join();
}

// The newest hub becomes the current one, and does so before the callbacks are registered, so an
// early callback already finds it.
template <class P>
TAsioSvrT<P>::TAsioSvrT(int WorkThreadCount) {
  {
    std::lock_guard g(GHubLock);
    GCurrent = this;
  }
  workPool = std::make_unique<TAsioThreadPoolT<P>>(WorkThreadCount, this);
  FNoliveTimeOut = P::kNoliveTimeOut;
  using vtl::asio_component::AsioCallback;
  P::SetCallback(1, AsioCallback(&CbAccept));
  P::SetCallback(2, AsioCallback(&CbDisconnect));
  P::SetCallback(3, AsioCallback(&CbReceive));
  P::SetCallback(4, AsioCallback(&CbSendDone));
  if (workPool->WorkerCount() > 0) workPool->Worker(0)->Resume();
}

template <class P>
TAsioSvrT<P>::~TAsioSvrT() {
  // Stop the loop first, so that no callback reaches a half-destroyed hub.
  if (FmainThread) FmainThread->Stop();
  P::Uninit();
  FmainThread.reset();
  workPool.reset();
  // Clients are deleted after Flock is released: their destructor may wait for a running
  // disconnect callback, and DoDisconnect needs that lock.
  std::vector<TClient *> all;
  {
    std::lock_guard g(Flock);
    for (auto &e : FClientLst) all.push_back(e.second);
    for (auto &e : FDeadClients) all.push_back(e.second);
    FClientLst.clear();
    FDeadClients.clear();
  }
  for (TClient *c : all) {
    c->Parent = nullptr;
    delete c;
  }
  std::lock_guard g(GHubLock);
  // A newer hub that has taken over stays current. Otherwise the owned hub takes the place, unless
  // it is the one being destroyed.
  if (GCurrent == this) GCurrent = (GOwned && GOwned.get() != this) ? GOwned.get() : nullptr;
}

template <class P>
TAsioSvrT<P> *TAsioSvrT<P>::CurrentHub() {
  std::lock_guard g(GHubLock);
  return GCurrent;
}

// Creates a hub only when neither a current nor an owned one exists. The constructor takes
// GHubLock again while it is held here, so the lock has to be recursive.
template <class P>
TAsioSvrT<P> *TAsioSvrT<P>::EnsureHub() {
  std::lock_guard g(GHubLock);
  if (!GCurrent && !GOwned) {
    GOwned.reset(new TAsioSvrT(1));
    GOwned->StartSvr(0, QStringLiteral("tcp"));
  }
  return GCurrent ? GCurrent : GOwned.get();
}

// Fport must be set before Start reads it. The result is true once the thread is launched; a loop
// that fails later shows only in the log.
template <class P>
bool TAsioSvrT<P>::StartSvr(int32_t Iport, const QString &) {
  Fport = Iport;
  FmainThread = std::make_unique<TMainThreadT<P>>(this);
  FmainThread->Start();
  return true;
}

template <class P>
void TAsioSvrT<P>::DisConn(TClient *IClient) {
  if (IClient) IClient->CloseConn();
}

// Whole units, rounded down: 1024 gives 1024b, while 1025 and 2047 both give 1k.
template <class P>
QString TAsioSvrT<P>::ShowBytes(int64_t Ibytes) {
  if (Ibytes <= 1024) return QString::number(Ibytes) + QLatin1Char('b');
  return QString::number(Ibytes / 1024) + QLatin1Char('k');
}

// Sums allocated receive memory, not unread bytes, and leaves out retired connections.
template <class P>
int64_t TAsioSvrT<P>::GetClientMem() {
  std::lock_guard g(Flock);
  int64_t total = 0;
  for (auto &e : FClientLst) total += e.second->Socket->MemorySize();
  return total;
}

template <class P>
int64_t TAsioSvrT<P>::GetSendBuffMem() {
  std::lock_guard g(Flock);
  int64_t total = 0;
  for (auto &e : FClientLst) total += e.second->MemPool->GetTotSize();
  return total;
}

// The list is a copy, but the hub still owns the objects; CheckDeadClients may free one after it
// is retired, so the pointers should not be kept.
template <class P>
std::vector<TAsioClientT<P> *> TAsioSvrT<P>::Clients() {
  std::lock_guard g(Flock);
  std::vector<TClient *> out;
  for (auto &e : FClientLst) out.push_back(e.second);
  return out;
}

template <class P>
std::vector<TAsioClientT<P> *> TAsioSvrT<P>::DeadClients() {
  std::lock_guard g(Flock);
  std::vector<TClient *> out;
  for (auto &e : FDeadClients) out.push_back(e.second);
  return out;
}

// The key is the peer's ip:port text as built in DoAccept. Retired connections are not searched.
template <class P>
TAsioClientT<P> *TAsioSvrT<P>::FindClient(const QString &IGuid) {
  std::lock_guard g(Flock);
  for (auto &e : FClientLst)
    if (e.first == IGuid) return e.second;
  return nullptr;
}

template <class P>
void TAsioSvrT<P>::DoAccept(int32_t Ihandle, const char *Iip, int32_t Iport, UserValue *Iuser, int32_t *Ivalue) {
  const QString ip = QString::fromLatin1(Iip ? Iip : "");
  const QString guid = ip + QLatin1Char(':') + QString::number(Iport);
  const uint32_t now = GetTick();
  TClient *c;
  {
    std::lock_guard g(Flock);
    c = nullptr;
    for (auto &e : FClientLst)
      if (e.first == guid) c = e.second;
    // Just the live list was searched, so a peer whose old connection is already retired gets a
    // new object.
    if (!c) {
      c = new TClient;
      c->Parent = this;
      c->PeerIP = ip;
      c->PeerPort = uint16_t(Iport);
      c->Guid = guid;
      FClientLst.emplace_back(guid, c);
    } else {
      // The same ip and port are still listed: the object is reused and its counters start again.
      c->ReConnTime = 0;
      c->RcvCount = 0;
      c->SendCount = 0;
    }
    // The new socket is the one the peer now talks on.
    c->Socketptr = Ihandle;
    c->ConnTime = now;
    c->LiveTime = now;
    c->State = 1;
    // Kind 9 is what makes DoDisconnect retire the connection; other kinds are only reported to
    // the handler.
    c->clientkind = 9;
    c->FisConning = true;
  }
  // This pointer comes back as the user value in the later callbacks.
  if (Iuser) *Iuser = reinterpret_cast<UserValue>(c);
  if (Ivalue) *Ivalue = 8;
  // Called after Flock is released, with the connection fully set up and listed.
  if (FOnClientConn) FOnClientConn(c);
}

template <class P>
void TAsioSvrT<P>::DoDisconnect(TClient *Iclient) {
  Iclient->Socketptr = 0;
  Iclient->TransportLost();
  // Already retired. Both CheckDeadClients and the component's callback can lead here, and a
  // second pass would list the object twice.
  if (Iclient->DeadTime.load() != 0) return;
  // The hub does not own such a connection, so it must not enter the dead list, whose objects get
  // deleted.
  if (Iclient->clientkind != 9) {
    if (FOnClientDisConn) FOnClientDisConn(Iclient);
    return;
  }
  std::lock_guard g(Flock);
  // The time is set before the handler runs, so a nested call for the same connection returns
  // early.
  Iclient->DeadTime = DeathTick();
  try {
    if (FOnClientDisConn) FOnClientDisConn(Iclient);
  } catch (...) {
    // The connection is retired all the same.
    vtl::LogCaught(P::kName, "hub disconnect handler");
  }
  for (auto it = FClientLst.begin(); it != FClientLst.end(); ++it) {
    if (it->second == Iclient) {
      FClientLst.erase(it);
      break;
    }
  }
  // Removal and this insertion share one hold of Flock, so other threads that take it see the
  // object in one list or the other.
  FDeadClients.emplace_back(Iclient->Guid, Iclient);
}

// The bytes enter the buffer before the handler is told, so it can already read them from the
// connection. LiveTime puts off the idle close.
template <class P>
void TAsioSvrT<P>::Receive(const char *Ibuffer, int32_t Ilen, TClient *Iclient) {
  Iclient->RcvCount += Ilen;
  Iclient->LiveTime = GetTick();
  Iclient->Socket->Indata(Ibuffer, Ilen);
  if (FOnClientRecvData) FOnClientRecvData(Iclient, Ibuffer, Ilen);
}

template <class P>
void TAsioSvrT<P>::DoReceive(const char *Ibuffer, int32_t Ilen, TClient *Iclient) {
  if constexpr (P::kSwallowReceiveFailures) {
    try {
      Receive(Ibuffer, Ilen, Iclient);
    } catch (...) {
      vtl::LogCaught(P::kName, "hub receive");
    }
  } else {
    Receive(Ibuffer, Ilen, Iclient);
  }
}

template <class P>
void TAsioSvrT<P>::DoSendDone(TClient *Iclient, void *Istream) {
  try {
    Iclient->LiveTime = GetTick();
    // The stream's position is the number of bytes sent. It is read before SendRef falls, because
    // the stream may be rewound and refilled after that.
    const int64_t count = Istream ? static_cast<TMemStream *>(Istream)->Position() : 0;
    Iclient->SendCount += int32_t(count);
    {
      // SendData tests SendRef under the same lock, so bytes queued at this moment are either
      // found here or sent from there.
      std::lock_guard g(Iclient->Socket->FQueueLock);
      --Iclient->SendRef;
      if (Iclient->Socket->IshaveSenddata()) Iclient->SendData();
    }
    if (FonClientSendData) FonClientSendData(Iclient, nullptr, int32_t(count));
  } catch (...) {
    vtl::LogCaught(P::kName, "hub send completion");
  }
}

template <class P>
void TAsioSvrT<P>::CheckDeadClients() {
  const uint32_t now = GetTick();
  std::vector<TClient *> idle;
  {
    std::lock_guard g(Flock);
    // A pass runs only when more than 5000 ticks have gone by since the last one; calls in between
    // return at once.
    if (TickDiff(now, FlastCheckDead) <= 5000) return;
    FlastCheckDead = now;
    // Walked from the end, so erasing an entry does not shift those still to be visited.
    for (size_t i = FDeadClients.size(); i-- > 0;) {
      TClient *c = FDeadClients[i].second;
      // A send is still pending, and the component holds a stream that lives inside this
      // connection.
      if (c->SendRef.load() != 0) continue;
      // Dead since tick 10000, a connection is kept at 13000 and can be freed from 13001, at the
      // next pass. The delay leaves time for late callbacks that carry its pointer.
      if (TickDiff(now, c->DeadTime) > 3000) {
        FDeadClients.erase(FDeadClients.begin() + ptrdiff_t(i));
        try {
          c->Parent = nullptr;
          delete c;
        } catch (...) {
          vtl::LogCaught(P::kName, "hub freeing a dead connection");
        }
      }
    }
    for (size_t i = FClientLst.size(); i-- > 0;) {
      TClient *c = FClientLst[i].second;
      // Receives, completed sends and a new accept refresh LiveTime; silence beyond FNoliveTimeOut
      // makes the connection idle.
      if (TickDiff(now, c->LiveTime) > uint32_t(FNoliveTimeOut)) idle.push_back(c);
    }
  }
  // Closed outside Flock: the component's disconnect callback takes it
  // again, possibly from the loop thread.
  for (TClient *c : idle) {
    // Caught per connection, so one failure does not keep the others open.
    try {
      const int32_t h = c->Socketptr.load();
      if (h > 0) {
        P::CloseAccepted(h);
        c->Socketptr = 0;
      }
      // Called directly, so the connection is retired even if no callback arrives.
      DoDisconnect(c);
    } catch (...) {
      vtl::LogCaught(P::kName, "hub closing an idle connection");
    }
  }
}

template <class P>
void TAsioSvrT<P>::CbAccept(int32_t h, const char *ip, int32_t port, UserValue *user, int32_t *value) {
  if (auto *hub = CurrentHub()) hub->DoAccept(h, ip, port, user, value);
}

// With no current hub the connection must still learn of the drop, or a blocked reader would wait
// for its time-out.
template <class P>
void TAsioSvrT<P>::CbDisconnect(UserValue user) {
  if (user <= 0) return;
  auto *c = reinterpret_cast<TClient *>(user);
  if (auto *hub = CurrentHub())
    hub->DoDisconnect(c);
  else
    c->TransportLost();
}

// A user value of 0 or less carries no connection. Without a hub the bytes are dropped.
template <class P>
void TAsioSvrT<P>::CbReceive(const char *buf, int32_t len, UserValue user, int32_t) {
  if (user <= 0) return;
  if (auto *hub = CurrentHub()) hub->DoReceive(buf, len, reinterpret_cast<TClient *>(user));
}

template <class P>
void TAsioSvrT<P>::CbSendDone(UserValue user, void *stream) {
  if (user <= 0) return;
  if (auto *hub = CurrentHub()) hub->DoSendDone(reinterpret_cast<TClient *>(user), stream);
}

// The template bodies are in this source file, so each policy in use has to be instantiated here.
template class TMainThreadT<DataPolicy>;
template class TMainThreadT<ChatPolicy>;
template class TAsioSvrT<DataPolicy>;
template class TAsioSvrT<ChatPolicy>;

}  // namespace vtl::transport
