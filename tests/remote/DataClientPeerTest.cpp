// The data client against a scripted raw peer: exact request bytes and the
// replies a real server rarely gives (file replies, empty packets, refusals,
// drops in the middle of a block).
#include <gtest/gtest.h>

#include <QDir>
#include <QtEndian>
#include <future>

#include "RemoteFixture.h"
#include "platform/core/Utils.h"
#include "platform/data/ClientDataSet.h"
#include "protocol/AnsiCodec.h"
#include "protocol/PackStream.h"
#include "remote/RemoteError.h"
#include "support/LoopbackPeer.h"

using namespace vtl;
using namespace vtl::remote;
using namespace vtl::remote::test;
using vtl::test::BE;
using vtl::test::TLoopbackPeer;

namespace {

// Any length but four gives -999, which matches no command or length expected here, so a short
// read shows up as a failed comparison.
int32_t FromBE(const QByteArray &b) { return b.size() == 4 ? qFromBigEndian<qint32>(b.constData()) : -999; }

// The length word counts the packed bytes, including the eight-byte head that PackStream puts in
// front, not the plain size.
QByteArray Block(QByteArray bytes) {
  PackStream(bytes);
  return BE(int32_t(bytes.size())) + bytes;
}

// The length is taken after the conversion, because the wire counts ANSI bytes and a Chinese
// character takes more than one.
QByteArray Text(const QString &s) {
  const QByteArray b = ToAnsi(s);
  return BE(int32_t(b.size())) + b;
}

// The rows get IDs 1 to Irows, and the packet comes from a real dataset, so the client loads what
// SavePacket writes.
QByteArray Packet(int Irows) {
  TClientDataSet ds;
  ds.AddField("ID", ftInteger);
  ds.AddField("Name", ftString, 20);
  ds.CreateDataSet();
  for (int i = 1; i <= Irows; ++i) ds.AppendRow({i, QStringLiteral("行%1").arg(i)});
  return ds.SavePacket();
}

// Tests compare this listing before and after a call to see that no temporary file is left behind.
QStringList FilesInAppDir() { return QDir(AppDirPath()).entryList(QDir::Files); }

// Each test starts with a client already logged in to a scripted peer. The client's calls block
// until their reply comes, so they run on another thread while the test thread plays the server:
// take the request, send the reply, then get the result.
class DataClientPeerTest : public TWithApp, public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureApp();
    auto login =
        std::async(std::launch::async, [this] { return client.ConnToSvr("127.0.0.1", peer.Port(), "client", "pw"); });
    // The log-in is a length word and a text with no frame head. It has to be taken off the stream
    // here, or the tests would find it in front of their first request.
    const int32_t n = FromBE(peer.Take(4));
    loginText = QString::fromLatin1(peer.Take(n));
    peer.Send(BE(1001));
    ASSERT_TRUE(login.get());
    ASSERT_TRUE(client.IsLoggedIn());
  }

  // One framed request as the peer reads it: command and text payload.
  std::pair<int32_t, QByteArray> TakeTextRequest() {
    const QByteArray head = peer.Take(8);
    const int32_t cmd = FromBE(peer.Take(4));
    const int32_t n = FromBE(peer.Take(4));
    const QByteArray text = peer.Take(n);
    // The head counts the command word, the length word and the text: for the 15 bytes of "select
    // * from T" both its words say 23.
    EXPECT_EQ(head, BE(n + 8) + BE(n + 8));
    return {cmd, text};
  }

  // A dataset with two rows that replies must not disturb.
  void Preload(TClientDataSet &ds) {
    ds.LoadFromPacket(Packet(2));
    ASSERT_EQ(ds.RecordCount(), 2);
  }

  template <class F>
  static auto Async(F f) {
    // A future from std::async waits for its thread when destroyed, so a test must answer or drop
    // the connection before it ends.
    return std::async(std::launch::async, std::move(f));
  }

  // Members are destroyed in reverse order, so the client goes first, while its peer still exists.
  TLoopbackPeer peer;
  TDataClient client;
  QString loginText;
};

}  // namespace

