// The event hub: accepted connections, disconnects, delivery to the data
// handler and the retirement of dead connections. Time is driven by hand.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>

#include "support/CapturedWarnings.h"
#include "support/Wait.h"
#include "transport/Transport.h"

using namespace vtl::transport;

namespace {

// The tick in milliseconds that the hub sees. It is atomic because the hub's worker reads it while
// a test moves it, and 32 bits wide so that it wraps.
std::atomic<uint32_t> gNow{100000};

bool WaitUntil(const std::function<bool()> &p, int ms = 3000) { return vtl::test::WaitFor(p, ms); }

// Feeds the hub by calling DoAccept, DoReceive and DoDisconnect directly, in place of the network.
// The handles passed in are made-up numbers with no socket behind them.
template <class T>
class HubTest : public ::testing::Test {
 protected:
  using Hub = TAsioSvrT<T>;
  using Client = TAsioClientT<T>;

  void SetUp() override {
    // The clock is set before the hub is built, since its worker may read the tick as soon as it
    // runs.
    gNow = 100000;
    SetTickSource([] { return gNow.load(); });
    hub = std::make_unique<Hub>(1);
    hub->FOnClientConn = [this](Client *) { ++conns; };
    hub->FOnClientDisConn = [this](Client *) { ++disconns; };
  }
  void TearDown() override {
    // The hub goes first: its worker still reads the tick source, and its handlers count in
    // members of this fixture.
    hub.reset();
    SetTickSource({});
  }

  Client *Accept(const char *ip, int32_t port, int32_t handle) {
    UserValue user = 0;
    int32_t value = 0;
    hub->DoAccept(handle, ip, port, &user, &value);
    EXPECT_EQ(value, 8);
    // DoAccept hands the client back as an integer in user, so it has to be cast to a pointer. The
    // hub owns it; tests must not delete it.
    return reinterpret_cast<Client *>(user);
  }

  std::unique_ptr<Hub> hub;
  std::atomic<int> conns{0};
  std::atomic<int> disconns{0};
};

using Policies = ::testing::Types<DataPolicy, ChatPolicy>;
TYPED_TEST_SUITE(HubTest, Policies);

}  // namespace

TYPED_TEST(HubTest, AcceptListsTheConnection) {
  auto *c = this->Accept("127.0.0.1", 4000, 7001);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(this->hub->CurrentHub(), this->hub.get());
  EXPECT_EQ(this->hub->FindClient("127.0.0.1:4000"), c);
  // An accepted connection has kind 9; one made with ConnToSvr has 0, as the client tests check.
  EXPECT_EQ(c->clientkind, 9);
  EXPECT_EQ(c->State, 1);
  EXPECT_EQ(c->Parent, this->hub.get());
  EXPECT_EQ(c->PeerIP, "127.0.0.1");
  EXPECT_EQ(c->PeerPort, 4000);
  EXPECT_EQ(c->Socketptr.load(), 7001);
  EXPECT_EQ(c->ConnTime.load(), 100000u);
  // Idle time counts from the accept, even if the peer never sends anything.
  EXPECT_EQ(c->LiveTime.load(), 100000u);
  EXPECT_EQ(this->conns.load(), 1);
  EXPECT_EQ(this->hub->FNoliveTimeOut, TypeParam::kNoliveTimeOut);
}

TYPED_TEST(HubTest, SecondAcceptFromSamePeerReusesAndResets) {
  auto *c = this->Accept("127.0.0.1", 4001, 7002);
  // Both counters are made non-zero first, 3 received and 9 sent, so that the reset shows.
  this->hub->DoReceive("abc", 3, c);
  c->SendCount = 9;
  // Less than the idle timeout: the worker's sweep must not close it first.
  gNow = 120000;
  auto *again = this->Accept("127.0.0.1", 4001, 7003);
  EXPECT_EQ(again, c);
  EXPECT_EQ(this->hub->Clients().size(), 1u);
  EXPECT_EQ(c->RcvCount.load(), 0);
  EXPECT_EQ(c->SendCount.load(), 0);
  EXPECT_EQ(c->ConnTime.load(), 120000u);
  EXPECT_EQ(c->Socketptr.load(), 7003) << "the peer's new socket replaces the old one";
  // Reusing the object still raises the connect handler.
  EXPECT_EQ(this->conns.load(), 2);
}

