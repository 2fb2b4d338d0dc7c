// The exact bytes TChatClient writes, recorded by a raw peer that answers the
// log-in with 1001 and then only listens.
#include <gtest/gtest.h>

#include <QtEndian>
#include <asio.hpp>
#include <chrono>
#include <mutex>
#include <thread>

#include "platform/core/AppSettings.h"
#include "platform/core/Utils.h"
#include "protocol/AnsiCodec.h"
#include "remote/ChatClient.h"

using vtl::remote::TChatClient;
using vtl::remote::TFileTransfer;

namespace {

// Four bytes, highest first: 1001 becomes 00 00 03 e9.
QByteArray Int(int32_t v) {
  QByteArray b(4, '\0');
  qToBigEndian<qint32>(v, b.data());
  return b;
}

// The length is sent twice and counts the command and the payload, but not the two length fields
// themselves. A request without payload has length 4 and takes 12 bytes in all.
QByteArray Request(int32_t cmd, const QByteArray &payload = {}) {
  const int32_t len = 4 + int32_t(payload.size());
  return Int(len) + Int(len) + Int(cmd) + payload;
}

// The text carries its own length, counted in encoded bytes and not in characters. For "a.txt"
// that is 5, so the request's length is 4 + 4 + 5 = 13.
QByteArray TextRequest(int32_t cmd, const QByteArray &text) { return Request(cmd, Int(int32_t(text.size())) + text); }

// Serves one connection on a thread of its own. The log-in line and the later bytes are shared
// with the test's thread, and both are reached only under FLock.
class TRawPeer {
 public:
  // Port 0 lets the system pick a free port, which Port() then reports. The thread starts in the
  // constructor's body, when the members declared after it, such as the lock, already exist.
  TRawPeer() : FAcceptor(FIo, {asio::ip::make_address("127.0.0.1"), 0}), FSocket(FIo) {
    FThread = std::thread([this] { Run(); });
  }
  ~TRawPeer() {
    asio::error_code ec;
    FAcceptor.close(ec);
    // After a log-in, Run returns only when reading fails, which happens once the client closes
    // its end. The client therefore has to go before the peer.
    FThread.join();
  }
  uint16_t Port() const { return FAcceptor.local_endpoint().port(); }
  QByteArray Login() {
    std::lock_guard g(FLock);
    return FLogin;
  }
  // Waits until Ilen bytes after the log-in arrived; returns them and forgets them.
  QByteArray Take(qsizetype Ilen) {
    // After five seconds it returns whatever has come, so a missing request fails the comparison
    // instead of hanging the test. More than Ilen bytes are returned too, so surplus output is
    // noticed.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < end) {
      {
        std::lock_guard g(FLock);
        if (FBytes.size() >= Ilen) return std::exchange(FBytes, QByteArray());
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::lock_guard g(FLock);
    return std::exchange(FBytes, QByteArray());
  }

 private:
  void Run() {
    asio::error_code ec;
    FAcceptor.accept(FSocket, ec);
    if (ec) return;
    char head[4];
    // The log-in is framed differently from requests: one length, then the line, with no second
    // length and no command.
    asio::read(FSocket, asio::buffer(head, 4), ec);
    if (ec) return;
    QByteArray line(qFromBigEndian<qint32>(head), '\0');
    asio::read(FSocket, asio::buffer(line.data(), size_t(line.size())), ec);
    {
      // Stored before the answer is written, so Login() is already filled when the client learns
      // that it is logged in.
      std::lock_guard g(FLock);
      FLogin = line;
    }
    const QByteArray ok = Int(1001);
    asio::write(FSocket, asio::buffer(ok.constData(), 4), ec);
    char buf[4096];
    for (;;) {
      // A read may return part of a request or several together; appending keeps the order and
      // leaves it to Take to wait for enough.
      const size_t n = FSocket.read_some(asio::buffer(buf), ec);
      if (ec) return;
      std::lock_guard g(FLock);
      FBytes.append(buf, qsizetype(n));
    }
  }

  asio::io_context FIo;
  asio::ip::tcp::acceptor FAcceptor;
  asio::ip::tcp::socket FSocket;
  std::thread FThread;
  std::mutex FLock;
  QByteArray FLogin;
  QByteArray FBytes;
};

TEST(TFileTransfer, ThirtyTwoLittleEndianBytes) {
  TFileTransfer t;
  t.Fileid = 0x01020304;
  t.Dir = 2;
  t.RangeStart = 512000;
  t.len = 88000;
  t.UseData = 0x0a0b0c0d;
  const QByteArray b = vtl::remote::RfileTransBytes(t);
  // Lowest byte first: 512000 is 0x07d000 and gives 00 d0 07, 88000 is 0x0157c0 and gives c0 57
  // 01. The two range fields take eight bytes each, the others four.
  const QByteArray expected = QByteArray::fromHex(
      "04030201"
      "02000000"
      "00d0070000000000"
      "c057010000000000"
      "0d0c0b0a"
      "00000000");
  EXPECT_EQ(b.toHex(), expected.toHex());
}

class FileClientBytes : public ::testing::Test {
 protected:
  void SetUp() override {
    FClient = std::make_unique<TChatClient>();
    ASSERT_TRUE(FClient->ConnToSvr(QStringLiteral("127.0.0.1"), FPeer.Port(), QStringLiteral("2001"),
                                   vtl::GSettings().ServicePassword));
  }
  void TearDown() override { FClient.reset(); }

