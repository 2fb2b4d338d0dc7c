#pragma once
// Receive buffer and double-buffered queued send of one connection.
//
// Received bytes are appended to Memory (its position is the end of the
// data); readers take them from CurrPost on. Appending, compaction and
// copying out hold FDataLock. Waiting readers sleep on a condition variable
// that an append or the loss of the transport wakes at once.

#include <QByteArray>
#include <QString>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

#include "transport/MemPools.h"
#include "transport/MemStream.h"
#include "transport/TransportPolicy.h"

namespace vtl::transport {

template <class P>
class TAsioClientT;

// Compaction runs when the end of the data passes this many bytes.
inline constexpr int64_t kCompactThreshold = 512000;
// Size of the copy area Gbuff; copies that would pass its end are cut.
inline constexpr int kGbuffSize = 2112;

template <class P>
class TAsioDataBufferT {
 public:
  explicit TAsioDataBufferT(TAsioClientT<P> *Iparent);
  TAsioDataBufferT(const TAsioDataBufferT &) = delete;
  TAsioDataBufferT &operator=(const TAsioDataBufferT &) = delete;

  int32_t state() const { return Fstate; }
  void setState(int32_t Ivalue);

  // Appends received bytes.
  void Indata(const char *Idata, int32_t ilen);
  // Unread byte count.
  int64_t GetCanUseSize();
  // Take bytes at CurrPost (the caller made sure they are there); with
  // IrcvGob they are also copied into Gbuff at ReadPos.
  int32_t ReadBuff(char *Ibuffer, int32_t Ilen, bool IrcvGob);
  int32_t ReadInteger(bool IrcvGob, bool ITrans);
  QByteArray ReadStr(int32_t Ilen, bool IrcvGob);
  // Moves the unread tail to the start once the data end passes 512,000.
  void ReLoadData();
  // Empties the receive stream.
  void Reset();

  // Queued writes: each takes a kind "6" item, fills it and queues it.
  void Write(const char *IBuffer, int32_t Ilen);
  void Write(const QByteArray &IStr);
  void Writeinteger(int32_t Iin, bool Ihtn);
  TPoolItem *BeginMakeData();
  void MakeData_Write(TPoolItem *Iitem, const char *IBuffer, int32_t Ilen);
  void MakeData_Write(TPoolItem *Iitem, const QByteArray &IStr);
  void MakeData_Writeinteger(TPoolItem *Iitem, int32_t Iin, bool Ihtn);
  void EndMakeData(TPoolItem *Iitem);

  void PushSendData(TPoolItem *Idata);
  TPoolItem *GetSendData();
  bool IshaveSenddata();
  void ChangeSendDataBuffer();

  // Asks the hub to close the owning connection.
  void Disconnect();
  // One delivery to the hub's data handler, then compaction.
  void DoCase();

  // Wakes readers waiting for bytes (new data or a lost transport).
  void WakeReaders();
  // Waits at most Iwait for n unread bytes or for Istop to hold.
  template <class Stop>
  void WaitData(int64_t n, std::chrono::milliseconds Iwait, Stop Istop) {
    std::unique_lock lk(FWaitLock);
    FWaitCv.wait_for(lk, Iwait, [&] { return Istop() || GetCanUseSize() >= n; });
  }

  // Receive stream: data end and allocated size.
  int64_t MemoryPosition() const { return FMemPos.load(); }
  int64_t MemorySize() const { return FMemSize.load(); }

  std::atomic<int64_t> CurrPost{0};
  int32_t ReadPos = 0;
  std::recursive_mutex FDataLock;
  std::recursive_mutex FSendLock;
  // Guards the double buffer and the queue. Kept apart from FSendLock so
  // that a send completion never waits behind a typed read holding it.
  std::recursive_mutex FQueueLock;
  TAsioClientT<P> *Parent;
  int32_t Casestate = 0;
  int32_t llen = 0;
  int32_t headCount = 0;
  std::array<char, kGbuffSize> Gbuff{};
  int32_t WantData = 8;
  std::deque<TPoolItem *> SendQeue;
  TMemStream Data1;
  TMemStream data2;
  TMemStream *Writedata = &Data1;
  TMemStream *SendData = &Data1;

 private:
  void CopyToGbuff(const char *Ibytes, int32_t Ilen);
  void Append(const char *Idata, int64_t Ilen);

  int32_t Fstate = 1;
  std::vector<char> FMemory;
  std::atomic<int64_t> FMemPos{0};
  std::atomic<int64_t> FMemSize{0};
  std::mutex FWaitLock;
  std::condition_variable FWaitCv;
};

extern template class TAsioDataBufferT<DataPolicy>;
extern template class TAsioDataBufferT<ChatPolicy>;

}  // namespace vtl::transport