TEST_F(DataClientPeerTest, LogInLineIsAccountAndScrambledPasswordWithoutHead) {
  const qsizetype bar = loginText.indexOf('|');
  ASSERT_GT(bar, 0);
  EXPECT_EQ(loginText.left(bar), "client");
  const QString hex = loginText.mid(bar + 1);
  // The two characters of "pw" become three bytes, written as six hex digits.
  EXPECT_EQ(hex.size(), 2 * (2 + 1));
  EXPECT_EQ(UnscrambleHex(hex, GSettings().ScrambleKey), "pw");
}

TEST_F(DataClientPeerTest, SameAddressAgainReturnsTrueWithoutANewLogIn) {
  EXPECT_TRUE(client.ConnToSvr("127.0.0.1", peer.Port(), "client", "pw"));
  // The peer sees no byte for 200 ms, so the true result comes from the session that is already
  // up.
  EXPECT_TRUE(peer.WaitReceived(1, 200).isEmpty());
}

TEST(DataClientPeerLogin, AnswerOtherThan1001RefusesAndCloses) {
  EnsureApp();
  for (const int32_t answer : {0, 1000, -1}) {
    TLoopbackPeer peer;
    TDataClient client;
    auto login = std::async(std::launch::async, [&] { return client.ConnToSvr("127.0.0.1", peer.Port(), "a", "b"); });
    // The inner Take reads the length word and the outer one the log-in text of that length.
    peer.Take(FromBE(peer.Take(4)));
    peer.Send(BE(answer));
    EXPECT_FALSE(login.get()) << answer;
    EXPECT_FALSE(client.IsLoggedIn());
    EXPECT_TRUE(client.FIsDisConn.load()) << "a refusal stops reconnection";
    EXPECT_TRUE(peer.WaitPeerClosed());
  }
}

// Unlike the refusal above, a lost connection leaves FIsDisConn false, so a later attempt is still
// allowed.
TEST(DataClientPeerLogin, DropBeforeTheAnswerIsAFailureNotARefusal) {
  EnsureApp();
  TLoopbackPeer peer;
  TDataClient client;
  auto login = std::async(std::launch::async, [&] { return client.ConnToSvr("127.0.0.1", peer.Port(), "a", "b"); });
  peer.Take(FromBE(peer.Take(4)));
  peer.Drop();
  EXPECT_FALSE(login.get());
  EXPECT_FALSE(client.FIsDisConn.load()) << "the timer keeps trying";
}

TEST_F(DataClientPeerTest, ExeSQlFramesTheTextAndReturnsTheServersInteger) {
  const QByteArray sql("delete from WL_VIP  ");
  ASSERT_EQ(sql.size(), 20);
  auto r = Async([&] { return client.ExeSQl(QString::fromLatin1(sql)); });
  // The text has 20 bytes (0x14), its two trailing spaces included, and the head adds 8 to make 28
  // (0x1C). Command 1 stands between them.
  EXPECT_EQ(peer.Take(16), QByteArray::fromHex("0000001C0000001C0000000100000014"));
  EXPECT_EQ(peer.Take(20), sql);
  peer.Send(BE(5));
  EXPECT_EQ(r.get(), 5);
}

TEST_F(DataClientPeerTest, RefusalRaisesTheServersMessageExactly) {
  auto r = Async([&] { return client.ExeSQl("update x"); });
  TakeTextRequest();
  // A reply of -1 is followed by a length-prefixed message, which reaches the caller as
  // ERemoteError with nothing added.
  peer.Send(BE(-1) + Text("对象名 'x' 无效。"));
  try {
    r.get();
    FAIL();
  } catch (const ERemoteError &e) {
    EXPECT_EQ(e.Message(), "对象名 'x' 无效。");
  }
}

