// Framing over real loopback TCP, on both copies.
#include <gtest/gtest.h>
#include <zlib.h>

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <future>
#include <mutex>
#include <vector>

#include "protocol/AnsiCodec.h"
#include "protocol/Commands.h"
#include "protocol/PackStream.h"
#include "remote/SocketClient.h"
#include "support/LoopbackPeer.h"

using namespace vtl::remote;
using vtl::test::BE;
using vtl::test::TLoopbackPeer;

namespace {

// Checks the framing layer byte by byte: a bare loopback peer takes what the client writes and
// plays the server's answers. The small subclass supplies the two lifecycle hooks, and the fixture
// connects one client to one peer before each test. The typed tests run once with the data policy
// and once with the chat policy, so both copies must keep the same wire format. Integers travel
// big-endian, a block is a length followed by its bytes, and a request starts with its length
// written twice. Calls that wait for an answer run on a second thread where the test has to act
// meanwhile.
template <class P>
class TTestSocketClient : public TSocketClientT<P> {
 public:
  TTestSocketClient() { OnCreate(); }
  ~TTestSocketClient() override { OnDestory(); }
  void OnCreate() override { created = true; }
  void OnDestory() override { created = false; }
  bool created = false;
};

template <class P>
class SocketClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(client.Connto("127.0.0.1", peer.Port()));
    ASSERT_TRUE(peer.WaitConnected());
  }
  // Declared before the client, so the client is destroyed first and closes while the peer still
  // exists.
  TLoopbackPeer peer;
  TTestSocketClient<P> client;
};

using Policies = ::testing::Types<vtl::transport::DataPolicy, vtl::transport::ChatPolicy>;
TYPED_TEST_SUITE(SocketClientTest, Policies);

}  // namespace

TYPED_TEST(SocketClientTest, ConnectionParameters) {
  auto &c = this->client;
  EXPECT_TRUE(c.created);
  EXPECT_TRUE(c.IsConnected());
  EXPECT_EQ(c.FHost, "127.0.0.1");
  EXPECT_EQ(c.FPort, this->peer.Port());
  // Changes the address for a later connect; the open socket stays with the old peer.
  c.SetConnParam("10.1.2.3", 9001);
  EXPECT_EQ(c.FHost, "10.1.2.3");
  EXPECT_EQ(c.FPort, 9001);
  EXPECT_TRUE(c.IsConnected()) << "only stores them";
}

TYPED_TEST(SocketClientTest, AsioHeadIsTheLengthTwice) {
  // Announces 12 bytes that don't follow. The client holds a request back until it is complete, so
  // without the flush the peer would wait for these eight bytes.
  this->client.SendAsioHead(12);
  this->client.FlushCork();  // the rest of the request never comes here
  EXPECT_EQ(this->peer.Take(8), QByteArray::fromHex("0000000C0000000C"));
}

TYPED_TEST(SocketClientTest, RequestWithTwentyByteText) {
  auto &c = this->client;
  const QByteArray sql("select 1 from dual;");  // 19 bytes + one more
  const QByteArray text = sql + " ";
  ASSERT_EQ(text.size(), 20);
  // The announced length covers the command word, the text length and the text: 4 + 4 + 20 = 28,
  // or 0x1C. The eight bytes of the head itself are not counted, so 36 arrive.
  c.SendAsioHead(4 + 4 + int32_t(text.size()));
  c.SendHead(vtl::cmd::data::ExeSQl);
  c.Writeinteger(int32_t(text.size()), true);
  c.WriteBuff(text.constData(), int32_t(text.size()));
  EXPECT_EQ(this->peer.Take(36), QByteArray::fromHex("0000001C0000001C0000000100000014") + text);
}

