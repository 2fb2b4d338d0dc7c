/*
 * Forwards two identical sets of free functions to two separate TAsioComponent objects. One macro
 * writes the set for a namespace, and the index given to it picks the object through Instance.
 * Nothing is kept here beyond the two objects, so results and failures are those of the component.
 */
#include "platform/asio/AsioApi.h"

namespace vtl::asio_component {
namespace {
// Never destroyed: connection and hub objects may still reach the
// component while the program's static objects are being torn down.
TAsioComponent &Instance(int which) {
  // The first call for either index creates both objects, and the language makes that
  // initialisation thread-safe. The index is not checked, so it must be 0 or 1.
  static TAsioComponent *instances[2] = {new TAsioComponent, new TAsioComponent};
  return *instances[which];
}
}  // namespace
}  // namespace vtl::asio_component

// Unqualified Component() resolves inside NS, which ties each wrapper to its own instance. A
// function added here also needs its declaration in both namespaces of the header.
#define VTL_ASIO_FACADE(NS, INDEX)                                                                       \
  namespace vtl::NS {                                                                                    \
  vtl::asio_component::TAsioComponent &Component() { return vtl::asio_component::Instance(INDEX); }      \
  int32_t Asio_SetCallback(int32_t kind, TAsioCallback fn) { return Component().SetCallback(kind, fn); } \
  int32_t Asio_init(int32_t port) { return Component().Init(port); }                                     \
  int32_t Asio_SvrRun() { return Component().SvrRun(); }                                                 \
  int32_t Asio_Uninit() { return Component().Uninit(); }                                                 \
  int32_t Asio_Client_init(int32_t *handle) { return Component().ClientInit(handle); }                   \
  int32_t Asio_Client_conntosvr(int32_t handle, const char *ip, int32_t port, UserValue user) {          \
    return Component().ClientConnToSvr(handle, ip, port, user);                                          \
  }                                                                                                      \
  int32_t Asio_Client_senddata(int32_t handle, const char *buffer, int32_t length) {                     \
    return Component().ClientSendData(handle, buffer, length);                                           \
  }                                                                                                      \
  int32_t Asio_senddata(void *stream, int32_t handle, const char *buffer, int32_t length) {              \
    return Component().SendData(stream, handle, buffer, length);                                         \
  }                                                                                                      \
  int32_t Asio_Client_DisConn(int32_t handle) { return Component().ClientDisConn(handle); }              \
  }

// Both instances number their handles from 1, so handle 1 can exist in each and name different
// connections; a handle must go back to the namespace that issued it.
VTL_ASIO_FACADE(asio_data, 0)
VTL_ASIO_FACADE(asio_chat, 1)

namespace vtl::asio_chat {
int32_t Asio_closesocket(int32_t handle) { return Component().CloseSocket(handle); }
}  // namespace vtl::asio_chat
