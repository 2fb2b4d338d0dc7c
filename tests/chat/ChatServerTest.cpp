// Chat clients against an in-process chat server over a fresh database.
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QtEndian>
#include <asio.hpp>

#include "ChatFixture.h"
#include "chat/ChatRecords.h"
#include "platform/core/AppSettings.h"
#include "platform/core/Utils.h"
#include "protocol/AnsiCodec.h"
#include "support/MemberLogIn.h"

namespace vtl::test {
namespace {

using vtl::remote::EChatRecordKind;
using vtl::remote::TChatClient;

QString Id(int64_t Imember) { return QString::number(Imember); }

// Lengths, commands and answers on the wire are four bytes, most significant first, so the raw
// requests in these tests are built from this.
QByteArray Int(int32_t v) {
  QByteArray b(4, '\0');
  qToBigEndian<qint32>(v, b.data());
  return b;
}

// Each flow on the SQLite file and on PostgreSQL.
using ChatServer = TChatStorageFixture;

TEST_P(ChatServer, LogInRefusals) {
  struct TCase {
    const char *Name;
    QString Account;
    QString Password;
  };
  // A valid key of Ann's. The rows that pair it with another account must fail because of the
  // account, which shows that a key is good for its own member and no other.
  const QString good = KeyFor(kAnn);
  const TCase cases[] = {
      {"bad password", Id(kAnn), QStringLiteral("nope")},
      {"the service password", Id(kAnn), GSettings().ServicePassword},
      {"another member's key", Id(kBob), good},
      {"server id", QStringLiteral("999999"), good},
      {"id 0", QStringLiteral("0"), good},
      {"unknown member", QStringLiteral("4242"), good},
      {"not a number", QStringLiteral("ann"), good},
  };
  for (const auto &c : cases) {
    TChatClient client;
    EXPECT_FALSE(client.ConnToSvr(QStringLiteral("127.0.0.1"), FPort, c.Account, c.Password)) << c.Name;
    EXPECT_FALSE(client.SessionUp()) << c.Name;
    EXPECT_TRUE(client.FIsDisConn.load()) << c.Name;
  }
  // A refused log-in must leave no session behind, so after all the cases the server still counts
  // nobody.
  EXPECT_EQ(FServer->OnlineCount(), 0);
  // A key past its time is no key.
  const QString cid = KeyFor(kCid);
  // The key is made before the keys expire, so its age is the one reason left for the refusal.
  ExpireKeys();
  TChatClient late;
  EXPECT_FALSE(late.ConnToSvr(QStringLiteral("127.0.0.1"), FPort, Id(kCid), cid));
}

TEST_P(ChatServer, LogInAnswerCodesOnTheWire) {
  struct TCase {
    QByteArray Line;
    int32_t Answer;
  };
  // The log-in line carries the key scrambled as hex, not as it is. The same valid text serves the
  // first two rows, so the differing answers come from the id in front of it.
  const QByteArray scrambled = ToAnsi(ScrambleHex(KeyFor(kAnn), GSettings().ChatScrambleKey));
  const TCase cases[] = {
      {QByteArray::number(kAnn) + "|" + scrambled, 1001},
      {"999999|" + scrambled, 1003},
      {"no bar", 1002},
      {QByteArray::number(kBob) + "|00ff", 1002},
  };
  // ConnToSvr reports just success or failure, so a raw socket is used to see the number itself:
  // 1001 for a log-in, 1003 for the id 999999, 1002 for a line without a bar or with a wrong key.
  for (const auto &c : cases) {
    asio::io_context io;
    asio::ip::tcp::socket s(io);
    s.connect({asio::ip::make_address("127.0.0.1"), uint16_t(FPort)});
    // A log-in request is the length of the line, then the line, with no command word; requests
    // after log-in start with the length twice instead.
    const QByteArray req = Int(int32_t(c.Line.size())) + c.Line;
    asio::write(s, asio::buffer(req.constData(), size_t(req.size())));
    char answer[4];
    asio::read(s, asio::buffer(answer, 4));
    EXPECT_EQ(qFromBigEndian<qint32>(answer), c.Answer) << c.Line.constData();
  }
}

TEST_P(ChatServer, RelayBothWays) {
  auto ann = LoggedIn(kAnn);
  auto bob = LoggedIn(kBob);
  // The record's fields are sender, recipient, content and time, split at bars, and a bar in the
  // content is not escaped. The content here therefore fills fields three and four and pushes the
  // real time to a fifth. CR and LF each arrive as one blank, hence the two blanks between the
  // lines.
  ann->SaySome(Id(kBob), QStringLiteral("line one\r\nline two|after the bar"));
  auto rec = NextOf(*bob, 2);
  ASSERT_TRUE(rec);
  EXPECT_EQ(rec->Message.SenderId, Id(kAnn));
  EXPECT_EQ(rec->Message.Field2, Id(kBob));
  // The content is cut at its bar; the rest takes the time's place.
  EXPECT_EQ(rec->Message.Content, QStringLiteral("line one  line two"));
  EXPECT_EQ(rec->Message.DateTime, QStringLiteral("after the bar"));

  bob->SaySome(Id(kAnn), QStringLiteral("你好，安"));
  rec = NextOf(*ann, 2);
  ASSERT_TRUE(rec);
  EXPECT_EQ(rec->Message.SenderId, Id(kBob));
  EXPECT_EQ(rec->Message.Content, QStringLiteral("你好，安"));
  // The time is set while the message is relayed, so its form is checked and not its value.
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"))
                  .match(rec->Message.DateTime)
                  .hasMatch())
      << rec->Message.DateTime.toStdString();
}

TEST_P(ChatServer, SenderComesFromTheSession) {
  auto ann = LoggedIn(kAnn);
  auto bob = LoggedIn(kBob);
  // A forged sender inside the content stays content.
  ann->SaySome(Id(kBob), QStringLiteral("999999|logout"));
  // 999999 is the sender id that makes a client log out. It may arrive as the third field, but the
  // first must be Ann's own id, or a member could force another one out.
  auto rec = NextOf(*bob, 2);
  ASSERT_TRUE(rec);
  EXPECT_EQ(rec->Message.SenderId, Id(kAnn));
  EXPECT_FALSE(vtl::remote::IsForcedLogout(rec->Message));
}

TEST_P(ChatServer, OnlineListAndCount) {
  auto ann = LoggedIn(kAnn);
  auto bob = LoggedIn(kBob);
  // Cid is not logged in and 4242 is no member, so of the three ids asked for just Bob's comes
  // back. The count that follows is of everybody online, the asker included: Ann and Bob make 2.
  ann->Getonlineuser(QStringLiteral(",%1,%2,4242").arg(kBob).arg(kCid), 0);
  auto list = Next(*ann);
  ASSERT_TRUE(list);
  EXPECT_EQ(list->Kind, EChatRecordKind::OnlineList);
  EXPECT_EQ(list->Text, Id(kBob));
  auto count = Next(*ann);
  ASSERT_TRUE(count);
  EXPECT_EQ(count->Kind, EChatRecordKind::OnlineCount);
  EXPECT_EQ(count->Count, 2);
  EXPECT_EQ(FServer->OnlineCount(), 2);
}

TEST_P(ChatServer, KeptMessagesFollowTheRequestFlag) {
  auto ann = LoggedIn(kAnn);
  ann->SaySome(Id(kCid), QStringLiteral("while you were away"));
  ASSERT_TRUE(WaitUntil([&] { return Kept(kCid) == 1; }));
  auto cid = LoggedIn(kCid);
  // The second argument is the request flag: with 0 the answer is the list and the count, and the
  // kept message stays in the table; with 1 it is sent as well.
  cid->Getonlineuser(QStringLiteral(",%1").arg(kAnn), 0);
  EXPECT_EQ(NextOf(*cid, 1)->Text, Id(kAnn));
  EXPECT_EQ(NextOf(*cid, 100)->Count, 2);
  EXPECT_TRUE(Quiet(*cid, 150));
  EXPECT_EQ(Kept(kCid), 1);

  cid->Getonlineuser(QStringLiteral(",%1").arg(kAnn), 1);
  auto rec = NextOf(*cid, 2);
  ASSERT_TRUE(rec);
  EXPECT_EQ(rec->Message.SenderId, Id(kAnn));
  EXPECT_EQ(rec->Message.Content, QStringLiteral("while you were away"));
  // Deleted once written, on the keeper's thread.
  EXPECT_TRUE(WaitUntil([&] { return Kept(kCid) == 0; }));
}

TEST_P(ChatServer, KeptMessagesSurviveRestartAndReconnect) {
  {
    // The block ends Ann's session before the restart, so the messages can reach Bob from the
    // database alone. The wait inside it matters, as they are stored some time after SaySome
    // returns.
    auto ann = LoggedIn(kAnn);
    ann->SaySome(Id(kBob), QStringLiteral("first"));
    ann->SaySome(Id(kBob), QStringLiteral("second"));
    ASSERT_TRUE(WaitUntil([&] { return Kept(kBob) == 2; }));
  }
  auto bob = LoggedIn(kBob);
  // The port is saved and given to the new server because Bob's client logs in again at the
  // address it already has.
  const int port = FPort;
  StopServer();
  // The client has to notice the lost connection first; OnCheck would otherwise find the session
  // still up and not log in again.
  ASSERT_TRUE(WaitUntil([&] { return !bob->IsConning(); }));
  StartServer(port);
  // The timer handler finds the session down and logs in again.
  bob->OnCheck();
  // The tag is 1 while the log-in runs on its own thread and returns to 0 when that is done, so
  // the session is looked at after WaitConnthread.
  EXPECT_EQ(bob->TimerTag(), 1);
  bob->WaitConnthread();
  EXPECT_EQ(bob->TimerTag(), 0);
  ASSERT_TRUE(bob->SessionUp());
  bob->GetMsg();
  for (const char *text : {"first", "second"}) {
    auto rec = NextOf(*bob, 2);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->Message.Content, QString::fromLatin1(text));
    EXPECT_EQ(rec->Message.SenderId, Id(kAnn));
  }
  EXPECT_TRUE(WaitUntil([&] { return Kept(kBob) == 0; }));
}