TYPED_TEST(SocketClientTest, AnnouncedRequestGoesOutAsOneSend) {
  auto &c = this->client;
  std::mutex lock;
  std::vector<int32_t> sizes;
  // The observer belongs to the component shared by the clients of a policy, so sends of other
  // sockets are filtered out by handle.
  TypeParam::Component().SetSendObserver([&](int32_t h, int32_t n) {
    std::lock_guard g(lock);
    if (h == c.Socketptr.load()) sizes.push_back(n);
  });
  const QByteArray text(2000, 's');  // pieces of 1024 on the data copy, still one send
  // 4 + 4 + 2000 = 2008 (0x7D8) are announced; with the head of eight that makes one send of 2016.
  // The second request is 8 + 4 = 12. The client learns from the announced length when a request
  // is complete.
  c.SendAsioHead(4 + 4 + int32_t(text.size()));
  c.SendHead(vtl::cmd::data::OpenDataSet);
  c.Writeinteger(int32_t(text.size()), true);
  c.WriteBuff(text.constData(), int32_t(text.size()));
  c.SendAsioHead(4);  // a request of a command word alone
  c.SendHead(vtl::cmd::data::KeepAlive);
  EXPECT_EQ(this->peer.Take(2016 + 12), QByteArray::fromHex("000007d8000007d800000002000007d0") + text +
                                            QByteArray::fromHex("000000040000000400000004"));
  // The observer holds references to locals of this test, so it has to be removed before they go
  // out of scope.
  TypeParam::Component().SetSendObserver({});
  std::lock_guard g(lock);
  EXPECT_EQ(sizes, (std::vector<int32_t>{2016, 12}));
}

TYPED_TEST(SocketClientTest, HeldBackRequestGoesOutWhenTheReplyIsAwaited) {
  auto &c = this->client;
  c.SendAsioHead(100);  // announces more than is written
  c.SendHead(vtl::cmd::data::ExeSQl);
  // Blocks until an answer comes, hence the second thread. It must first push out the 12 bytes
  // held back; otherwise the client would wait for a reply to a request the peer hasn't seen.
  auto reply = std::async(std::launch::async, [&] { return c.GetHead(); });
  EXPECT_EQ(this->peer.Take(12), QByteArray::fromHex("000000640000006400000001"));
  this->peer.Send(BE(5));
  EXPECT_EQ(reply.get(), 5);
}

TYPED_TEST(SocketClientTest, LargeRequestIsNotHeldBack) {
  auto &c = this->client;
  // From this size on the head is sent without waiting for the rest, which bounds how much is kept
  // in memory.
  const int32_t big = vtl::transport::kMaxCork;
  c.SendAsioHead(big);
  EXPECT_EQ(this->peer.Take(8), BE(big) + BE(big)) << "sent at once";
}

TYPED_TEST(SocketClientTest, GetHeadReadsOneInteger) {
  // Minus one comes back as an ordinary value, so GetHead can't use it to report a failure.
  this->peer.Send(BE(1001) + BE(-1));
  EXPECT_EQ(this->client.GetHead(), 1001);
  EXPECT_EQ(this->client.GetHead(), -1);
}

TYPED_TEST(SocketClientTest, WriteStreamSendsSizeThenBytesUnchanged) {
  QByteArray s("raw stream bytes");
  this->client.WriteStream(s);
  EXPECT_EQ(this->peer.Take(4 + s.size()), BE(int32_t(s.size())) + s);
}

TYPED_TEST(SocketClientTest, SendZipStreamPacksUnlessAlreadyPacked) {
  auto &c = this->client;
  const QByteArray original = QByteArray("update WL_info set a=1;\r\n").repeated(50);
  QByteArray s = original;
  // The stream is packed in place, so the caller's content is replaced. The result is the packed
  // size without the four bytes of the length.
  const int32_t size = c.SendZIpStream(s, &c, false);
  QByteArray expectPacked = original;
  vtl::PackStream(expectPacked);
  EXPECT_EQ(s, expectPacked) << "packed in place";
  EXPECT_EQ(size, expectPacked.size());
  EXPECT_EQ(this->peer.Take(4 + size), BE(size) + expectPacked);

  QByteArray already = expectPacked;
  // With the flag set, packing again would wrap the block twice and the receiver would unpack only
  // one layer.
  EXPECT_EQ(c.SendZIpStream(already, &c, true), size);
  EXPECT_EQ(already, expectPacked) << "an already packed stream goes unchanged";
  EXPECT_EQ(this->peer.Take(4 + size), BE(size) + expectPacked);
}

