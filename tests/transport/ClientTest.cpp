// Connections over real loopback TCP, on both transport copies.
#include <gtest/gtest.h>

#include <QtEndian>
#include <future>
#include <mutex>
#include <vector>

#include "protocol/AnsiCodec.h"
#include "support/LoopbackPeer.h"
#include "transport/Transport.h"

using namespace vtl::transport;
using vtl::test::BE;
using vtl::test::TLoopbackPeer;

namespace {

// Runs every test once per policy, with the client already connected to a loopback peer by SetUp.
// An ASSERT that fails in SetUp skips the test body.
template <class T>
class ClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(client.ConnToSvr("127.0.0.1", peer.Port()));
    ASSERT_TRUE(peer.WaitConnected());
    EXPECT_TRUE(client.IsConning());
    EXPECT_EQ(client.clientkind, 0);
  }
  // The observer is set on the component, not on the client, and captures this, so it must be gone
  // before the fixture is.
  void TearDown() override { T::Component().SetSendObserver({}); }

  // Records the sizes of this connection's direct sends.
  std::vector<int32_t> RecordSends() {
    T::Component().SetSendObserver([this](int32_t h, int32_t n) {
      std::lock_guard g(sizesLock);
      // Sends on other handles are ignored. The lock is needed because the observer may run on a
      // thread other than the test's.
      if (h == client.Socketptr.load()) sizes.push_back(n);
    });
    return {};
  }

  TLoopbackPeer peer;
  TAsioClientT<T> client;
  std::mutex sizesLock;
  std::vector<int32_t> sizes;
};

using Policies = ::testing::Types<DataPolicy, ChatPolicy>;
TYPED_TEST_SUITE(ClientTest, Policies);

}  // namespace