TEST_P(ChatServer, LongBacklogArrivesWholeAndInOrder) {
  // The server is stopped and started around the change so that it runs with the new limit.
  StopServer();
  FLimits.MaxQueuedBytes = 8 * 1024;  // kept messages then go out 2 KiB at a time
  StartServer();
  auto ann = LoggedIn(kAnn);
  const int count = 40;
  // Each message is over 500 bytes, so 40 of them make more than 20,000, well past the 8,192 that
  // may be queued, and the backlog has to go out in many portions. The number in front shows a
  // lost, repeated or misplaced one.
  for (int i = 0; i < count; ++i) ann->SaySome(Id(kCid), QStringLiteral("%1 ").arg(i) + QString(500, QLatin1Char('k')));
  ASSERT_TRUE(WaitUntil([&] { return Kept(kCid) == count; }));
  auto cid = LoggedIn(kCid);
  cid->GetMsg();
  for (int i = 0; i < count; ++i) {
    auto rec = NextOf(*cid, 2);
    ASSERT_TRUE(rec) << i;
    EXPECT_TRUE(rec->Message.Content.startsWith(QStringLiteral("%1 ").arg(i))) << i;
  }
  // Deleted once written, on the keeper's thread.
  EXPECT_TRUE(WaitUntil([&] { return Kept(kCid) == 0; }));
}