TYPED_TEST(SocketClientTest, GetZipStreamUnpacksTheBlock) {
  const QByteArray original = vtl::ToAnsi(QStringLiteral("海运;陆运;空运")).repeated(100);
  QByteArray packed = original;
  vtl::PackStream(packed);
  // Two blocks back to back: the first read must stop exactly at its end, or the zero length of
  // the second would be lost.
  this->peer.Send(BE(int32_t(packed.size())) + packed + BE(0));
  // Old content shows that the target is replaced, not appended to.
  QByteArray got("old content");
  this->client.GetZipStreamInfo(got, &this->client);
  EXPECT_EQ(got, original);
  this->client.GetZipStreamInfoNew(got, &this->client);
  EXPECT_TRUE(got.isEmpty()) << "an empty block is an empty stream";
}

// The bytes are no packed block, so an attempt to unpack them would raise.
TYPED_TEST(SocketClientTest, GetStreamDoesNotUnpack) {
  this->peer.Send(BE(5) + "12345");
  QByteArray got;
  this->client.GetStream(got, &this->client);
  EXPECT_EQ(got, QByteArray("12345"));
}

TYPED_TEST(SocketClientTest, RefusedBlockLengthsThrowAndCloseTheConnection) {
  // A negative length, the first one above the limit and the largest integer: both sides of the
  // permitted range and a value that would overflow when anything is added to it.
  for (int32_t bad : {-2, kMaxBlockSize + 1, std::numeric_limits<int32_t>::max()}) {
    auto &c = this->client;
    // A refused length closes the connection, so the second and third round need a new one.
    // Waiting for the peer to see the close first keeps it from mistaking the old connection for
    // the new.
    if (!c.IsConnected()) {
      ASSERT_TRUE(this->peer.WaitPeerClosed());
      ASSERT_TRUE(c.Connto("127.0.0.1", this->peer.Port()));
      ASSERT_TRUE(this->peer.WaitConnected());
    }
    // Only the length is sent. The check must come before the body is read, or the call would hang
    // here.
    this->peer.Send(BE(bad));
    QByteArray got("keep");
    EXPECT_THROW(c.GetZipStream(got, &c), vtl::ETransportError) << bad;
    EXPECT_EQ(got, QByteArray("keep")) << "the target is untouched";
    EXPECT_FALSE(c.IsConnected());
  }
}

TYPED_TEST(SocketClientTest, DropInsideABlockThrows) {
  auto &c = this->client;
  QByteArray got;
  auto recv = std::async(std::launch::async, [&] {
    try {
      c.GetZipStreamInfoFind(got, &c);
    } catch (const vtl::ETransportError &) {
      return true;
    }
    return false;
  });
  this->peer.Send(BE(100) + QByteArray(10, 'x'));
  // Ten of the hundred bytes are there, and the reader must keep waiting; returning now would hand
  // out a partial block.
  EXPECT_EQ(recv.wait_for(std::chrono::milliseconds(30)), std::future_status::timeout);
  // The close is what ends the wait. The loss has to surface as an exception, since an empty
  // result would look like a valid empty block.
  this->peer.Drop();
  EXPECT_TRUE(recv.get());
  EXPECT_TRUE(got.isEmpty()) << "no half block is handed out";
}

TYPED_TEST(SocketClientTest, DropBeforeTheLengthThrows) {
  this->peer.Drop();
  QByteArray got;
  EXPECT_THROW(this->client.GetStream(got, &this->client), vtl::ETransportError);
}

TYPED_TEST(SocketClientTest, BadBlockContentRaisesTheDecompressionFailure) {
  // The eight leading bytes are a little-endian size of 5, so the head is plausible and the
  // failure comes from the data behind it.
  const QByteArray junk = QByteArray::fromHex("0500000000000000") + "garbage";
  this->peer.Send(BE(int32_t(junk.size())) + junk);
  QByteArray got;
  // A different exception from the transport's: the block arrived whole, and only its content is
  // bad.
  EXPECT_THROW(this->client.GetZipStream(got, &this->client), vtl::EDecompress);
}

