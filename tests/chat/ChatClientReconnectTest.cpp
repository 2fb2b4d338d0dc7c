// The chat client's automatic reconnection against a scripted peer: which
// failed log-ins keep it trying, and that closing or destroying a client
// whose reconnect waits for an answer does not wait for the read limit.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QtEndian>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/core/AppSettings.h"
#include "remote/ChatClient.h"
#include "support/LoopbackSocket.h"
#include "support/NetOrder.h"
#include "support/Wait.h"

using vtl::remote::TChatClient;

namespace {

using namespace std::chrono_literals;

// What the peer does once it has read the log-in line of one connection.
enum class EAttempt {
  Accept,          // answers 1001 and listens until either side ends it
  Drop,            // closes without an answer
  Silent,          // never answers and listens until the client closes
  Refuse,          // answers 0 and listens
  RefuseAndClose,  // answers 0 and closes at once
};

using vtl::test::BE;

// A chat server stand-in on 127.0.0.1: one connection at a time, the n-th
// handled as the n-th entry of the script says (the last entry repeats).
class TScriptedPeer {
 public:
  explicit TScriptedPeer(std::vector<EAttempt> Iscript) : FScript(std::move(Iscript)) {
    FListen = vtl::test::BindLoopback(0, true);
    ::listen(FListen, 8);
    FPort = vtl::test::LocalPort(FListen);
    FThread = std::thread([this] { Run(); });
  }

  ~TScriptedPeer() {
    FStop = true;
    ::shutdown(FListen, SHUT_RDWR);
    DropSession();
    FThread.join();
    ::close(FListen);
  }

  uint16_t Port() const { return FPort; }
  // Log-in lines received, one per connection attempt.
  int Attempts() const { return FAttempts.load(); }
  // Connections the client ended while the peer still listened.
  int ClosedByClient() const { return FClosedByClient.load(); }

  // Ends the current connection from this side.
  void DropSession() {
    std::lock_guard g(FLock);
    if (FConn >= 0) {
      FDroppedHere = true;
      ::shutdown(FConn, SHUT_RDWR);
    }
  }

 private:
  void Run() {
    while (!FStop) {
      const int c = ::accept(FListen, nullptr, nullptr);
      if (c < 0) return;
      int one = 1;
      ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      {
        std::lock_guard g(FLock);
        FConn = c;
        FDroppedHere = false;
        // Accepted while the peer is being destroyed, after its drop ran.
        if (FStop) ::shutdown(c, SHUT_RDWR);
      }
      Serve(c);
      {
        std::lock_guard g(FLock);
        FConn = -1;
      }
      ::close(c);
    }
  }

  static bool ReadAll(int Ifd, char *Ibuf, size_t Ilen) {
    size_t got = 0;
    while (got < Ilen) {
      const ssize_t n = ::recv(Ifd, Ibuf + got, Ilen - got, 0);
      if (n <= 0) return false;
      got += size_t(n);
    }
    return true;
  }

  void Serve(int Ifd) {
    char head[4];
    if (!ReadAll(Ifd, head, 4)) return;
    const int32_t n = qFromBigEndian<qint32>(head);
    if (n <= 0 || n > 4096) return;
    std::vector<char> line(size_t(n), '\0');
    if (!ReadAll(Ifd, line.data(), line.size())) return;
    const int at = FAttempts++;
    const EAttempt what = FScript[std::min<size_t>(size_t(at), FScript.size() - 1)];
    switch (what) {
      case EAttempt::Drop:
        ::shutdown(Ifd, SHUT_RDWR);
        return;
      case EAttempt::RefuseAndClose:
        ::send(Ifd, BE(0).constData(), 4, MSG_NOSIGNAL);
        ::shutdown(Ifd, SHUT_RDWR);
        return;
      case EAttempt::Accept:
        ::send(Ifd, BE(1001).constData(), 4, MSG_NOSIGNAL);
        break;
      case EAttempt::Refuse:
        ::send(Ifd, BE(0).constData(), 4, MSG_NOSIGNAL);
        break;
      case EAttempt::Silent:
        break;
    }
    char buf[4096];
    while (::recv(Ifd, buf, sizeof buf, 0) > 0) {
    }
    std::lock_guard g(FLock);
    if (!FDroppedHere) ++FClosedByClient;
  }