TYPED_TEST(HubTest, DisconnectMovesToDeadListOnce) {
  auto *c = this->Accept("127.0.0.1", 4002, 7004);
  gNow = 150000;
  this->hub->DoDisconnect(c);
  EXPECT_EQ(c->DeadTime.load(), 150000u);
  EXPECT_EQ(c->Socketptr.load(), 0);
  EXPECT_FALSE(c->IsConning());
  EXPECT_TRUE(this->hub->Clients().empty());
  ASSERT_EQ(this->hub->DeadClients().size(), 1u);
  gNow = 160000;
  // The second call comes at a later tick and must change nothing. DeadTime is where the wait
  // before freeing starts, so moving it would keep the connection longer.
  this->hub->DoDisconnect(c);
  EXPECT_EQ(c->DeadTime.load(), 150000u);
  EXPECT_EQ(this->hub->DeadClients().size(), 1u);
  EXPECT_EQ(this->disconns.load(), 1);
}

TYPED_TEST(HubTest, OutgoingConnectionDisconnectOnlyCallsTheHandler) {
  TAsioClientT<TypeParam> out;
  // Set by hand, as out never connects; the disconnect has to clear it.
  out.FisConning = true;
  this->hub->DoDisconnect(&out);
  EXPECT_FALSE(out.IsConning());
  EXPECT_EQ(out.DeadTime.load(), 0u);
  // The hub frees what is on its dead list, and out lives on this stack, so it must never be put
  // there.
  EXPECT_TRUE(this->hub->DeadClients().empty());
  EXPECT_EQ(this->disconns.load(), 1);
}

TYPED_TEST(HubTest, DeadConnectionsAreFreedAfterThreeSecondsUnlessASendIsInFlight) {
  auto *busy = this->Accept("127.0.0.1", 4003, 7005);
  auto *idle = this->Accept("127.0.0.1", 4004, 7006);
  // Stands for a send whose completion still refers to the connection, which must therefore not be
  // freed yet.
  busy->SendRef = 1;
  this->hub->DoDisconnect(busy);
  this->hub->DoDisconnect(idle);
  this->hub->CheckDeadClients();  // first check at 100000: 3 s have not passed
  EXPECT_EQ(this->hub->FlastCheckDead, 100000u);
  EXPECT_EQ(this->hub->DeadClients().size(), 2u);

  gNow = 104000;  // 4 s after death, but only 4 s since the last check
  this->hub->CheckDeadClients();
  EXPECT_EQ(this->hub->DeadClients().size(), 2u) << "the check runs at most every 5 s";
  EXPECT_EQ(this->hub->FlastCheckDead, 100000u);

  gNow = 105001;
  // 5001 ms have passed since the last check and since both deaths, which is over the 5 s between
  // checks and the 3 s of waiting. idle is freed here and its pointer must not be used again.
  this->hub->CheckDeadClients();
  ASSERT_EQ(this->hub->DeadClients().size(), 1u);
  EXPECT_EQ(this->hub->DeadClients()[0], busy) << "a send in flight keeps it, however old";

  gNow = 900000;
  this->hub->CheckDeadClients();
  EXPECT_EQ(this->hub->DeadClients().size(), 1u);
  busy->SendRef = 0;
  // Moved on by 6000 because the check at 900000 started a new 5 s interval.
  gNow = 906000;
  this->hub->CheckDeadClients();
  EXPECT_TRUE(this->hub->DeadClients().empty());
}

TYPED_TEST(HubTest, DeadCheckWorksAcrossTheTickWrap) {
  // 0xFFFFF000 + 0x2000 wraps to 0x1000. Unsigned subtraction still gives 8192 ms, over both
  // limits, whereas comparing the ticks directly would make time seem to run backwards.
  gNow = 0xFFFFF000u;
  auto *c = this->Accept("127.0.0.1", 4005, 7007);
  this->hub->DoDisconnect(c);
  this->hub->CheckDeadClients();
  gNow = 0x00001000u;  // 8,192 ms later, after the wrap
  this->hub->CheckDeadClients();
  EXPECT_TRUE(this->hub->DeadClients().empty());
}