TEST_F(DataClientPeerTest, ReplyZeroLoadsThroughATemporaryFileThatIsRemoved) {
  const QStringList before = FilesInAppDir();
  TClientDataSet ds;
  auto r = Async([&] { return client.OpenAndataSet("select * from T", &ds); });
  const auto [cmd, text] = TakeTextRequest();
  EXPECT_EQ(cmd, 2);
  EXPECT_EQ(text, "select * from T");
  peer.Send(BE(0) + Block(Packet(3)));
  EXPECT_TRUE(r.get());
  EXPECT_EQ(ds.RecordCount(), 3);
  EXPECT_EQ(ds.FieldByName("Name")->AsString(), "行1");
  EXPECT_EQ(FilesInAppDir(), before);
}

TEST_F(DataClientPeerTest, BrokenFileReplyRaisesAndStillRemovesTheFile) {
  const QStringList before = FilesInAppDir();
  TClientDataSet ds;
  Preload(ds);
  QByteArray notAPacket("plain bytes, no packet");
  auto r = Async([&] { return client.OpenAndataSet("select * from T", &ds); });
  TakeTextRequest();
  // The block itself is packed correctly, so it inflates, and the failure comes from reading the
  // packet. That is why EPacketError is expected and not EDecompress.
  peer.Send(BE(2) + Block(notAPacket));
  EXPECT_THROW(r.get(), EPacketError);
  EXPECT_EQ(ds.RecordCount(), 2);
  EXPECT_EQ(FilesInAppDir(), before);
}

TEST_F(DataClientPeerTest, EmptyPacketLeavesTheDatasetAsItWas) {
  TClientDataSet ds;
  Preload(ds);
  // The cursor is moved to row 2 so that a reload, not only a changed row count, would show.
  ds.Last();
  auto r = Async([&] { return client.OpenAndataSetInfo("select * from T", &ds); });
  TakeTextRequest();
  // A block length of zero means no packet follows. The call still succeeds and records its
  // statement for the dataset.
  peer.Send(BE(1) + BE(0));
  EXPECT_TRUE(r.get());
  EXPECT_EQ(ds.RecordCount(), 2);
  EXPECT_EQ(ds.RecNo(), 2);
  EXPECT_EQ(client.RecordedSql(&ds), "select * from T");
}

TEST_F(DataClientPeerTest, MaxIdRefusalReadsTheValueWordBeforeTheMessage) {
  auto r = Async([&] { return client.GetSvrmaxID("VIPID", "WL_VIP"); });
  const auto [cmd, text] = TakeTextRequest();
  EXPECT_EQ(cmd, 7);
  EXPECT_EQ(text, "VIPID|WL_VIP");
  // The value word 77 comes before the message even on a refusal. If it were not read, it would be
  // taken for the message length.
  peer.Send(BE(-1) + BE(77) + Text("no key"));
  try {
    r.get();
    FAIL();
  } catch (const ERemoteError &e) {
    EXPECT_EQ(e.Message(), "no key");
  }
  // A second request on the same connection shows that the refusal was read to its last byte.
  auto next = Async([&] { return client.GetSvrmaxID("ID", "T"); });
  TakeTextRequest();
  peer.Send(BE(1) + BE(41));
  EXPECT_EQ(next.get(), 41);
}

TEST_F(DataClientPeerTest, PictureBytesFollowTheStatementWithoutAReply) {
  // A null picture sends nothing at all, not even the statement.
  client.UpdatePic(1001, nullptr);
  EXPECT_TRUE(peer.WaitReceived(1, 100).isEmpty());
  const QByteArray pic("0123456789");
  client.UpdatePic(1001, &pic);
  const QByteArray sql("update WL_UserPic set Pic=:Pbob where UserId=1001");
  const int32_t n = int32_t(sql.size());
  // The 12 covers the command and the two length words. The statement has 49 bytes, so with 10
  // picture bytes the head says 71.
  const QByteArray expected = BE(10 + n + 12) + BE(10 + n + 12) + BE(6) + BE(n) + sql + BE(10) + pic;
  EXPECT_EQ(peer.Take(expected.size()), expected);
  client.SetGGPicDelays(0, 0);
  client.UpdateGGPic(3, &pic);
  const QByteArray adSql("update WL_AD set AdPic=:Pbob where AdId=3");
  // The first 16 bytes are the two head words, the command and the statement length.
  EXPECT_EQ(peer.Take(16 + adSql.size()).mid(16), adSql);
}

