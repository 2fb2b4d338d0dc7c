/*
 * Carries blocking typed reads and writes over one socket handle of the component chosen by the
 * policy P. Reads wait on the receive buffer, which the hub's callbacks fill, then copy the bytes
 * out and compact it. Direct writes go through SendRaw, which sends at once or gathers bytes until
 * an announced length is complete. Queued writes use the two send streams in FBuffer, with SendRef
 * counting the sends not yet reported done. FisConning gates the waits and falls in TransportLost.
 */
#include "transport/AsioClient.h"

#include <chrono>
#include <thread>

#include "platform/core/LogCaught.h"
#include "protocol/AnsiCodec.h"
#include "protocol/WireInt.h"
#include "transport/AsioSvr.h"

namespace vtl::transport {

namespace {
// Number of yields WaitForBytes may spend before it sleeps on the buffer's condition variable.
constexpr int kSpinLooks = 50;
}  // namespace

// Socket and RcvDataBuffer are aliases of the buffer that FBuffer owns; they must not be deleted.
template <class P>
TAsioClientT<P>::TAsioClientT()
    : MemPool(std::make_unique<TMemPoolsT<P>>()), FBuffer(std::make_unique<TAsioDataBufferT<P>>(this)) {
  Socket = FBuffer.get();
  RcvDataBuffer = FBuffer.get();
  FBuffer->WantData = 8;
}

template <class P>
TAsioClientT<P>::~TAsioClientT() {
  // The component must not call back into a freed object. A disconnect
  // callback may still be running (it clears Socketptr first); closing the
  // last handle again waits for it to finish.
  try {
    // An open handle takes the normal close, which also sends held-back bytes; otherwise only the
    // remembered handle is closed again.
    if (Socketptr.load() > 0)
      CloseConn();
    else if (FLastHandle > 0)
      P::DisConn(FLastHandle);
  } catch (...) {
    // An exception leaving a destructor would end the program, so it stops here.
    vtl::LogCaught(P::kName, "closing a connection on destruction");
  }
}

// The handle is kept twice: Socketptr is zeroed on close or disconnect, while FLastHandle survives
// for the destructor. A handle still 0 after ClientInit counts as failure.
template <class P>
bool TAsioClientT<P>::InitAsioClient() {
  TAsioSvrT<P>::EnsureHub();
  int32_t handle = 0;
  P::ClientInit(&handle);
  Socketptr = handle;
  FLastHandle = handle;
  return handle != 0;
}

template <class P>
bool TAsioClientT<P>::ConnToSvr(const QByteArray &Iip, int32_t Iport) {
  // A connection is always made on a fresh socket: an earlier one that is
  // still open (or half-dead after a failed send) is closed first.
  if (Socketptr.load() > 0) CloseConn();
  if (Socketptr.load() == 0 && !InitAsioClient()) return false;
  // Bytes left from the previous connection would otherwise be read as the first reply on this
  // one. It must happen before connecting, as new bytes may arrive right after.
  FBuffer->Reset();
  const QByteArray ip = Iip;  // keeps a terminating zero for the component
  // The object's own address is the user value that the hub's callbacks cast back to a client.
  if (P::ConnToSvr(Socketptr.load(), ip.constData(), Iport, reinterpret_cast<UserValue>(this)) > 0) {
    FisConning = true;
    return true;
  }
  return false;
}

// Returns false when there is no handle to close. The disconnect itself does not clear FisConning;
// that is left to TransportLost.
template <class P>
bool TAsioClientT<P>::CloseConn() {
  if (Socketptr.load() > 0) FlushCork();
  // Read again after the flush, because a disconnect callback may have cleared it meanwhile.
  const int32_t handle = Socketptr.load();
  if (handle <= 0) return false;
  if constexpr (P::kSwallowCloseFailures) {
    try {
      const bool ok = P::DisConn(handle) == 1;
      Socketptr = 0;
      return ok;
    } catch (...) {
      vtl::LogCaught(P::kName, "closing a connection");
      return false;
    }
  } else {
    const bool ok = P::DisConn(handle) == 1;
    Socketptr = 0;
    return ok;
  }
}

// The flag falls before the wake-up, so a woken reader sees the drop and gives up instead of
// sleeping again.
template <class P>
void TAsioClientT<P>::TransportLost() {
  FisConning = false;
  FBuffer->WakeReaders();
}

// The -1 is below every valid length, even 0, so a wait on a dropped connection is not satisfied
// by bytes still buffered.
template <class P>
int64_t TAsioClientT<P>::ReceiveLength() {
  if (!FisConning.load()) return -1;
  return FBuffer->GetCanUseSize();
}

template <class P>
bool TAsioClientT<P>::WaitForBytes(int64_t n) {
  using clock = std::chrono::steady_clock;
  // Taken before the flush and the yields, so both count against the time-out.
  const auto start = clock::now();
  FlushCork();  // a request still held back must go out before waiting
  // A reply to a short request often arrives within microseconds; look a
  // few times before sleeping so that the reader need not be woken.
  for (int spin = 0; spin < kSpinLooks && ReceiveLength() < n && FisConning.load(); ++spin) std::this_thread::yield();
  while (ReceiveLength() < n) {
    if (!FisConning.load()) return false;
    // The bound covers the whole wait, not the gap between bytes: at 120000 ms a reply that
    // trickles in for longer is cut off.
    if (FReadTimeOut > 0 && clock::now() - start >= std::chrono::milliseconds(FReadTimeOut)) {
      CloseConn();
      TransportLost();
      return false;
    }
    // Woken at once by new bytes or a drop; the 1 ms bound is a fallback.
    FBuffer->WaitData(n, std::chrono::milliseconds(1), [this] { return !FisConning.load(); });
  }
  return true;
}

// All or nothing: the result is Ilen or -1. With kLockedReadWrite the lock spans wait and copy, so
// two typed reads cannot both count on the same bytes.
template <class P>
int32_t TAsioClientT<P>::ReadBuffer(char *Ibuffer, int32_t Ilen) {
  if (Ilen < 0 || Ilen > kMaxReadLength || (Ilen > 0 && !Ibuffer)) return -1;
  TCondLock<P::kLockedReadWrite> lock(FBuffer->FSendLock);
  if (!WaitForBytes(Ilen)) return -1;
  FBuffer->ReadBuff(Ibuffer, Ilen, false);
  FBuffer->ReLoadData();
  return Ilen;
}

// A failed wait gives -1, which is also a possible received value.
template <class P>
int32_t TAsioClientT<P>::Readinteger(bool Itrans) {
  TCondLock<P::kLockedReadWrite> lock(FBuffer->FSendLock);
  if (!WaitForBytes(4)) return -1;
  const int32_t v = FBuffer->ReadInteger(false, Itrans);
  FBuffer->ReLoadData();
  return v;
}

template <class P>
QByteArray TAsioClientT<P>::ReadBytes(int32_t Ilen) {
  if (Ilen < 0 || Ilen > kMaxReadLength) return {};
  TCondLock<P::kLockedReadWrite> lock(FBuffer->FSendLock);
  if (!WaitForBytes(Ilen)) return {};
  QByteArray out = FBuffer->ReadStr(Ilen, false);
  FBuffer->ReLoadData();
  return out;
}

// Ilen counts bytes before decoding, so the text can have fewer characters.
template <class P>
QString TAsioClientT<P>::ReadStr(int32_t Ilen) {
  return vtl::FromAnsi(ReadBytes(Ilen));
}

// Bytes held earlier go out first, which keeps the order of writing. After CorkNext(12), a write
// of 4 leaves 8 to come, and a write of 8 sends all 12 together.
template <class P>
void TAsioClientT<P>::CorkNext(int32_t Ilen) {
  std::lock_guard g(FCorkLock);
  FlushCorkLocked();
  if (Ilen > 0 && Ilen <= kMaxCork) FCorkLeft = Ilen;
}

template <class P>
bool TAsioClientT<P>::FlushCork() {
  std::lock_guard g(FCorkLock);
  return FlushCorkLocked();
}

// The caller holds FCorkLock. The hold ends even if fewer bytes than announced were written.
template <class P>
bool TAsioClientT<P>::FlushCorkLocked() {
  FCorkLeft = 0;
  if (FCorkBuf.isEmpty()) return true;
  QByteArray out;
  // Emptied before the send, so a failed send leaves nothing behind to go out on a later
  // connection.
  out.swap(FCorkBuf);
  if (P::ClientSend(Socketptr.load(), out.constData(), int32_t(out.size())) == 0) {
    TransportLost();
    return false;
  }
  return true;
}

// For held-back bytes a result of Ilen means accepted, not sent.
template <class P>
int32_t TAsioClientT<P>::SendRaw(const char *Ibuffer, int32_t Ilen) {
  {
    std::lock_guard g(FCorkLock);
    if (FCorkLeft > 0) {
      FCorkBuf.append(Ibuffer, Ilen);
      FCorkLeft -= Ilen;
      // An overrun goes out whole: with 10 announced, writes of 4 and 8 leave 6, then -2, and 12
      // bytes are sent.
      if (FCorkLeft > 0) return Ilen;
      return FlushCorkLocked() ? Ilen : -1;
    }
  }
  if (P::ClientSend(Socketptr.load(), Ibuffer, Ilen) == 0) {
    TransportLost();
    return -1;
  }
  return Ilen;
}

template <class P>
int32_t TAsioClientT<P>::Writeinteger(int32_t Iint, bool ITrans) {
  TCondLock<P::kLockedReadWrite> lock(FBuffer->FSendLock);
  char raw[4];
  if (ITrans)
    wire::PutInt32(raw, Iint);
  else
    std::memcpy(raw, &Iint, 4);
  return SendRaw(raw, 4) < 0 ? -1 : 4;
}

template <class P>
int32_t TAsioClientT<P>::Write(const char *Ibuffer, int32_t Ilen) {
  if (Ilen < 0 || (Ilen > 0 && !Ibuffer)) return -1;
  if (Ilen == 0) return 0;
  if constexpr (P::kPiecedWrite) {
    int32_t sent = 0;
    while (sent < Ilen) {
      const int32_t piece = Ilen - sent < P::kPieceSize ? Ilen - sent : P::kPieceSize;
      // The result is -1 even when earlier pieces were already handed over.
      if (SendRaw(Ibuffer + sent, piece) < 0) return -1;
      sent += piece;
    }
    return sent;
  } else {
    return SendRaw(Ibuffer, Ilen);
  }
}

template <class P>
int32_t TAsioClientT<P>::WriteBytes(const QByteArray &Ibytes) {
  TCondLock<P::kLockedReadWrite> lock(FBuffer->FSendLock);
  if (Ibytes.isEmpty()) return 0;
  return SendRaw(Ibytes.constData(), int32_t(Ibytes.size()));
}

template <class P>
int32_t TAsioClientT<P>::Write(const QString &Istr) {
  return WriteBytes(vtl::ToAnsi(Istr));
}

template <class P>
int32_t TAsioClientT<P>::WriteString(const QString &Istr) {
  return WriteBytes(vtl::ToAnsi(Istr));
}

// Bytes join those waiting in Writedata. If a send is in flight, its completion in DoSendDone
// starts the next one.
template <class P>
void TAsioClientT<P>::SendData(TPoolItem *Idata) {
  if (!Idata || !Idata->FMem) return;
  std::lock_guard g(FBuffer->FQueueLock);
  FBuffer->Writedata->Write(Idata->FMem->Data(), Idata->FMem->Position());
  TMemPoolsT<P>::BackBuff(Idata);
  if (SendRef.load() <= 0) {
    SendData();
  } else {
    Idata->UserPtr = this;
  }
}

template <class P>
void TAsioClientT<P>::SendData() {
  std::lock_guard g(FBuffer->FQueueLock);
  // Without a socket the bytes wait; nothing would report their completion.
  if (Socketptr.load() <= 0 || !FBuffer->IshaveSenddata()) return;
  FBuffer->ChangeSendDataBuffer();
  TMemStream *s = FBuffer->SendData;
  // Counted before the hand-over, since the completion lowers it and CheckDeadClients spares a
  // connection while it is nonzero.
  ++SendRef;
  if (P::QueuedSend(s, Socketptr.load(), s->Data(), int32_t(s->Position())) == 0) {
    // The component refused it: no completion will come.
    --SendRef;
    TransportLost();
  }
}

template class TAsioClientT<DataPolicy>;
template class TAsioClientT<ChatPolicy>;

}  // namespace vtl::transport
