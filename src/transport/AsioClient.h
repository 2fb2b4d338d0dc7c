#pragma once
// One TCP connection through the socket component: blocking typed reads over
// the receive buffer, direct sends, and the queued double-buffered send.
//
// A typed read of n bytes waits until n unread bytes are buffered, the
// transport drops (result -1, or empty text), or the read time-out passes
// (treated as a drop: the connection is closed so that a late reply cannot
// be taken for the answer to the next request).

#include <QByteArray>
#include <QString>
#include <atomic>
#include <memory>
#include <mutex>

#include "transport/AsioDataBuffer.h"
#include "transport/MemPools.h"
#include "transport/TransportPolicy.h"

namespace vtl::transport {

template <class P>
class TAsioSvrT;

// Reads longer than this are refused without waiting or allocating.
inline constexpr int32_t kMaxReadLength = 64 * 1024 * 1024;
// Largest request held back to go out in one send.
inline constexpr int32_t kMaxCork = 64 * 1024;
// Default bound on a typed read's wait, in milliseconds.
inline constexpr int kDefaultReadTimeOut = 120000;

template <class P>
class TAsioClientT {
 public:
  TAsioClientT();
  virtual ~TAsioClientT();
  TAsioClientT(const TAsioClientT &) = delete;
  TAsioClientT &operator=(const TAsioClientT &) = delete;

  // Makes sure the component's hub runs, then gets a socket handle.
  bool InitAsioClient();
  // Iip is dotted IPv4 text.
  bool ConnToSvr(const QByteArray &Iip, int32_t Iport);
  bool CloseConn();
  bool IsConning() const { return FisConning.load(); }
  // Unread byte count, or -1 while the transport is down.
  int64_t ReceiveLength();

  int32_t ReadBuffer(char *Ibuffer, int32_t Ilen);
  int32_t Readinteger(bool Itrans);
  // Ilen bytes of ANSI text.
  QString ReadStr(int32_t Ilen);
  // Ilen raw bytes (empty on failure).
  QByteArray ReadBytes(int32_t Ilen);

  int32_t Writeinteger(int32_t Iint, bool ITrans);
  int32_t Write(const char *Ibuffer, int32_t Ilen);
  // Text as ANSI bytes, one send.
  int32_t Write(const QString &Istr);
  int32_t WriteString(const QString &Istr);
  // Raw bytes, one send.
  int32_t WriteBytes(const QByteArray &Ibytes);

  // Queued send of a pool item's bytes; the item goes back to the pool.
  void SendData(TPoolItem *Idata);
  // Swaps the send buffers and hands the filled one to the component.
  void SendData();

  // Holds back the next Ilen bytes of direct sends and hands them to the
  // component in one send once they are all written (a request whose head
  // announces its length), so a request travels as one segment. The bytes
  // also go out when a typed read starts or the connection is closed.
  // Lengths over kMaxCork are not held back.
  void CorkNext(int32_t Ilen);
  // Sends whatever is held back; false when the send failed.
  bool FlushCork();

  // Bound on a typed read's wait (ms); 0 waits while the transport is up.
  void SetReadTimeOut(int Ims) { FReadTimeOut = Ims; }
  int ReadTimeOut() const { return FReadTimeOut; }

  int32_t clientkind = 0;
  std::atomic<bool> FisConning{false};
  TAsioSvrT<P> *Parent = nullptr;
  QString Guid;
  std::atomic<int32_t> Socketptr{0};
  QString PeerIP;
  uint16_t PeerPort = 0;
  int32_t State = 0;
  std::atomic<uint32_t> ConnTime{0};
  std::atomic<uint32_t> LiveTime{0};
  std::atomic<uint32_t> ReConnTime{0};
  std::atomic<int32_t> RcvCount{0};
  std::atomic<int32_t> SendCount{0};
  std::atomic<bool> iscasing{false};
  std::atomic<bool> isInCaseList{false};
  std::atomic<int32_t> SendRef{0};
  std::atomic<uint32_t> DeadTime{0};
  std::atomic<uint32_t> lastcasetime{0};
  int32_t ConnState = 0;
  void *userdata = nullptr;
  std::unique_ptr<TMemPoolsT<P>> MemPool;
  std::unique_ptr<TAsioDataBufferT<P>> FBuffer;
  // Both names refer to the connection's one buffer.
  TAsioDataBufferT<P> *Socket = nullptr;
  TAsioDataBufferT<P> *RcvDataBuffer = nullptr;

  // Called when the transport goes down: clears the flag, wakes readers.
  void TransportLost();

 private:
  bool WaitForBytes(int64_t n);
  int32_t SendRaw(const char *Ibuffer, int32_t Ilen);

  bool FlushCorkLocked();

  std::atomic<int> FReadTimeOut{kDefaultReadTimeOut};
  // The handle last obtained; the destructor uses it to wait for a
  // callback still running for this object.
  int32_t FLastHandle = 0;
  std::recursive_mutex FCorkLock;
  QByteArray FCorkBuf;
  int64_t FCorkLeft = 0;
};

extern template class TAsioClientT<DataPolicy>;
extern template class TAsioClientT<ChatPolicy>;

}  // namespace vtl::transport