TEST_P(ChatServer, PresenceGoesToInterestedMembers) {
  auto ann = LoggedIn(kAnn);
  auto cid = LoggedIn(kCid);
  // Asking about Bob is what makes Ann interested in him. The wait for the count, the last record
  // of the answer, makes sure the server has handled the request before Bob logs in; without it
  // his log-in could come first and no push would follow.
  ann->Getonlineuser(QStringLiteral(",%1").arg(kBob), 0);
  ASSERT_TRUE(NextOf(*ann, 100));
  auto bob = LoggedIn(kBob);
  auto on = NextOf(*ann, 4);
  ASSERT_TRUE(on);
  // State 1 means the member came online, 2 that the member went offline.
  EXPECT_EQ(on->State, 1);
  EXPECT_EQ(on->Text, Id(kBob));
  // Presence is written on the keeper's thread, shortly after.
  EXPECT_TRUE(WaitUntil([&] { return MemberValue(kBob, QStringLiteral("IsOnline")).toInt() == 1; }));
  EXPECT_FALSE(MemberValue(kBob, QStringLiteral("LastLoginTime")).toString().isEmpty());

  bob->DisConn();
  auto off = NextOf(*ann, 4);
  ASSERT_TRUE(off);
  EXPECT_EQ(off->State, 2);
  EXPECT_EQ(off->Text, Id(kBob));
  EXPECT_TRUE(WaitUntil([&] { return MemberValue(kBob, QStringLiteral("IsOnline")).toInt() == 0; }));
  EXPECT_FALSE(MemberValue(kBob, QStringLiteral("LastLogoutTime")).toString().isEmpty());
  EXPECT_GT(MemberValue(kBob, QStringLiteral("onlineTimes")).toDouble(), 0.0);
  // Cid never asked about Bob.
  EXPECT_TRUE(Quiet(*cid, 150));
}