  TRawPeer FPeer;
  std::unique_ptr<TChatClient> FClient;
};

TEST_F(FileClientBytes, LogInLineCarriesTheScrambledPassword) {
  const QByteArray line = FPeer.Login();
  ASSERT_TRUE(line.startsWith("2001|"));
  // The first five characters are the user and the bar; the rest is hex that must unscramble to
  // the password.
  EXPECT_EQ(vtl::UnscrambleHex(QString::fromLatin1(line.mid(5)), vtl::GSettings().ChatScrambleKey),
            vtl::GSettings().ServicePassword);
  EXPECT_TRUE(FClient->SessionUp());
  EXPECT_TRUE(FClient->TimerActive());
  // Same address and port while logged in: nothing is sent again.
  EXPECT_TRUE(FClient->ConnToSvr(QStringLiteral("127.0.0.1"), FPeer.Port(), QStringLiteral("2001"),
                                 vtl::GSettings().ServicePassword));
}

TEST_F(FileClientBytes, EveryRequest) {
  struct TCase {
    const char *Name;
    std::function<void(TChatClient &)> Call;
    QByteArray Bytes;
  };
  vtl::remote::TFileTask task;
  task.Transrd.Fileid = 9;
  task.Transrd.Dir = 2;
  task.Transrd.RangeStart = 512000;
  task.Transrd.UseData = 5;
  task.FileSize = 600000;
  TFileTransfer expectedPiece = task.Transrd;
  // TransFile works out the length itself: 600000 bytes less the start at 512000 leaves 88000.
  expectedPiece.len = 88000;
  const TCase cases[] = {
      {"online list", [](TChatClient &c) { c.Getonlineuser(QStringLiteral(",1001,1002"), 1); },
       TextRequest(1, "1,1001,1002")},
      {"say, CR LF become spaces",
       [](TChatClient &c) { c.SaySome(QStringLiteral("2002"), QStringLiteral("one\r\ntwo|x")); },
       TextRequest(2, "2002|one  two|x")},
      {"say, ANSI text", [](TChatClient &c) { c.SaySome(QStringLiteral("2002"), QStringLiteral("你好")); },
       TextRequest(2, "2002|" + vtl::ToAnsi(QStringLiteral("你好")))},
      {"file list", [](TChatClient &c) { c.GetsvrFilelist(); }, Request(3)},
      {"keep-alive", [](TChatClient &c) { c.checkLive(); }, Request(4)},
      {"timer while logged in", [](TChatClient &c) { c.OnCheck(); }, Request(4)},
      {"file id", [](TChatClient &c) { c.GetFileID(QStringLiteral("a.txt")); }, TextRequest(5, "a.txt")},
      {"file piece", [&](TChatClient &c) { c.TransFile(&task); },
       Request(6, vtl::remote::RfileTransBytes(expectedPiece))},
      {"kept messages", [](TChatClient &c) { c.GetMsg(); }, Request(8)},
  };
  for (const auto &c : cases) {
    c.Call(*FClient);
    // Each request is collected before the next is sent, so a wrong one is reported under its own
    // name.
    EXPECT_EQ(FPeer.Take(c.Bytes.size()).toHex(), c.Bytes.toHex()) << c.Name;
  }
  EXPECT_EQ(task.Transrd.len, 88000);
  // An upload task sends nothing.
  task.Transrd.Dir = 1;
  FClient->TransFile(&task);
  // Silence can't be waited for, so a known request follows the upload. If its 12 bytes are all
  // that arrives, nothing was sent before it.
  FClient->GetMsg();
  EXPECT_EQ(FPeer.Take(12).toHex(), Request(8).toHex());
}

TEST_F(FileClientBytes, DisConnStopsTheSession) {
  FClient->DisConn();
  EXPECT_FALSE(FClient->SessionUp());
  EXPECT_TRUE(FClient->FIsDisConn.load());
  EXPECT_FALSE(FClient->IsConning());
  // Requests that need the transport are not sent; the timer does not reconnect.
  FClient->Getonlineuser(QStringLiteral(",1"), 0);
  FClient->OnCheck();
  EXPECT_EQ(FClient->TimerTag(), 0);
  // ReConn takes dotted addresses only.
  EXPECT_FALSE(FClient->ReConn(QStringLiteral("localhost"), -1, QStringLiteral("2001"), QStringLiteral("x")));
}

}  // namespace