  const std::vector<EAttempt> FScript;
  int FListen = -1;
  uint16_t FPort = 0;
  std::thread FThread;
  std::atomic<bool> FStop{false};
  std::atomic<int> FAttempts{0};
  std::atomic<int> FClosedByClient{0};
  std::mutex FLock;
  int FConn = -1;
  bool FDroppedHere = false;
};

// Runs the event loop (the client's timer lives there) until Icond holds or
// Ims pass.
bool Pump(const std::function<bool()> &Icond, std::chrono::milliseconds Ims = 5000ms) {
  return vtl::test::WaitFor(Icond, int(Ims.count()));
}

// A client logged in to Ipeer's first connection, whose session the peer
// then drops, so that the timer (every 20 ms) starts reconnecting.
std::unique_ptr<TChatClient> LostSession(TScriptedPeer &Ipeer) {
  auto client = std::make_unique<TChatClient>();
  client->SetCheckInterval(20);
  EXPECT_TRUE(client->ConnToSvr(QStringLiteral("127.0.0.1"), Ipeer.Port(), QStringLiteral("2001"),
                                vtl::GSettings().ServicePassword));
  Ipeer.DropSession();
  return client;
}

TEST(FileClientReconnect, OnlyARefusalStopsTheTimerFromLoggingInAgain) {
  using enum EAttempt;
  struct TCase {
    const char *Name;
    std::vector<EAttempt> Script;
    bool LoggedIn;
    int Attempts;
  };
  const TCase cases[] = {
      {"dropped before the answer, then accepted", {Accept, Drop, Accept}, true, 3},
      {"dropped twice before the answer, then accepted", {Accept, Drop, Drop, Accept}, true, 4},
      {"refused", {Accept, Refuse, Accept}, false, 2},
      {"refused, the answer read after the close", {Accept, RefuseAndClose, Accept}, false, 2},
  };
  for (const TCase &c : cases) {
    TScriptedPeer peer(c.Script);
    auto client = LostSession(peer);
    if (c.LoggedIn) {
      EXPECT_TRUE(Pump([&] { return peer.Attempts() >= c.Attempts && client->SessionUp() && client->TimerTag() == 0; }))
          << c.Name << ": attempts " << peer.Attempts();
      EXPECT_FALSE(client->FIsDisConn.load()) << c.Name;
      EXPECT_TRUE(client->IsConning()) << c.Name;
    } else {
      ASSERT_TRUE(Pump([&] {
        return peer.Attempts() >= c.Attempts && client->FIsDisConn.load() && client->TimerTag() == 0;
      })) << c.Name;
      // Many ticks later the refusal still stands: no further attempt.
      Pump([] { return false; }, 300ms);
      EXPECT_FALSE(client->SessionUp()) << c.Name;
    }
    EXPECT_EQ(peer.Attempts(), c.Attempts) << c.Name;
  }
}

TEST(FileClientReconnect, FirstLogInDroppedBeforeTheAnswerIsNoRefusal) {
  TScriptedPeer peer({EAttempt::Drop});
  TChatClient client;
  EXPECT_FALSE(client.ConnToSvr(QStringLiteral("127.0.0.1"), peer.Port(), QStringLiteral("2001"),
                                vtl::GSettings().ServicePassword));
  EXPECT_FALSE(client.SessionUp());
  EXPECT_FALSE(client.FIsDisConn.load()) << "a later ConnToSvr or tick may try again";
  EXPECT_FALSE(client.IsConning());
}

// A reconnect that waits for a log-in answer which never comes blocks in a
// read bounded only by the 120 s read limit; ending the client must not wait
// for it.
TEST(FileClientReconnect, EndingAClientWhoseReconnectWaitsForAnAnswerIsPrompt) {
  struct TCase {
    const char *Name;
    std::function<void(std::unique_ptr<TChatClient> &)> End;
  };
  const TCase cases[] = {
      {"destroyed", [](std::unique_ptr<TChatClient> &c) { c.reset(); }},
      {"closed", [](std::unique_ptr<TChatClient> &c) { c->DisConn(); }},
  };
  for (const TCase &c : cases) {
    TScriptedPeer peer({EAttempt::Accept, EAttempt::Silent});
    auto client = LostSession(peer);
    // The reconnect has sent its log-in line and now waits.
    ASSERT_TRUE(Pump([&] { return peer.Attempts() == 2; })) << c.Name;
    ASSERT_EQ(client->TimerTag(), 1) << c.Name;
    const auto start = std::chrono::steady_clock::now();
    c.End(client);
    // The reconnect thread has ended (a destroyed client joined it).
    if (client) {
      EXPECT_TRUE(Pump([&] { return client->TimerTag() == 0; }, 10s)) << c.Name;
    }
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, 5s) << c.Name << ": " << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
                        << " ms";
    EXPECT_TRUE(Pump([&] { return peer.ClosedByClient() == 1; })) << c.Name;
    if (client) {
      // Closed by its owner: the timer does not log it in again.
      Pump([] { return false; }, 200ms);
      EXPECT_EQ(peer.Attempts(), 2) << c.Name;
      EXPECT_FALSE(client->SessionUp()) << c.Name;
      EXPECT_TRUE(client->FIsDisConn.load()) << c.Name;
    }
  }
}

}  // namespace
