/*
 * Runs a TAsioComponent against real loopback sockets and checks what it reports through its four
 * callbacks. The fixture installs the callbacks, calls Init and runs SvrRun on a thread of its
 * own; the callbacks append to the Events object behind gEvents, and the test thread waits on its
 * condition variable. The two threads share those records, so Events carries a mutex with them.
 * Shutting down has a fixed order: Uninit makes SvrRun return, the thread is joined, and only then
 * is gEvents cleared. The last test needs no loop and checks that the data and chat facades hold
 * separate components.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/asio/AsioApi.h"
#include "platform/asio/AsioComponent.h"
#include "support/CapturedWarnings.h"
#include "support/LoopbackPeer.h"

using namespace vtl::asio_component;
using vtl::test::TLoopbackPeer;

namespace {

// What the component reported through its callbacks.
struct Events {
  // Held by the callbacks while they append. It is not recursive, so a test must release it before
  // it calls Wait or anything that raises a callback.
  std::mutex lock;
  std::condition_variable cv;
  QByteArray received;
  std::vector<UserValue> disconnects;
  // The connection's user value with the stream pointer that was given to SendData, in order of
  // completion.
  std::vector<std::pair<UserValue, void *>> sendsDone;
  // One entry for each delivery, not for each byte or message.
  std::vector<std::thread::id> receiveThreads;
  std::vector<std::pair<int32_t, std::string>> accepts;
  // Handed out by OnAccept, so a test sets it before its peer connects.
  UserValue acceptUser = 0;

  // Returns the predicate's last result, so false means the time ran out. The predicate runs with
  // the lock held and must not take it again.
  template <class Pred>
  bool Wait(Pred p, int ms = 3000) {
    std::unique_lock lk(lock);
    return cv.wait_for(lk, std::chrono::milliseconds(ms), p);
  }
};
// The callbacks are free functions with no pointer to the fixture, so they find the running test's
// records here. It must stay set for as long as the component can call back.
Events *gEvents = nullptr;

// The address is copied into a std::string, so the record does not depend on the caller's buffer.
// The value written to user is the one OnDisconnect later gets for this connection.
void OnAccept(int32_t h, const char *ip, int32_t, UserValue *user, int32_t *value) {
  std::lock_guard g(gEvents->lock);
  gEvents->accepts.emplace_back(h, ip);
  *user = gEvents->acceptUser;
  *value = 8;
  gEvents->cv.notify_all();
}
void OnDisconnect(UserValue user) {
  std::lock_guard g(gEvents->lock);
  // Appending instead of setting a flag lets a test see a second call for the same connection.
  gEvents->disconnects.push_back(user);
  gEvents->cv.notify_all();
}
void OnReceive(const char *buf, int32_t len, UserValue, int32_t) {
  std::lock_guard g(gEvents->lock);
  gEvents->received.append(buf, len);
  gEvents->receiveThreads.push_back(std::this_thread::get_id());
  gEvents->cv.notify_all();
}
void OnSendDone(UserValue user, void *stream) {
  std::lock_guard g(gEvents->lock);
  gEvents->sendsDone.emplace_back(user, stream);
  gEvents->cv.notify_all();
}

// The members' order matters on destruction: loop and comp go before events, which the callbacks
// write to.
class AsioComponentTest : public ::testing::Test {
 protected:
  // The records and callbacks are in place before Init and before the loop starts, so no event can
  // come too early to be recorded.
  void SetUp() override {
    gEvents = &events;
    comp.SetCallback(1, AsioCallback(&OnAccept));
    comp.SetCallback(2, AsioCallback(&OnDisconnect));
    comp.SetCallback(3, AsioCallback(&OnReceive));
    comp.SetCallback(4, AsioCallback(&OnSendDone));
    ASSERT_EQ(comp.Init(0), 1);
    loop = std::thread([this] { comp.SvrRun(); });
  }
  void TearDown() override {
    // Uninit comes before join, because it is what lets SvrRun return. It also raises disconnects
    // for connections still open, so gEvents is cleared last.
    comp.Uninit();
    loop.join();
    gEvents = nullptr;
  }
  // Uses EXPECT, since ASSERT cannot be used in a function that returns a value; after a failed
  // connect the handle is still returned.
  int32_t Connect(uint16_t port, UserValue user) {
    int32_t h = 0;
    EXPECT_NE(comp.ClientInit(&h), 0);
    EXPECT_NE(h, 0);
    EXPECT_GT(comp.ClientConnToSvr(h, "127.0.0.1", port, user), 0);
    return h;
  }

  Events events;
  TAsioComponent comp;
  std::thread loop;
};

}  // namespace

TEST_F(AsioComponentTest, ReceivesOnTheLoopThread) {
  TLoopbackPeer peer;
  const int32_t h = Connect(peer.Port(), 77);
  ASSERT_TRUE(peer.WaitConnected());
  peer.Send("hello");
  // TCP keeps no message borders and "hello" may come in pieces, so the wait counts bytes, not
  // calls.
  ASSERT_TRUE(events.Wait([&] { return events.received.size() >= 5; }));
  EXPECT_EQ(events.received, QByteArray("hello"));
  std::lock_guard g(events.lock);
  for (auto id : events.receiveThreads) EXPECT_EQ(id, loop.get_id());
  (void)h;
}

// Fails on the first delivery after gFailNext is set.
std::atomic<bool> gFailNext{false};
void OnReceiveFailingOnce(const char *buf, int32_t len, UserValue user, int32_t kind) {
  // exchange reads and clears the flag in one step, so one delivery throws and is not recorded,
  // and the next goes on to OnReceive.
  if (gFailNext.exchange(false)) throw std::runtime_error("receiver not ready");
  OnReceive(buf, len, user, kind);
}

TEST_F(AsioComponentTest, FailingReceiverIsLoggedAndTheConnectionGoesOn) {
  vtl::test::TCapturedWarnings warnings;
  gFailNext = true;
  comp.SetCallback(3, AsioCallback(&OnReceiveFailingOnce));
  TLoopbackPeer peer;
  Connect(peer.Port(), 78);
  ASSERT_TRUE(peer.WaitConnected());
  peer.Send("lost");
  // Waiting for the warning also shows that "lost" has been consumed. If "kept" were sent earlier,
  // both could arrive in one delivery and be lost together.
  EXPECT_TRUE(warnings.WaitFor("receive callback failed: receiver not ready"))
      << warnings.Lines().join('\n').toStdString();
  peer.Send("kept");
  ASSERT_TRUE(events.Wait([&] { return events.received.size() >= 4; }));
  EXPECT_EQ(events.received, QByteArray("kept"));
  std::lock_guard g(events.lock);
  EXPECT_TRUE(events.disconnects.empty());
}

TEST_F(AsioComponentTest, SynchronousSendReachesPeerAndIsObserved) {
  TLoopbackPeer peer;
  std::vector<int32_t> sizes;
  // sizes is read below without a wait, so the test depends on the observer being called before
  // ClientSendData returns.
  comp.SetSendObserver([&](int32_t, int32_t n) { sizes.push_back(n); });
  const int32_t h = Connect(peer.Port(), 5);
  EXPECT_NE(comp.ClientSendData(h, "abc", 3), 0);
  EXPECT_NE(comp.ClientSendData(h, "defg", 4), 0);
  EXPECT_EQ(peer.WaitReceived(7), QByteArray("abcdefg"));
  EXPECT_EQ(sizes, (std::vector<int32_t>{3, 4}));
}

TEST_F(AsioComponentTest, QueuedSendsCompleteInOrderWithTheirStreams) {
  TLoopbackPeer peer;
  const int32_t h = Connect(peer.Port(), 9);
  // Only the addresses matter: they are two distinct stream pointers to recognise in the callback.
  int tagA = 0, tagB = 0;
  EXPECT_NE(comp.SendData(&tagA, h, "first,", 6), 0);
  EXPECT_NE(comp.SendData(&tagB, h, "second", 6), 0);
  EXPECT_EQ(peer.WaitReceived(12), QByteArray("first,second"));
  // The peer can hold all 12 bytes before the second completion has been reported, so this needs a
  // wait of its own.
  ASSERT_TRUE(events.Wait([&] { return events.sendsDone.size() >= 2; }));
  std::lock_guard g(events.lock);
  EXPECT_EQ(events.sendsDone[0], (std::pair<UserValue, void *>(9, &tagA)));
  EXPECT_EQ(events.sendsDone[1], (std::pair<UserValue, void *>(9, &tagB)));
}

TEST_F(AsioComponentTest, PeerDropRaisesDisconnectOnce) {
  TLoopbackPeer peer;
  const int32_t h = Connect(peer.Port(), 42);
  ASSERT_TRUE(peer.WaitConnected());
  peer.Drop();
  ASSERT_TRUE(events.Wait([&] { return !events.disconnects.empty(); }));
  EXPECT_EQ(comp.ClientSendData(h, "x", 1), 0) << "a dropped connection takes no bytes";
  EXPECT_EQ(comp.ClientDisConn(h), 0) << "the handle is gone";
  // Leaves time for a second disconnect to show up before the list is compared.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::lock_guard g(events.lock);
  EXPECT_EQ(events.disconnects, std::vector<UserValue>{42});
}

TEST_F(AsioComponentTest, DisConnRaisesDisconnectOnceBeforeReturning) {
  TLoopbackPeer peer;
  const int32_t h = Connect(peer.Port(), 43);
  ASSERT_TRUE(peer.WaitConnected());
  EXPECT_EQ(comp.ClientDisConn(h), 1);
  {
    // There is no Wait here: the callback must have run by the time ClientDisConn returned. The
    // block releases the lock again before the pauses below, so that a late callback could still
    // record itself.
    std::lock_guard g(events.lock);
    EXPECT_EQ(events.disconnects, std::vector<UserValue>{43});
  }
  ASSERT_TRUE(peer.WaitPeerClosed());
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::lock_guard g(events.lock);
  EXPECT_EQ(events.disconnects.size(), 1u);
  EXPECT_TRUE(events.received.isEmpty());
}

TEST_F(AsioComponentTest, RefusedOrMalformedConnectFailsAtOnce) {
  int32_t h = 0;
  comp.ClientInit(&h);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(comp.ClientConnToSvr(h, "127.0.0.1", vtl::test::UnusedLoopbackPort(), 1), 0);
  EXPECT_EQ(comp.ClientConnToSvr(h, "not an address", 80, 1), 0);
  // 70000 does not fit a 16-bit port. Cut to 16 bits it would become 4464, so it has to be refused
  // before any conversion.
  EXPECT_EQ(comp.ClientConnToSvr(h, "127.0.0.1", 70000, 1), 0);
  EXPECT_EQ(comp.ClientConnToSvr(h, nullptr, 80, 1), 0);
  EXPECT_EQ(comp.ClientConnToSvr(h + 1000, "127.0.0.1", 80, 1), 0) << "unknown handle";
  // One limit covers the five failed attempts together.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  // The same handle still connects once a server is there.
  TLoopbackPeer peer;
  EXPECT_GT(comp.ClientConnToSvr(h, "127.0.0.1", peer.Port(), 1), 0);
  std::lock_guard g(events.lock);
  EXPECT_TRUE(events.disconnects.empty()) << "failed connects raise nothing";
}

TEST_F(AsioComponentTest, ConnectThatGetsNoAnswerGivesUpAfterItsTimeOut) {
  // A listener whose accept queue is full leaves further connects hanging.
  int l = ::socket(AF_INET, SOCK_STREAM, 0);
  // The port stays 0, so the system picks one on bind, and getsockname reads it back for the
  // connects below.
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(l, reinterpret_cast<sockaddr *>(&sa), sizeof sa), 0);
  // On Linux a backlog of 0 still leaves room for one finished connection. The filler socket takes
  // it, and since nothing calls accept the queue stays full.
  ASSERT_EQ(::listen(l, 0), 0);
  socklen_t len = sizeof sa;
  ::getsockname(l, reinterpret_cast<sockaddr *>(&sa), &len);
  int filler = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_EQ(::connect(filler, reinterpret_cast<sockaddr *>(&sa), sizeof sa), 0);

  comp.SetConnectTimeOut(200);
  int32_t h = 0;
  comp.ClientInit(&h);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(comp.ClientConnToSvr(h, "127.0.0.1", ntohs(sa.sin_port), 1), 0);
  // The time-out is 200 ms; the rest up to 2500 ms is slack for a busy machine.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500))
      << "the caller is never held longer than the time-out allows";
  ::close(filler);
  ::close(l);
}

TEST_F(AsioComponentTest, AcceptedConnectionUsesTheUserValueFromCallbackOne) {
  // Port 0 lets the system choose, and Listen returns the port it got, or 0 on failure.
  const uint16_t port = comp.Listen("127.0.0.1", 0);
  ASSERT_NE(port, 0);
  events.acceptUser = 1234;
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  sa.sin_port = htons(port);
  ASSERT_EQ(::connect(s, reinterpret_cast<sockaddr *>(&sa), sizeof sa), 0);
  ASSERT_TRUE(events.Wait([&] { return !events.accepts.empty(); }));
  int32_t handle;
  {
    // The handle is copied out in a block of its own, because the Wait further down takes the same
    // mutex.
    std::lock_guard g(events.lock);
    handle = events.accepts[0].first;
    EXPECT_EQ(events.accepts[0].second, "127.0.0.1");
  }
  ASSERT_EQ(::send(s, "ping", 4, 0), 4);
  ASSERT_TRUE(events.Wait([&] { return events.received == "ping"; }));
  // Sends to an accepted connection work both ways.
  EXPECT_NE(comp.ClientSendData(handle, "pong", 4), 0);
  char buf[4];
  // MSG_WAITALL keeps recv from returning with only part of the four bytes. The buffer has no
  // terminator, hence the explicit length below.
  ASSERT_EQ(::recv(s, buf, 4, MSG_WAITALL), 4);
  EXPECT_EQ(QByteArray(buf, 4), QByteArray("pong"));
  EXPECT_EQ(comp.CloseSocket(handle), 1);
  std::lock_guard g(events.lock);
  EXPECT_EQ(events.disconnects, std::vector<UserValue>{1234});
  ::close(s);
}

TEST_F(AsioComponentTest, UninitEndsTheLoopAndOpenConnections) {
  TLoopbackPeer peer;
  Connect(peer.Port(), 55);
  comp.Uninit();
  // TearDown joins loop again, so the test has to put a new running thread into it before it ends.
  loop.join();
  {
    std::lock_guard g(events.lock);
    EXPECT_EQ(events.disconnects, std::vector<UserValue>{55});
  }
  EXPECT_EQ(comp.ConnectionCount(), 0);
  // The component can be started again.
  ASSERT_EQ(comp.Init(0), 1);
  loop = std::thread([this] { comp.SvrRun(); });
  TLoopbackPeer peer2;
  Connect(peer2.Port(), 56);
  peer2.Send("again");
  EXPECT_TRUE(events.Wait([&] { return events.received == "again"; }));
}

TEST(AsioFacade, TwoIndependentInstances) {
  EXPECT_NE(&vtl::asio_data::Component(), &vtl::asio_chat::Component());
  int32_t hd = 0, hc = 0;
  EXPECT_NE(vtl::asio_data::Asio_Client_init(&hd), 0);
  EXPECT_NE(vtl::asio_chat::Asio_Client_init(&hc), 0);
  // A handle counts from its init call on, before any connect.
  EXPECT_EQ(vtl::asio_data::Component().ConnectionCount(), 1);
  EXPECT_EQ(vtl::asio_chat::Component().ConnectionCount(), 1);
  // Either call gives a handle back. Both counts return to 0, which leaves the shared instances as
  // they were found.
  EXPECT_EQ(vtl::asio_data::Asio_Client_DisConn(hd), 1);
  EXPECT_EQ(vtl::asio_chat::Asio_closesocket(hc), 1);
  EXPECT_EQ(vtl::asio_data::Component().ConnectionCount(), 0);
  EXPECT_EQ(vtl::asio_chat::Component().ConnectionCount(), 0);
}