TYPED_TEST(HubTest, IdleConnectionsAreRetired) {
  auto *c = this->Accept("127.0.0.1", 4006, 7008);
  // The worker sweeps too; whichever sweep comes first, only c is idle.
  gNow = 100000 + uint32_t(TypeParam::kNoliveTimeOut) + 10;
  // Accepted at the new tick, so it has been idle for 0 ms while c is 10 ms past the limit.
  auto *fresh = this->Accept("127.0.0.1", 4007, 7009);
  this->hub->CheckDeadClients();
  auto clients = this->hub->Clients();
  ASSERT_EQ(clients.size(), 1u);
  EXPECT_EQ(clients[0], fresh);
  // An idle connection is retired like a disconnected one: its wait on the dead list starts now,
  // so the same check does not free it.
  ASSERT_EQ(this->hub->DeadClients().size(), 1u);
  EXPECT_EQ(this->hub->DeadClients()[0], c);
  EXPECT_EQ(c->Socketptr.load(), 0);
}

TYPED_TEST(HubTest, WorkerDeliversBufferedDataToTheHandler) {
  std::atomic<int> calls{0};
  std::atomic<int32_t> sum{0};
  // Runs on the hub's worker thread, hence the atomic counters.
  this->hub->FOnCaseData = [&](TAsioClientT<TypeParam> *c, int32_t want) {
    EXPECT_EQ(want, 8);
    char rec[8];
    // Taking the 8 bytes moves the read position on, so 16 bytes give exactly two calls, and their
    // first bytes add up to 1 + 2 = 3.
    c->Socket->ReadBuff(rec, 8, false);
    sum += rec[0];
    ++calls;
  };
  auto *c = this->Accept("127.0.0.1", 4008, 7010);
  const char two[16] = {1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0};
  this->hub->DoReceive(two, 16, c);
  EXPECT_EQ(c->RcvCount.load(), 16);
  EXPECT_TRUE(WaitUntil([&] { return calls.load() == 2; }));
  EXPECT_EQ(sum.load(), 3);
  // The second call may still be running when the count reaches 2. Waiting for iscasing to clear
  // lets the buffer come to rest before it is measured.
  EXPECT_TRUE(WaitUntil([&] { return !c->iscasing.load(); }));
  EXPECT_EQ(c->Socket->GetCanUseSize(), 0);
}

TYPED_TEST(HubTest, HandlerThatTakesNothingDoesNotStallTheWorker) {
  std::atomic<int> calls{0};
  this->hub->FOnCaseData = [&](TAsioClientT<TypeParam> *, int32_t) { ++calls; };
  auto *c = this->Accept("127.0.0.1", 4009, 7011);
  this->hub->DoReceive("12345678", 8, c);
  EXPECT_TRUE(WaitUntil([&] { return calls.load() >= 3; })) << "the bytes are offered again each round";
  this->hub->DoDisconnect(c);  // a dead connection gets no deliveries
  const int after = calls.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  // One more is allowed for a call that was already under way when the count was taken.
  EXPECT_LE(calls.load(), after + 1);
}

TYPED_TEST(HubTest, FailingHandlersAreLoggedAndTheHubGoesOn) {
  vtl::test::TCapturedWarnings warnings;
  const QString scope = QString::fromLatin1(TypeParam::kName);
  // A disconnect handler that throws: the connection is retired anyway.
  this->hub->FOnClientDisConn = [](TAsioClientT<TypeParam> *) { throw std::runtime_error("peer table locked"); };
  auto *gone = this->Accept("127.0.0.1", 4010, 7012);
  // The exception must not leave DoDisconnect; it becomes a warning that starts with the policy's
  // name.
  this->hub->DoDisconnect(gone);
  EXPECT_TRUE(warnings.WaitFor(scope + " hub disconnect handler failed: peer table locked"))
      << warnings.Lines().join('\n').toStdString();
  EXPECT_TRUE(this->hub->Clients().empty());
  EXPECT_EQ(this->hub->DeadClients().size(), 1u);
  // A data handler that throws: the worker keeps offering the bytes.
  // The worker may call once more after the test body: the counter is
  // shared rather than on the stack.
  auto calls = std::make_shared<std::atomic<int>>(0);
  this->hub->FOnCaseData = [calls](TAsioClientT<TypeParam> *, int32_t) {
    ++*calls;
    throw std::runtime_error("record cut short");
  };
  auto *c = this->Accept("127.0.0.1", 4011, 7013);
  this->hub->DoReceive("12345678", 8, c);
  EXPECT_TRUE(warnings.WaitFor(scope + " data handler failed: record cut short"))
      << warnings.Lines().join('\n').toStdString();
  EXPECT_TRUE(WaitUntil([&] { return calls->load() >= 2; })) << "the bytes are offered again";
  // Without the throwing handler, the last disconnect just ends the deliveries to c.
  this->hub->FOnClientDisConn = nullptr;
  this->hub->DoDisconnect(c);
}