TYPED_TEST(ClientTest, ReadintegerWaitsForTheFourthByte) {
  auto &c = this->client;
  auto read = std::async(std::launch::async, [&] { return c.Readinteger(true); });
  this->peer.Send(QByteArray::fromHex("010203"));
  // Three bytes must neither satisfy the read nor end it. The fourth completes 01 02 03 04, read
  // in network order, and the ff that came with it stays buffered.
  EXPECT_EQ(read.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  this->peer.Send(QByteArray::fromHex("04ff"));
  EXPECT_EQ(read.get(), 0x01020304);
  EXPECT_EQ(c.ReceiveLength(), 1) << "only the integer's bytes were taken";
}

TYPED_TEST(ClientTest, TypedReadsInOrder) {
  auto &c = this->client;
  const QByteArray text = vtl::ToAnsi(QStringLiteral("信息abc"));
  // Two big-endian integers, the text, an integer in little-endian order and three raw bytes. The
  // prefix counts ANSI bytes, not characters: 2 + 2 + 3 = 7. The literal needs its explicit size
  // because it contains zero bytes.
  this->peer.Send(BE(-1) + BE(int32_t(text.size())) + text + QByteArray("\x01\x00\x00\x00xyz", 7));
  EXPECT_EQ(c.Readinteger(true), -1);
  const int32_t n = c.Readinteger(true);
  EXPECT_EQ(c.ReadStr(n), QStringLiteral("信息abc"));
  EXPECT_EQ(c.Readinteger(false), 1);
  char out[3];
  EXPECT_EQ(c.ReadBuffer(out, 3), 3);
  EXPECT_EQ(QByteArray(out, 3), QByteArray("xyz"));
}

TYPED_TEST(ClientTest, DropEndsWaitingReadsAtOnce) {
  auto &c = this->client;
  auto readInt = std::async(std::launch::async, [&] { return c.Readinteger(true); });
  // Shows that the read is blocked before the peer drops, so the drop is what ends it.
  EXPECT_EQ(readInt.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);
  this->peer.Drop();
  // -1 is also a legal value on the wire, as TypedReadsInOrder shows; IsConning tells the two
  // cases apart.
  EXPECT_EQ(readInt.get(), -1);
  EXPECT_FALSE(c.IsConning());
  EXPECT_EQ(c.Socketptr.load(), 0) << "the disconnect clears the handle";
  EXPECT_TRUE(c.ReadStr(5).isEmpty());
  char out[8];
  EXPECT_EQ(c.ReadBuffer(out, 8), -1);
}

TYPED_TEST(ClientTest, DropEndsAWaitingTextRead) {
  auto &c = this->client;
  auto readStr = std::async(std::launch::async, [&] { return c.ReadStr(10); });
  // Four of the ten bytes arrive. After the drop the read returns empty text, not the part it had.
  this->peer.Send("part");
  EXPECT_EQ(readStr.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);
  this->peer.Drop();
  EXPECT_TRUE(readStr.get().isEmpty());
}

TYPED_TEST(ClientTest, BadLengthsFailWithoutWaiting) {
  auto &c = this->client;
  char out[4];
  EXPECT_EQ(c.ReadBuffer(out, -1), -1);
  // One past the limit. The null buffer is acceptable here because the length is refused before
  // anything is written to it.
  EXPECT_EQ(c.ReadBuffer(nullptr, kMaxReadLength + 1), -1);
  EXPECT_TRUE(c.ReadStr(-5).isEmpty());
  EXPECT_TRUE(c.ReadStr(std::numeric_limits<int32_t>::max()).isEmpty());
  EXPECT_TRUE(c.IsConning()) << "refused lengths leave the connection alone";
}

TYPED_TEST(ClientTest, ReadTimeOutCountsAsADrop) {
  auto &c = this->client;
  c.SetReadTimeOut(30);
  this->peer.Send("ab");
  // Two of four bytes have come when the time-out ends the read. The client then closes the
  // connection itself, which the peer sees.
  EXPECT_EQ(c.Readinteger(true), -1);
  EXPECT_FALSE(c.IsConning());
  EXPECT_TRUE(this->peer.WaitPeerClosed()) << "a late reply cannot be mistaken for the next one";
}

TYPED_TEST(ClientTest, WriteintegerByteOrder) {
  auto &c = this->client;
  EXPECT_EQ(c.Writeinteger(1, true), 4);
  EXPECT_EQ(c.Writeinteger(1, false), 4);
  EXPECT_EQ(c.Writeinteger(-2, true), 4);
  // True writes network order and false little-endian, so 1 appears as 00000001 and as 01000000;
  // -2 is fffffffe in two's complement.
  EXPECT_EQ(this->peer.WaitReceived(12), QByteArray::fromHex("00000001"
                                                             "01000000"
                                                             "fffffffe"));
}

TYPED_TEST(ClientTest, TextWritesAreOneSendOfAnsiBytes) {
  auto &c = this->client;
  this->RecordSends();
  const QString text = QStringLiteral("成交ok");
  // The result counts ANSI bytes: two for each Chinese character and one for each letter, 2 * 2 +
  // 2 = 6.
  EXPECT_EQ(c.WriteString(text), 6);
  EXPECT_EQ(c.Write(text), 6);
  EXPECT_EQ(this->peer.WaitReceived(12), vtl::ToAnsi(text) + vtl::ToAnsi(text));
  std::lock_guard g(this->sizesLock);
  EXPECT_EQ(this->sizes, (std::vector<int32_t>{6, 6}));
}

TYPED_TEST(ClientTest, BufferWriteIsPiecedOnlyOnTheDataCopy) {
  auto &c = this->client;
  this->RecordSends();
  QByteArray data(2500, '\0');
  for (int i = 0; i < data.size(); ++i) data[i] = char(i * 7);
  EXPECT_EQ(c.Write(data.constData(), int32_t(data.size())), 2500);
  EXPECT_EQ(this->peer.WaitReceived(2500), data);
  // Where kPiecedWrite is set, 2500 bytes leave as 1024 + 1024 + 452; otherwise in one send. The
  // peer receives the same stream either way.
  std::vector<int32_t> expected =
      TypeParam::kPiecedWrite ? std::vector<int32_t>{1024, 1024, 452} : std::vector<int32_t>{2500};
  std::lock_guard g(this->sizesLock);
  EXPECT_EQ(this->sizes, expected);
}

TYPED_TEST(ClientTest, SmallBufferWriteIsOneSend) {
  auto &c = this->client;
  this->RecordSends();
  EXPECT_EQ(c.Write("0123456789", 10), 10);
  // Exactly one full piece: it must not be followed by an empty send.
  EXPECT_EQ(c.Write(std::string(1024, 'x').c_str(), 1024), 1024);
  this->peer.WaitReceived(1034);
  std::lock_guard g(this->sizesLock);
  EXPECT_EQ(this->sizes, (std::vector<int32_t>{10, 1024}));
}

TYPED_TEST(ClientTest, FailedSendClearsTheFlagAndEndsReads) {
  auto &c = this->client;
  c.CloseConn();  // the handle is gone; the next send fails
  EXPECT_EQ(c.Writeinteger(5, true), -1);
  EXPECT_EQ(c.Write("abc", 3), -1);
  EXPECT_FALSE(c.IsConning());
  // The read fails at once instead of waiting for bytes that can no longer come.
  EXPECT_EQ(c.Readinteger(true), -1);
}

TYPED_TEST(ClientTest, CloseConnRaisesTheDisconnectAndCanReconnect) {
  auto &c = this->client;
  EXPECT_TRUE(c.CloseConn());
  EXPECT_EQ(c.Socketptr.load(), 0);
  EXPECT_FALSE(c.IsConning()) << "the disconnect callback has run";
  EXPECT_FALSE(c.CloseConn()) << "nothing left to close";
  // The peer must see the old link end first, so that the WaitConnected below speaks of the new
  // one.
  ASSERT_TRUE(this->peer.WaitPeerClosed());
  ASSERT_TRUE(c.ConnToSvr("127.0.0.1", this->peer.Port()));
  ASSERT_TRUE(this->peer.WaitConnected());
  this->peer.Send(BE(77));
  EXPECT_EQ(c.Readinteger(true), 77);
}

TYPED_TEST(ClientTest, ConnectingAgainReplacesALiveConnection) {
  auto &c = this->client;
  const int32_t old = c.Socketptr.load();
  ASSERT_TRUE(c.ConnToSvr("127.0.0.1", this->peer.Port()));
  EXPECT_NE(c.Socketptr.load(), old);
  EXPECT_TRUE(c.IsConning());
  // One accept from SetUp and one from here. Sending earlier could put the bytes on the connection
  // that was replaced.
  ASSERT_TRUE(this->peer.WaitAccepted(2));
  this->peer.Send(BE(9));
  EXPECT_EQ(c.Readinteger(true), 9);
}

TYPED_TEST(ClientTest, ConnectToNothingFails) {
  TAsioClientT<TypeParam> other;
  EXPECT_FALSE(other.ConnToSvr("127.0.0.1", vtl::test::UnusedLoopbackPort()));
  EXPECT_FALSE(other.IsConning());
  // A refused connect leaves Socketptr non-zero while a disconnect clears it, so only IsConning
  // tells whether the link is up.
  EXPECT_NE(other.Socketptr.load(), 0) << "the handle is kept for the next try";
}

TYPED_TEST(ClientTest, QueuedSendsAreDoubleBuffered) {
  auto &c = this->client;
  auto &buf = *c.Socket;
  {
    // Holding the queue lock keeps the first completion from being
    // handled while both sends are issued.
    std::lock_guard hold(buf.FQueueLock);
    buf.Write(QByteArray("first;"));
    EXPECT_EQ(c.SendRef.load(), 1);
    EXPECT_FALSE(buf.IshaveSenddata()) << "the first send went out at once";
    buf.Writeinteger(2, true);
    EXPECT_EQ(c.SendRef.load(), 1) << "one send in flight at most";
    EXPECT_TRUE(buf.IshaveSenddata());
    EXPECT_EQ(buf.Writedata->Position(), 4) << "the second waits in the write buffer";
  }
  EXPECT_EQ(this->peer.WaitReceived(10), QByteArray("first;") + BE(2));
  // The peer can have the bytes before the client has handled its completion, so the counters are
  // polled, for up to 300 * 10 ms = 3 s. SendCount ends at 6 + 4 = 10.
  for (int i = 0; i < 300 && (c.SendRef.load() != 0 || c.SendCount.load() != 10); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(c.SendRef.load(), 0);
  EXPECT_EQ(c.SendCount.load(), 10);
  EXPECT_EQ(c.MemPool->Count(), 1) << "both writes used the same returned pool item";
}

TYPED_TEST(ClientTest, MadeDataGoesOutAsOneQueuedSend) {
  auto &c = this->client;
  auto &buf = *c.Socket;
  // Both parts are gathered in this one pool item and reach the queue only through EndMakeData: 4
  // + 3 = 7 bytes.
  TPoolItem *item = buf.BeginMakeData();
  buf.MakeData_Writeinteger(item, 3, true);
  buf.MakeData_Write(item, QByteArray("abc"));
  buf.EndMakeData(item);
  EXPECT_EQ(this->peer.WaitReceived(7), BE(3) + "abc");
  EXPECT_FALSE(item->FisUse);
}

TYPED_TEST(ClientTest, ReceiveCountsAndLiveTime) {
  auto &c = this->client;
  // The tick source is global. It is fixed before the bytes are sent, so the receive stamps
  // LiveTime with a known value, and the empty function below puts the real clock back for later
  // tests.
  SetTickSource([] { return 123456u; });
  this->peer.Send("12345678");
  char out[8];
  EXPECT_EQ(c.ReadBuffer(out, 8), 8);
  SetTickSource({});
  EXPECT_EQ(c.RcvCount.load(), 8);
  EXPECT_EQ(c.LiveTime.load(), 123456u);
}

TYPED_TEST(ClientTest, LargeReplyReadWhole) {
  auto &c = this->client;
  QByteArray big(3 * 1024 * 1024, Qt::Uninitialized);
  // A period of 251 does not divide block sizes that are powers of two, so a shifted or repeated
  // block would show.
  for (int i = 0; i < big.size(); ++i) big[i] = char(i % 251);
  // Sent from a second thread, so the read meets a stream that is still arriving.
  auto sent = std::async(std::launch::async, [&] { return this->peer.Send(big); });
  QByteArray got(big.size(), '\0');
  EXPECT_EQ(c.ReadBuffer(got.data(), int32_t(got.size())), int32_t(big.size()));
  EXPECT_TRUE(sent.get());
  EXPECT_EQ(got, big);
  // 3,145,728 bytes are past kCompactThreshold, so the read position goes back to 0.
  EXPECT_EQ(c.Socket->CurrPost.load(), 0) << "the read compacted the stream";
}
