#pragma once
// The two socket component instances as flat function sets: asio_data for
// the data-server connection, asio_chat for the chat-server connection. Both
// have the same functions; only asio_chat has Asio_closesocket.
//
//  Asio_SetCallback(kind 1-4, fn)        register a callback (AsioCallback(fn))
//  Asio_init(port)                       prepare the loop; port > 0 also listens
//                                        on all interfaces; 0 accepts nothing
//  Asio_SvrRun()                         run the loop until Asio_Uninit
//  Asio_Uninit()                         stop the loop, close every connection
//  Asio_Client_init(&handle)             new handle; returns non-zero on success
//  Asio_Client_conntosvr(h, ip, port, u) > 0 once connected (3 s time-out)
//  Asio_Client_senddata(h, buf, len)     synchronous; non-zero when taken, 0 = lost
//  Asio_senddata(stream, h, buf, len)    queued; callback 4 reports completion
//  Asio_Client_DisConn(h)                1 when closed; raises callback 2 once
//  Asio_closesocket(h)                   closes an accepted connection (chat only)

#include "platform/asio/AsioComponent.h"

namespace vtl::asio_data {
using vtl::asio_component::AsioCallback;
using vtl::asio_component::TAsioCallback;
using vtl::asio_component::UserValue;
vtl::asio_component::TAsioComponent &Component();
int32_t Asio_SetCallback(int32_t kind, TAsioCallback fn);
int32_t Asio_init(int32_t port);
int32_t Asio_SvrRun();
int32_t Asio_Uninit();
int32_t Asio_Client_init(int32_t *handle);
int32_t Asio_Client_conntosvr(int32_t handle, const char *ip, int32_t port, UserValue user);
int32_t Asio_Client_senddata(int32_t handle, const char *buffer, int32_t length);
int32_t Asio_senddata(void *stream, int32_t handle, const char *buffer, int32_t length);
int32_t Asio_Client_DisConn(int32_t handle);
}  // namespace vtl::asio_data

namespace vtl::asio_chat {
using vtl::asio_component::AsioCallback;
using vtl::asio_component::TAsioCallback;
using vtl::asio_component::UserValue;
vtl::asio_component::TAsioComponent &Component();
int32_t Asio_SetCallback(int32_t kind, TAsioCallback fn);
int32_t Asio_init(int32_t port);
int32_t Asio_SvrRun();
int32_t Asio_Uninit();
int32_t Asio_Client_init(int32_t *handle);
int32_t Asio_Client_conntosvr(int32_t handle, const char *ip, int32_t port, UserValue user);
int32_t Asio_Client_senddata(int32_t handle, const char *buffer, int32_t length);
int32_t Asio_senddata(void *stream, int32_t handle, const char *buffer, int32_t length);
int32_t Asio_Client_DisConn(int32_t handle);
int32_t Asio_closesocket(int32_t handle);
}  // namespace vtl::asio_chat