TYPED_TEST(SocketClientTest, LargeBlockArrivesWhole) {
  QByteArray original(6 * 1024 * 1024, Qt::Uninitialized);
  quint32 x = 7;
  for (qsizetype i = 0; i < original.size(); ++i) {
    x = x * 1664525u + 1013904223u;
    original[i] = char(x >> 24);  // incompressible, so the block is over 4 MiB
  }
  // A stored (level 0) zlib stream keeps the test quick; the block is
  // still over 4 MiB, so it arrives in more than one read.
  uLongf zlen = compressBound(uLong(original.size()));
  // Builds the packed form by hand: eight bytes with the original size, little-endian, then the
  // zlib stream. compressBound gives the upper limit needed for the buffer.
  QByteArray packed(8 + qsizetype(zlen), '\0');
  qToLittleEndian<quint64>(quint64(original.size()), packed.data());
  compress2(reinterpret_cast<Bytef *>(packed.data() + 8), &zlen, reinterpret_cast<const Bytef *>(original.constData()),
            uLong(original.size()), 0);
  // compress2 has put the real length into `zlen`, so the unused rest of the buffer is cut off.
  packed.truncate(8 + qsizetype(zlen));
  // Six MiB may not fit into the socket buffers. Sent on this thread, the call could block before
  // the reading below begins.
  auto sent = std::async(std::launch::async, [&] { return this->peer.Send(BE(int32_t(packed.size())) + packed); });
  QByteArray got;
  this->client.GetZipStream(got, &this->client);
  EXPECT_TRUE(sent.get());
  EXPECT_EQ(got, original);
}

TYPED_TEST(SocketClientTest, ZipFilesBothWays) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString src = dir.filePath("up.cfg");
  const QByteArray content = QByteArray("version=2\r\nfile=up.exe\r\n").repeated(20);
  {
    QFile f(src);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
  }
  this->client.SendZipFile(src);
  // The length is taken on its own because the packed size isn't known in advance.
  const QByteArray head = this->peer.Take(4);
  const int32_t n = qFromBigEndian<qint32>(head.constData());
  QByteArray block = this->peer.Take(n);
  ASSERT_EQ(block.size(), n);
  vtl::UnpackStream(block);
  EXPECT_EQ(block, content);

  QByteArray packed = content;
  vtl::PackStream(packed);
  this->peer.Send(BE(int32_t(packed.size())) + packed);
  const QString dst = dir.filePath("copy.cfg");
  {
    QFile old(dst);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // Far longer than the 480 bytes of the new content, so a file that was overwritten without
    // being cut would keep a visible tail.
    old.write(QByteArray(5000, 'z'));  // replaced, not appended to
  }
  // Returns the size after unpacking, which is what ends up in the file.
  EXPECT_EQ(this->client.GetZipFile(dst), content.size());
  QFile f(dst);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), content);
}

TYPED_TEST(SocketClientTest, MissingFileToSendThrows) {
  // The failure is raised to the caller; a file that can't be opened isn't sent as an empty block.
  EXPECT_THROW(this->client.SendZipFile("/nonexistent/dir/file.bin"), std::runtime_error);
}

TEST(Commands, CodesOfBothServers) {
  namespace data = vtl::cmd::data;
  namespace chat = vtl::cmd::chat;
  namespace push = vtl::cmd::push;
  // These numbers are the wire protocol, so a changed one breaks the talk with the other side even
  // though everything still compiles. They are unique only within their group: 1 runs a statement
  // on the data server, asks the chat server for its users and, as a push, announces the online
  // list.
  const std::pair<int32_t, int32_t> codes[] = {{data::ExeSQl, 1},
                                               {data::OpenDataSet, 2},
                                               {data::KeepAlive, 4},
                                               {data::UpdateBlob, 6},
                                               {data::GetMaxId, 7},
                                               {data::BatchExec, 110},
                                               {data::ExecProcNoResult, 1010},
                                               {data::ExecProcResult, 1011},
                                               {data::CheckUpdateFile, 9997},
                                               {data::CheckUpdate, 9998},
                                               {chat::GetOnlineUser, 1},
                                               {chat::SaySome, 2},
                                               {chat::GetFileList, 3},
                                               {chat::CheckLive, 4},
                                               {chat::GetFileID, 5},
                                               {chat::TransFile, 6},
                                               {chat::GetMsg, 8},
                                               {push::OnlineList, 1},
                                               {push::Message, 2},
                                               {push::Presence, 4},
                                               {push::OnlineCount, 100}};
  for (auto &[got, want] : codes) EXPECT_EQ(got, want);
}
