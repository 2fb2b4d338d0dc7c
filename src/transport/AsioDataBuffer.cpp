/*
 * Keeps received bytes in one growing array, where the unread part lies between CurrPost and
 * FMemPos. Indata appends and wakes waiting readers, the read methods advance CurrPost, and
 * ReLoadData moves the unread tail back to the start. Outgoing messages are built in a pool item
 * between BeginMakeData and EndMakeData; the owning client then copies them into one of two
 * streams that swap roles at each send. FDataLock covers the receive side and FQueueLock the send
 * side.
 */
#include "transport/AsioDataBuffer.h"

#include <cstring>

#include "platform/core/LogCaught.h"
#include "protocol/WireInt.h"
#include "transport/AsioClient.h"
#include "transport/AsioSvr.h"

namespace vtl::transport {

template <class P>
TAsioDataBufferT<P>::TAsioDataBufferT(TAsioClientT<P> *Iparent) : Parent(Iparent) {}

// State 1 rewinds the copy area, so the next copied bytes land at the start of Gbuff.
template <class P>
void TAsioDataBufferT<P>::setState(int32_t Ivalue) {
  Fstate = Ivalue;
  if (Ivalue == 1) ReadPos = 0;
}

// The caller holds FDataLock, because growing can move the array under a reader.
template <class P>
void TAsioDataBufferT<P>::Append(const char *Idata, int64_t Ilen) {
  const int64_t pos = FMemPos.load();
  if (pos + Ilen > int64_t(FMemory.size())) {
    // Capacity doubles from at least 4096: a first append of 10000 bytes gives 4096, 8192, then
    // 16384.
    size_t cap = FMemory.size() < 4096 ? 4096 : FMemory.size();
    while (int64_t(cap) < pos + Ilen) cap *= 2;
    FMemory.resize(cap);
    FMemSize = int64_t(cap);
  }
  std::memcpy(FMemory.data() + pos, Idata, size_t(Ilen));
  FMemPos = pos + Ilen;
}

template <class P>
void TAsioDataBufferT<P>::Indata(const char *Idata, int32_t ilen) {
  {
    std::lock_guard g(FDataLock);
    if (ilen > 0 && Idata) Append(Idata, ilen);
    // With WantData 8, an arrival of 5 bytes leaves the flag alone and 3 more set it.
    if (FMemPos.load() - CurrPost.load() >= WantData && Parent) Parent->isInCaseList = true;
  }
  // Called with this method's hold on FDataLock released: a waiting reader holds FWaitLock while
  // it takes FDataLock, and the opposite order here could deadlock.
  WakeReaders();
}

// Taking FWaitLock keeps the notification from falling between a reader's test and its sleep.
template <class P>
void TAsioDataBufferT<P>::WakeReaders() {
  std::lock_guard g(FWaitLock);
  FWaitCv.notify_all();
}

// Both positions are read under the lock, so a compaction cannot change one of them in between.
template <class P>
int64_t TAsioDataBufferT<P>::GetCanUseSize() {
  std::lock_guard g(FDataLock);
  return FMemPos.load() - CurrPost.load();
}

// With ReadPos at 2110 and 4 bytes offered, 2 are copied and ReadPos stops at 2112; later copies
// do nothing until it is rewound.
template <class P>
void TAsioDataBufferT<P>::CopyToGbuff(const char *Ibytes, int32_t Ilen) {
  const int32_t room = kGbuffSize - ReadPos;
  const int32_t n = Ilen < room ? Ilen : room;
  if (n <= 0) return;
  std::memcpy(Gbuff.data() + ReadPos, Ibytes, size_t(n));
  ReadPos += n;
}

// Takes at most what is unread and returns that count, so a caller needing exactly Ilen bytes must
// wait for them first.
template <class P>
int32_t TAsioDataBufferT<P>::ReadBuff(char *Ibuffer, int32_t Ilen, bool IrcvGob) {
  std::lock_guard g(FDataLock);
  const int64_t avail = FMemPos.load() - CurrPost.load();
  if (Ilen <= 0) return 0;
  if (Ilen > avail) Ilen = int32_t(avail);
  const char *src = FMemory.data() + CurrPost.load();
  std::memcpy(Ibuffer, src, size_t(Ilen));
  if (IrcvGob) CopyToGbuff(src, Ilen);
  CurrPost += Ilen;
  return Ilen;
}

template <class P>
int32_t TAsioDataBufferT<P>::ReadInteger(bool IrcvGob, bool ITrans) {
  // Zeroed because a short read leaves the missing bytes untouched.
  char raw[4] = {0, 0, 0, 0};
  ReadBuff(raw, 4, false);
  int32_t v;
  if (ITrans)
    v = wire::GetInt32(raw);
  else
    std::memcpy(&v, raw, 4);
  // Gbuff receives the converted value in host order, not the received bytes, which is why
  // ReadBuff above is told not to copy.
  if (IrcvGob) CopyToGbuff(reinterpret_cast<const char *>(&v), 4);
  return v;
}

template <class P>
QByteArray TAsioDataBufferT<P>::ReadStr(int32_t Ilen, bool IrcvGob) {
  if (Ilen <= 0) return {};
  // Held over both count and copy so the size stays right; ReadBuff takes the recursive lock
  // again.
  std::lock_guard g(FDataLock);
  const int64_t avail = FMemPos.load() - CurrPost.load();
  if (Ilen > avail) Ilen = int32_t(avail);
  QByteArray out(Ilen, Qt::Uninitialized);
  ReadBuff(out.data(), Ilen, IrcvGob);
  return out;
}

// With the end at 600000 and CurrPost at 599900, the last 100 bytes move to the front and the
// positions become 100 and 0. Pointers into the array are stale afterwards.
template <class P>
void TAsioDataBufferT<P>::ReLoadData() {
  std::lock_guard g(FDataLock);
  const int64_t pos = FMemPos.load();
  if (pos <= kCompactThreshold) return;
  const int64_t cur = CurrPost.load();
  const int64_t unread = cur < pos ? pos - cur : 0;
  // The two ranges can overlap, so memcpy would not do.
  if (unread > 0) std::memmove(FMemory.data(), FMemory.data() + cur, size_t(unread));
  FMemPos = unread;
  CurrPost = 0;
}

// Only positions are reset; the allocated array stays for reuse, and queued sends are not touched.
template <class P>
void TAsioDataBufferT<P>::Reset() {
  std::lock_guard g(FDataLock);
  FMemPos = 0;
  CurrPost = 0;
  ReadPos = 0;
}

template <class P>
TPoolItem *TAsioDataBufferT<P>::BeginMakeData() {
  TPoolItem *item = Parent->MemPool->GetBuff("6");
  // A reused item may still hold an earlier message's length, and the position is what SendData
  // takes as the byte count.
  item->FMem->SetPosition(0);
  return item;
}

template <class P>
void TAsioDataBufferT<P>::MakeData_Write(TPoolItem *Iitem, const char *IBuffer, int32_t Ilen) {
  if (Iitem && Ilen > 0) Iitem->FMem->Write(IBuffer, Ilen);
}

template <class P>
void TAsioDataBufferT<P>::MakeData_Write(TPoolItem *Iitem, const QByteArray &IStr) {
  MakeData_Write(Iitem, IStr.constData(), int32_t(IStr.size()));
}

template <class P>
void TAsioDataBufferT<P>::MakeData_Writeinteger(TPoolItem *Iitem, int32_t Iin, bool Ihtn) {
  char raw[4];
  if (Ihtn)
    wire::PutInt32(raw, Iin);
  else
    std::memcpy(raw, &Iin, 4);
  MakeData_Write(Iitem, raw, 4);
}

// Hands the item over for good: the client returns it to the pool, so the caller must not use it
// again.
template <class P>
void TAsioDataBufferT<P>::EndMakeData(TPoolItem *Iitem) {
  if (Iitem) Parent->SendData(Iitem);
}

template <class P>
void TAsioDataBufferT<P>::Write(const char *IBuffer, int32_t Ilen) {
  TPoolItem *item = BeginMakeData();
  MakeData_Write(item, IBuffer, Ilen);
  EndMakeData(item);
}

template <class P>
void TAsioDataBufferT<P>::Write(const QByteArray &IStr) {
  Write(IStr.constData(), int32_t(IStr.size()));
}

template <class P>
void TAsioDataBufferT<P>::Writeinteger(int32_t Iin, bool Ihtn) {
  TPoolItem *item = BeginMakeData();
  MakeData_Writeinteger(item, Iin, Ihtn);
  EndMakeData(item);
}

// This queue is separate from the two streams; IshaveSenddata does not look at it.
template <class P>
void TAsioDataBufferT<P>::PushSendData(TPoolItem *Idata) {
  std::lock_guard g(FQueueLock);
  SendQeue.push_back(Idata);
}

template <class P>
TPoolItem *TAsioDataBufferT<P>::GetSendData() {
  std::lock_guard g(FQueueLock);
  if (SendQeue.empty()) return nullptr;
  TPoolItem *item = SendQeue.front();
  SendQeue.pop_front();
  return item;
}

template <class P>
bool TAsioDataBufferT<P>::IshaveSenddata() {
  std::lock_guard g(FQueueLock);
  return Writedata->Position() > 0;
}

// Both pointers start at Data1, so the first swap sends Data1 and writes to data2. Rewinding the
// new write stream drops its old content, so an earlier send from it must be finished.
template <class P>
void TAsioDataBufferT<P>::ChangeSendDataBuffer() {
  std::lock_guard g(FQueueLock);
  if (Writedata == &Data1) {
    Writedata = &data2;
    SendData = &Data1;
  } else {
    Writedata = &Data1;
    SendData = &data2;
  }
  Writedata->SetPosition(0);
}

// A connection with no hub set closes itself directly.
template <class P>
void TAsioDataBufferT<P>::Disconnect() {
  if (Parent && Parent->Parent)
    Parent->Parent->DisConn(Parent);
  else if (Parent)
    Parent->CloseConn();
}

template <class P>
void TAsioDataBufferT<P>::DoCase() {
  auto hub = Parent ? Parent->Parent : nullptr;
  if (hub && hub->FOnCaseData) {
    // The lock is recursive, so the handler can call the read methods while it is held.
    TCondLock<P::kCaseUnderDataLock> lock(FDataLock);
    try {
      hub->FOnCaseData(Parent, WantData);
    } catch (...) {
      // A failing handler must not stop the worker.
      vtl::LogCaught(P::kName, "data handler");
    }
  }
  // Runs even without a handler or after one failed, so the array is still compacted.
  ReLoadData();
}

template class TAsioDataBufferT<DataPolicy>;
template class TAsioDataBufferT<ChatPolicy>;

}  // namespace vtl::transport