TYPED_TEST(HubTest, MemoryReports) {
  auto *a = this->Accept("127.0.0.1", 4010, 7012);
  auto *b = this->Accept("127.0.0.1", 4011, 7013);
  a->MemPool->GetBuff("1");
  b->MemPool->GetBuff("1");
  // Each client has its own pool, and an item of kind "1" holds 25,344 bytes, so the sum over both
  // is 50,688.
  EXPECT_EQ(this->hub->GetSendBuffMem(), 2 * 25344);
  std::vector<char> bytes(5000, 'x');
  this->hub->DoReceive(bytes.data(), 5000, a);
  // A lower bound, because the receive buffer may have reserved more than the 5000 bytes it was
  // given.
  EXPECT_GE(this->hub->GetClientMem(), 5000);
}

TYPED_TEST(HubTest, PoolWorkersStartSuspendedExceptTheFirst) {
  TAsioThreadPoolT<TypeParam> pool(3, this->hub.get());
  // GetWorker looks for a suspended worker from the last index down: 2 first, then 1 once 2 has
  // been resumed.
  EXPECT_EQ(pool.GetWorker(), pool.Worker(2));
  pool.Worker(2)->Resume();
  EXPECT_EQ(pool.GetWorker(), pool.Worker(1));
  EXPECT_EQ(pool.FThreadLst[0].first, "1");
  TAsioClientT<TypeParam> c;
  pool.AddTask(&c);
  // isInCaseList is already set, so the second call adds nothing and the client waits in the queue
  // only once.
  pool.AddTask(&c);
  EXPECT_TRUE(c.isInCaseList);
  EXPECT_EQ(pool.FmissonLst.size(), 1u);
}

// The whole accept path through the chat component: a plain socket connects
// to the component, the hub lists it, counts its bytes and retires it when
// the peer leaves.
TEST(HubAccept, RealConnectionThroughTheChatComponent) {
  auto hub = std::make_unique<chat::TAsioSvr>(1);
  hub->StartSvr(0, "tcp");
  // Port 0 lets the system choose a free port, and Listen returns the one chosen.
  const uint16_t port = ChatPolicy::Component().Listen("127.0.0.1", 0);
  ASSERT_NE(port, 0);
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  sa.sin_port = htons(port);
  ASSERT_EQ(::connect(s, reinterpret_cast<sockaddr *>(&sa), sizeof sa), 0);
  ASSERT_TRUE(WaitUntil([&] { return hub->Clients().size() == 1; }));
  auto *c = hub->Clients()[0];
  // The system also picks the peer's port, so only the address part is known beforehand.
  EXPECT_TRUE(c->Guid.startsWith("127.0.0.1:"));
  ASSERT_EQ(::send(s, "hello", 5, 0), 5);
  EXPECT_TRUE(WaitUntil([&] { return c->RcvCount.load() == 5; }));
  EXPECT_EQ(c->Write("back", 4), 4);
  char buf[4];
  // MSG_WAITALL makes recv wait for all four bytes, since TCP may deliver them in parts.
  ASSERT_EQ(::recv(s, buf, 4, MSG_WAITALL), 4);
  EXPECT_EQ(std::string(buf, 4), "back");
  ::close(s);
  // The closed connection stays on the dead list for about 3 s of real time, long enough for the
  // polling to see it.
  EXPECT_TRUE(WaitUntil([&] { return hub->DeadClients().size() == 1; }));
  EXPECT_TRUE(hub->Clients().empty());
}