TEST_F(DataClientPeerTest, SessionDownSendsNothing) {
  // Only the flag is cleared and the socket stays open, so the silence at the peer comes from the
  // client's own check. Calls then return 0 or false instead of throwing.
  client.FisConning = false;
  TClientDataSet ds;
  Preload(ds);
  const QByteArray pic("x");
  EXPECT_EQ(client.ExeSQl("delete from T"), 0);
  EXPECT_FALSE(client.OpenAndataSet("select * from T", &ds));
  EXPECT_FALSE(client.OpenAndataSetInfoFind("select * from T", &ds));
  EXPECT_EQ(client.BathExecSqls({"delete from T"}), 0);
  EXPECT_FALSE(client.ExecProc("delete from T", true, &ds));
  client.UpdatePic(1, &pic);
  EXPECT_EQ(ds.RecordCount(), 2);
  EXPECT_TRUE(peer.WaitReceived(1, 200).isEmpty());
}

TEST_F(DataClientPeerTest, DropInTheMiddleOfABlockRaisesAndLeavesTheDataset) {
  TClientDataSet ds;
  Preload(ds);
  auto r = Async([&] { return client.OpenAndataSet("select * from T", &ds); });
  TakeTextRequest();
  const QByteArray block = Block(Packet(500));
  // The length word promises the whole block but only half arrives, so the client is waiting for
  // more when the connection drops. The dataset must keep its rows because nothing is loaded from
  // a partial block.
  peer.Send(BE(1) + block.left(block.size() / 2));
  peer.Drop();
  ASSERT_EQ(r.wait_for(std::chrono::seconds(5)), std::future_status::ready) << "never a hang";
  EXPECT_THROW(r.get(), ETransportError);
  EXPECT_EQ(ds.RecordCount(), 2);
}

