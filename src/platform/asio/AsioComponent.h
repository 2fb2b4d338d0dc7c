#pragma once
// The socket component: plain TCP connections driven by one event loop, with
// the flat function set and the four callbacks the transport layer expects.
//
// One TAsioComponent is one component instance. The program has two of them,
// reached through the free functions in AsioApi.h: asio_data (data server)
// and asio_chat (chat server). Bytes pass unchanged; framing is the callers'.
//
// Threads: Asio_SvrRun runs the event loop on the caller's thread (the hub
// thread); receive, send-completed and peer-drop callbacks run there. A
// connect is synchronous on the caller's thread with a bounded time-out.
// Asio_Client_senddata writes synchronously on the caller's thread;
// Asio_senddata copies the bytes and queues them for the loop.
//
// After the application closes a connection (Asio_Client_DisConn or
// Asio_closesocket) the disconnect callback has been raised exactly once by
// the time the call returns, and no further callback for that connection
// follows, so its owner may free the user object right away.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace vtl::asio_component {

// User value carried back by callbacks 2-4: the connection object's address.
using UserValue = std::intptr_t;

// Callback 1: handle, peer address, peer port, address of the user value,
// address of a 32-bit integer.
using TAcceptProc = void (*)(int32_t handle, const char *peerIp, int32_t peerPort, UserValue *user, int32_t *value);
// Callback 2: the connection ended.
using TDisconnectProc = void (*)(UserValue user);
// Callback 3: bytes received; the fourth value is always 0.
using TReceiveProc = void (*)(const char *buffer, int32_t length, UserValue user, int32_t extra);
// Callback 4: a queued send finished (successfully or not); stream is the
// caller's tag given to Asio_senddata.
using TSendDoneProc = void (*)(UserValue user, void *stream);

// Generic callback type for Asio_SetCallback; convert with AsioCallback().
using TAsioCallback = void (*)();
template <class F>
TAsioCallback AsioCallback(F fn) {
  return reinterpret_cast<TAsioCallback>(fn);
}

class TAsioComponent {
 public:
  TAsioComponent();
  ~TAsioComponent();
  TAsioComponent(const TAsioComponent &) = delete;
  TAsioComponent &operator=(const TAsioComponent &) = delete;

  // The component's functions (see AsioApi.h for their contract).
  int32_t SetCallback(int32_t kind, TAsioCallback fn);
  int32_t Init(int32_t port);
  int32_t SvrRun();
  int32_t Uninit();
  int32_t ClientInit(int32_t *handle);
  int32_t ClientConnToSvr(int32_t handle, const char *ip, int32_t port, UserValue user);
  int32_t ClientSendData(int32_t handle, const char *buffer, int32_t length);
  int32_t SendData(void *stream, int32_t handle, const char *buffer, int32_t length);
  int32_t ClientDisConn(int32_t handle);
  int32_t CloseSocket(int32_t handle);

  // Listens on addr:port in addition to what Init opened; returns the port
  // actually bound (useful with port 0), or 0 on failure.
  uint16_t Listen(const std::string &addr, uint16_t port);

  // Connect time-out in milliseconds (default 3000).
  void SetConnectTimeOut(int ms) { FConnectTimeOut = ms; }

  // Observer of every synchronous send: handle and byte count. Lets tests
  // and diagnostics see how a caller split its writes.
  void SetSendObserver(std::function<void(int32_t, int32_t)> fn);

  // Number of connections the component currently knows.
  int ConnectionCount() const;

 private:
  struct Impl;
  struct Conn;
  std::unique_ptr<Impl> d;
  int FConnectTimeOut = 3000;
};

}  // namespace vtl::asio_component
