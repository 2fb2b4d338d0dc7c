#pragma once
// What differs between the data-server and the chat-server copies of the
// transport classes: the socket component instance they drive, where they
// lock, how a buffer is sent, and which failures they swallow.

#include <mutex>

#include "platform/asio/AsioApi.h"

namespace vtl::transport {

using UserValue = vtl::asio_component::UserValue;

struct DataPolicy {
  static constexpr const char *kName = "data";
  // Typed reads and the text/integer writes hold the buffer's send lock.
  static constexpr bool kLockedReadWrite = true;
  // A buffer longer than kPieceSize goes out in pieces of kPieceSize.
  static constexpr bool kPiecedWrite = true;
  static constexpr int kPieceSize = 1024;
  static constexpr bool kPoolLocked = true;
  static constexpr bool kCaseUnderDataLock = true;
  static constexpr bool kSwallowReceiveFailures = false;
  static constexpr bool kSwallowCloseFailures = true;
  static constexpr bool kFramingLock = true;
  static constexpr int32_t kNoliveTimeOut = 50000;

  static int32_t SetCallback(int32_t k, vtl::asio_component::TAsioCallback f) {
    return asio_data::Asio_SetCallback(k, f);
  }
  static int32_t Init(int32_t port) { return asio_data::Asio_init(port); }
  static int32_t SvrRun() { return asio_data::Asio_SvrRun(); }
  static int32_t Uninit() { return asio_data::Asio_Uninit(); }
  static int32_t ClientInit(int32_t *h) { return asio_data::Asio_Client_init(h); }
  static int32_t ConnToSvr(int32_t h, const char *ip, int32_t port, UserValue u) {
    return asio_data::Asio_Client_conntosvr(h, ip, port, u);
  }
  static int32_t ClientSend(int32_t h, const char *b, int32_t n) { return asio_data::Asio_Client_senddata(h, b, n); }
  static int32_t QueuedSend(void *s, int32_t h, const char *b, int32_t n) {
    return asio_data::Asio_senddata(s, h, b, n);
  }
  static int32_t DisConn(int32_t h) { return asio_data::Asio_Client_DisConn(h); }
  // The data component has no call of its own for accepted connections.
  static int32_t CloseAccepted(int32_t h) { return asio_data::Asio_Client_DisConn(h); }
  static vtl::asio_component::TAsioComponent &Component() { return asio_data::Component(); }
};

struct ChatPolicy {
  static constexpr const char *kName = "chat";
  static constexpr bool kLockedReadWrite = false;
  static constexpr bool kPiecedWrite = false;
  static constexpr int kPieceSize = 1024;
  static constexpr bool kPoolLocked = false;
  static constexpr bool kCaseUnderDataLock = false;
  static constexpr bool kSwallowReceiveFailures = true;
  static constexpr bool kSwallowCloseFailures = false;
  static constexpr bool kFramingLock = false;
  static constexpr int32_t kNoliveTimeOut = 1000000;

  static int32_t SetCallback(int32_t k, vtl::asio_component::TAsioCallback f) {
    return asio_chat::Asio_SetCallback(k, f);
  }
  static int32_t Init(int32_t port) { return asio_chat::Asio_init(port); }
  static int32_t SvrRun() { return asio_chat::Asio_SvrRun(); }
  static int32_t Uninit() { return asio_chat::Asio_Uninit(); }
  static int32_t ClientInit(int32_t *h) { return asio_chat::Asio_Client_init(h); }
  static int32_t ConnToSvr(int32_t h, const char *ip, int32_t port, UserValue u) {
    return asio_chat::Asio_Client_conntosvr(h, ip, port, u);
  }
  static int32_t ClientSend(int32_t h, const char *b, int32_t n) { return asio_chat::Asio_Client_senddata(h, b, n); }
  static int32_t QueuedSend(void *s, int32_t h, const char *b, int32_t n) {
    return asio_chat::Asio_senddata(s, h, b, n);
  }
  static int32_t DisConn(int32_t h) { return asio_chat::Asio_Client_DisConn(h); }
  static int32_t CloseAccepted(int32_t h) { return asio_chat::Asio_closesocket(h); }
  static vtl::asio_component::TAsioComponent &Component() { return asio_chat::Component(); }
};

// Takes a re-entrant lock only when the copy's policy says so.
template <bool On>
class TCondLock {
 public:
  explicit TCondLock(std::recursive_mutex &m) : FLock(m, std::defer_lock) {
    if constexpr (On) FLock.lock();
  }

 private:
  std::unique_lock<std::recursive_mutex> FLock;
};

}  // namespace vtl::transport