TEST_P(ChatServer, SecondLogInForcesTheFirstOut) {
  auto first = LoggedIn(kBob);
  auto second = LoggedIn(kBob);
  auto order = NextOf(*first, 2);
  ASSERT_TRUE(order);
  EXPECT_TRUE(vtl::remote::IsForcedLogout(order->Message));
  ASSERT_TRUE(WaitUntil([&] { return !first->IsConning(); }));
  // The newer session replaces the older one and is not added to it, so the count is 1 and not 2.
  EXPECT_EQ(FServer->OnlineCount(), 1);
  auto ann = LoggedIn(kAnn);
  ann->SaySome(Id(kBob), QStringLiteral("to the new session"));
  auto rec = NextOf(*second, 2);
  ASSERT_TRUE(rec);
  EXPECT_EQ(rec->Message.Content, QStringLiteral("to the new session"));
  // The older session's end was written after the newer log-in: still online.
  EXPECT_TRUE(WaitUntil([&] { return !MemberValue(kBob, QStringLiteral("LastLogoutTime")).toString().isEmpty(); }));
  EXPECT_EQ(MemberValue(kBob, QStringLiteral("IsOnline")).toInt(), 1);
}

TEST_P(ChatServer, FileServiceListsNamesGivesIdsAndSendsPieces) {
  QDir files(FDir.filePath(QStringLiteral("files")));
  ASSERT_TRUE(files.mkpath(QStringLiteral(".")));
  // The four letters replace four of the 1000, so the size stays 1000; the differing start would
  // show a piece read from the wrong offset.
  const QByteArray body = QByteArray(1000, 'z').replace(0, 4, "head");
  {
    QFile f(files.filePath(QStringLiteral("运单.bin")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(body);
  }
  {
    // This file really exists beside the served folder, so an id of 0 for "../secret.txt" shows a
    // refusal and not a missing file.
    QFile outside(FDir.filePath(QStringLiteral("secret.txt")));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.write("secret");
  }
  auto ann = LoggedIn(kAnn);
  ann->GetsvrFilelist();
  auto list = NextOf(*ann, 3);
  ASSERT_TRUE(list);
  EXPECT_EQ(list->Kind, EChatRecordKind::FileAnswer);
  // An entry is the name, a question mark and the size right-aligned in ten columns: six blanks
  // and 1000.
  EXPECT_EQ(list->Text, QStringLiteral("运单.bin?      1000\r\n"));
  // Names that would leave the folder get no id.
  for (const char *bad : {"../secret.txt", "..\\secret.txt", "/etc/passwd", "C:secret.txt", "nothere.bin"}) {
    ann->GetFileID(QString::fromUtf8(bad));
    auto id = NextOf(*ann, 5);
    ASSERT_TRUE(id) << bad;
    EXPECT_EQ(id->FileId, 0) << bad;
    EXPECT_EQ(id->Text, QString::fromUtf8(bad));
  }
  ann->GetFileID(QStringLiteral("运单.bin"));
  auto id = NextOf(*ann, 5);
  ASSERT_TRUE(id);
  ASSERT_GT(id->FileId, 0);
  vtl::remote::TFileTask task;
  task.Transrd.Fileid = id->FileId;
  task.Transrd.Dir = 2;
  // From offset 600 of a 1000-byte file 400 bytes are left, so the piece must carry len 400 and
  // the body from 600 on. UseData comes back as it was sent.
  task.Transrd.RangeStart = 600;
  task.Transrd.UseData = 9;
  task.FileSize = 1000;
  ann->TransFile(&task);
  auto piece = NextOf(*ann, 6);
  ASSERT_TRUE(piece);
  const vtl::remote::TFileTransfer r = vtl::remote::RfileTransFrom(piece->Piece);
  EXPECT_EQ(r.RangeStart, 600);
  EXPECT_EQ(r.len, 400);
  EXPECT_EQ(r.UseData, 9);
  EXPECT_EQ(piece->Data, body.mid(600));
  // An id the server never gave: no bytes.
  task.Transrd.Fileid = 77;
  // The request still gets an answer, with len 0 and no data, so a client waiting for the piece is
  // not left hanging.
  ann->TransFile(&task);
  piece = NextOf(*ann, 6);
  ASSERT_TRUE(piece);
  EXPECT_TRUE(piece->Data.isEmpty());
  EXPECT_EQ(vtl::remote::RfileTransFrom(piece->Piece).len, 0);
}

TEST_P(ChatServer, MalformedRequestClosesThatConnectionOnly) {
  auto ann = LoggedIn(kAnn);
  auto bob = LoggedIn(kBob);
  // A request starts with its length twice, then the command and its body. In the last row 14 is
  // right, 4 + 4 + 6, so the missing bar alone makes it bad.
  const QByteArray bad[] = {
      Int(2 << 20) + Int(2 << 20),                     // over 1 MiB
      Int(8) + Int(9),                                 // head words differ
      Int(4) + Int(4) + Int(77),                       // unknown command
      Int(8) + Int(8) + Int(2) + Int(1000),            // text length past the request
      Int(14) + Int(14) + Int(2) + Int(6) + "2002xx",  // no bar in a message
  };
  for (const QByteArray &b : bad) {
    // Each bad request costs its connection, so each case needs a new log-in.
    auto eve = LoggedIn(kCid);
    eve->WriteBytes(b);
    EXPECT_TRUE(WaitUntil([&] { return !eve->IsConning(); })) << b.toHex().constData();
  }
  ann->SaySome(Id(kBob), QStringLiteral("still here"));
  auto rec = NextOf(*bob, 2);
  ASSERT_TRUE(rec);
  EXPECT_EQ(rec->Message.Content, QStringLiteral("still here"));
}

TEST_P(ChatServer, SlowReaderIsDroppedAndItsMessagesKept) {
  StopServer();
  FLimits.MaxQueuedBytes = 64 * 1024;
  StartServer();
  // A raw member that logs in and never reads, with a small receive window.
  asio::io_context io;
  asio::ip::tcp::socket slow(io);
  slow.open(asio::ip::tcp::v4());
  // The buffer is made small before connecting because the window is settled as the connection is
  // set up. The less the system takes in for the silent reader, the sooner the server's own queue
  // fills.
  slow.set_option(asio::socket_base::receive_buffer_size(4096));
  slow.connect({asio::ip::make_address("127.0.0.1"), uint16_t(FPort)});
  const QByteArray line =
      QByteArray::number(kBob) + "|" + ToAnsi(ScrambleHex(KeyFor(kBob), GSettings().ChatScrambleKey));
  const QByteArray req = Int(int32_t(line.size())) + line;
  asio::write(slow, asio::buffer(req.constData(), size_t(req.size())));
  // The answer is left unread on purpose, so the server's count is what tells that the log-in went
  // through.
  ASSERT_TRUE(WaitUntil([&] { return FServer->OnlineCount() == 1; }));

  auto ann = LoggedIn(kAnn);
  auto cid = LoggedIn(kCid);
  const QString big(16000, QLatin1Char('m'));
  int sent = 0;
  // Three are online until Bob is dropped, which ends the loop. The queue holds 64 KiB, about four
  // of these messages, on top of what the system buffers; the cap of 1000 messages, some 16 MB,
  // keeps the test from running forever if he stays.
  while (FServer->OnlineCount() == 3 && sent < 1000) {
    ann->SaySome(Id(kBob), big);
    ++sent;
    if (sent % 20 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(WaitUntil([&] { return FServer->OnlineCount() == 2; }));
  // Others are still served.
  ann->SaySome(Id(kCid), QStringLiteral("not blocked"));
  auto rec = NextOf(*cid, 2);
  ASSERT_TRUE(rec);
  EXPECT_EQ(rec->Message.Content, QStringLiteral("not blocked"));
  // What did not reach the slow reader is kept for it.
  EXPECT_TRUE(WaitUntil([&] { return Kept(kBob) > 0; }));
  // Messages already written to the connection are not kept, so fewer than were sent may be left;
  // more would mean that one was stored twice.
  EXPECT_LE(Kept(kBob), sent);
}

INSTANTIATE_STORAGES(ChatServer);

}  // namespace
}  // namespace vtl::test

namespace vtl::test {
namespace {

TEST(ChatInServerApp, StartsAndStopsWithTheDataServer) {
  QTemporaryDir dir;
  vtl::server::TAppOptions o;
  o.DbPath = dir.filePath(QStringLiteral("app.db"));
  // Port 0 lets the system pick a free port, so the real one is read from chat->Port() after the
  // start.
  o.DataBasePort = 0;
  o.ChatPort = 0;
  o.Seed = vtl::server::ESeed::Empty;
  vtl::server::TServerApp app(o, [](const QString &) {});
  // The app owns the listener once the factory has returned it; this pointer is for looking at it
  // while the app lives. It stays null until Start has called the factory.
  vtl::server::chat::TChatServer *chat = nullptr;
  app.AddListenerFactory([&](vtl::server::TServerApp &Iapp) {
    auto l = vtl::server::chat::MakeChatListener(Iapp);
    chat = static_cast<vtl::server::chat::TChatServer *>(l.get());
    return l;
  });
  app.Start();
  app.Server().RunInBackground();
  ASSERT_NE(chat, nullptr);
  ASSERT_NE(chat->Port(), 0);
  {
    auto conn = app.Db().Acquire();
    // The database starts out empty, so the member has to be added before a key of his can log in.
    conn->Exec(QStringLiteral("INSERT INTO WL_UserInfo(UserId, UserName) VALUES (7001, 'app member')"));
  }
  vtl::remote::TChatClient client;
  EXPECT_TRUE(client.ConnToSvr(QStringLiteral("127.0.0.1"), chat->Port(), QStringLiteral("7001"),
                               vtl::test::SessionKeyFor(app, 7001)));
  EXPECT_TRUE(TChatFixture::WaitUntil([&] { return chat->OnlineCount() == 1; }));
  // Stopping the data server must end the chat sessions too, which the client sees as a lost
  // connection.
  app.Server().Stop();
  EXPECT_TRUE(TChatFixture::WaitUntil([&] { return !client.IsConning(); }));
}

}  // namespace
}  // namespace vtl::test

namespace vtl::test {
namespace {

using ChatLogInTimeOut = TChatFixture;

TEST_F(ChatLogInTimeOut, ConnectionsThatDoNotLogInAreClosed) {
  StopServer();
  FLimits.LoginTimeout = std::chrono::milliseconds(200);
  StartServer();
  struct TCase {
    const char *Name;
    QByteArray Sent;
  };
  // The last two rows announce 20 bytes and send none or 7 of them, so the server is still waiting
  // for the rest when the time runs out.
  const TCase cases[] = {
      {"nothing", QByteArray()},
      {"the length alone", Int(20)},
      {"part of the line", Int(20) + "2001|ab"},
  };
  // A member that logged in stays past the time-out.
  auto ann = LoggedIn(kAnn);
  asio::io_context io;
  for (const auto &c : cases) {
    asio::ip::tcp::socket s(io);
    s.connect({asio::ip::make_address("127.0.0.1"), uint16_t(FPort)});
    if (!c.Sent.isEmpty()) asio::write(s, asio::buffer(c.Sent.constData(), size_t(c.Sent.size())));
    // Ann and the new socket make 2. Seeing 2 first matters: the count is also 1 before the socket
    // is accepted, and the next wait would then pass without a time-out.
    ASSERT_TRUE(WaitUntil([&] { return FServer->ConnectionCount() == 2; })) << c.Name;
    ASSERT_TRUE(WaitUntil([&] { return FServer->ConnectionCount() == 1; })) << c.Name;
    char b;
    asio::error_code ec;
    s.read_some(asio::buffer(&b, 1), ec);
    // Closed by the server (unread bytes there turn the close into a reset).
    EXPECT_TRUE(ec == asio::error::eof || ec == asio::error::connection_reset) << c.Name << ": " << ec.message();
  }
  // Three time-outs of 200 ms have passed by now, so Ann's session has outlived the limit several
  // times over.
  EXPECT_TRUE(ann->SessionUp());
  auto bob = LoggedIn(kBob);
  ann->SaySome(Id(kBob), QStringLiteral("still logged in"));
  auto rec = NextOf(*bob, 2);
  ASSERT_TRUE(rec);
  EXPECT_EQ(rec->Message.Content, QStringLiteral("still logged in"));
}

}  // namespace
}  // namespace vtl::test