// A drop after the request was sent throws, whereas a session known to be down returns 0: here the
// caller cannot know whether the statement ran.
TEST_F(DataClientPeerTest, DropBeforeTheReplyRaises) {
  auto r = Async([&] { return client.ExeSQl("delete from T"); });
  TakeTextRequest();
  peer.Drop();
  ASSERT_EQ(r.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_THROW(r.get(), ETransportError);
}

TEST_F(DataClientPeerTest, BadBlockRaisesAndTheNextRequestStillWorks) {
  TClientDataSet ds;
  Preload(ds);
  auto r = Async([&] { return client.OpenAndataSetInfoNew("select * from T", &ds); });
  TakeTextRequest();
  // The head announces 10 bytes and the eight after it are no zlib stream. The length word is
  // right, so the client can read the block whole and the stream stays in step for the next
  // request.
  const QByteArray junk = QByteArray::fromHex("0A00000000000000") + "not zlib";
  peer.Send(BE(1) + BE(int32_t(junk.size())) + junk);
  EXPECT_THROW(r.get(), EDecompress);
  EXPECT_EQ(ds.RecordCount(), 2);
  auto next = Async([&] { return client.ExeSQl("delete from T"); });
  TakeTextRequest();
  peer.Send(BE(4));
  EXPECT_EQ(next.get(), 4);
}

TEST_F(DataClientPeerTest, OversizedMessageLengthIsRefusedWithoutAllocating) {
  auto r = Async([&] { return client.ExeSQl("delete from T"); });
  TakeTextRequest();
  // The length is just under the 32-bit maximum. The client refuses it and also gives up the
  // connection, unlike after a bad block, where the next request still works.
  peer.Send(BE(-1) + BE(0x7FFFFFF0));
  EXPECT_THROW(r.get(), ETransportError);
  EXPECT_FALSE(client.IsConnected());
}

TEST_F(DataClientPeerTest, BatchIsOnePackedBlockOfCrLfLines) {
  auto r = Async([&] { return client.BathExecSqls({"insert a", "删除 b"}); });
  const QByteArray head = peer.Take(8);
  EXPECT_EQ(FromBE(peer.Take(4)), 110);
  const int32_t size = FromBE(peer.Take(4));
  QByteArray packed = peer.Take(size);
  EXPECT_EQ(head, BE(size + 8) + BE(size + 8));
  UnpackStream(packed);
  // Each statement ends with CR LF, the last one too, and the text is ANSI before packing.
  EXPECT_EQ(packed, ToAnsi("insert a\r\n删除 b\r\n"));
  peer.Send(BE(2));
  EXPECT_EQ(r.get(), 2);
}

TEST_F(DataClientPeerTest, ExecProcUsesItsTwoCommands) {
  auto plain = Async([&] { return client.ExecProc("exec UpdateUserInfo", false, nullptr); });
  EXPECT_EQ(TakeTextRequest().first, 1010);
  // Zero counts as success for command 1010: the call returns true.
  peer.Send(BE(0));
  EXPECT_TRUE(plain.get());
  TClientDataSet cds;
  auto withData = Async([&] { return client.ExecProc("exec GetIntiInfo", true, &cds); });
  EXPECT_EQ(TakeTextRequest().first, 1011);
  peer.Send(BE(1) + Block(Packet(1)));
  EXPECT_TRUE(withData.get());
  EXPECT_EQ(cds.RecordCount(), 1);
}

TEST_F(DataClientPeerTest, KeepAliveIsAHeadAndCommandFourAndNoticesADeadTransport) {
  // KeepAlive sends its 12 bytes and returns without waiting for an answer, so it can run on the
  // test thread.
  client.KeepAlive();
  EXPECT_EQ(peer.Take(12), QByteArray::fromHex("000000040000000400000004"));
  EXPECT_TRUE(client.IsLoggedIn());
  peer.Drop();
  // The drop must be noticed first, since the next KeepAlive ends the log-in only by finding the
  // transport dead.
  ASSERT_TRUE(WaitFor([&] { return !client.IsConnected(); }));
  client.KeepAlive();
  EXPECT_FALSE(client.IsLoggedIn());
}

TEST_F(DataClientPeerTest, TimerStartsOneReconnectWhenTheSessionIsLost) {
  // The event loop stays idle until the drop is seen, so no keep-alive
  // mixes with the log-in bytes below.
  peer.Drop();
  // Plain sleeps are used here instead of WaitFor, to keep the event loop from running; the wait
  // ends after about 2.5 seconds at most.
  for (int i = 0; i < 500 && client.IsConnected(); ++i) QThread::msleep(5);
  ASSERT_FALSE(client.IsConnected());
  // Whatever has already arrived is thrown away, so that the next four bytes are the length word
  // of the new log-in.
  peer.Take(peer.Received().size(), 0);
  client.SetCheckInterval(20);
  // The peer accepts again: the reconnect thread logs in with the stored
  // account and password.
  ASSERT_TRUE(WaitFor([&] { return peer.Received().size() >= 4; }));
  const int32_t n = FromBE(peer.Take(4));
  const QString text = QString::fromLatin1(peer.Take(n));
  EXPECT_TRUE(text.startsWith("client|"));
  // The answer is held back until here, so the client is caught in between: reconnecting but not
  // yet logged in.
  EXPECT_TRUE(client.Reconnecting());
  EXPECT_FALSE(client.IsLoggedIn());
  peer.Send(BE(1001));
  ASSERT_TRUE(WaitFor([&] { return client.IsLoggedIn() && !client.Reconnecting(); }));
}
