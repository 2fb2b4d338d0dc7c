// Two VTLServer processes as chat nodes of one PostgreSQL database; one is
// killed (SIGKILL) while members are logged in on both.  The other node's
// members go on chatting, the dead node's members show offline there, and
// no message the servers took is lost.
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <set>

#include "ChatFixture.h"
#include "PgTestDb.h"

namespace vtl::test {
namespace {

using vtl::remote::TChatClient;

QString Id(int64_t Imember) { return QString::number(Imember); }

// VTLServer as chat node Iname of the test database, on free ports.
class TNodeProcess {
 public:
  TNodeProcess(const QString &Iname, const QString &Iconninfo, const QString &Idir) {
    FProcess.setProcessChannelMode(QProcess::SeparateChannels);
    FProcess.start(
        QStringLiteral(VTL_SERVER_EXE),
        {QStringLiteral("--pg"), Iconninfo, QStringLiteral("--node"), Iname, QStringLiteral("--db"),
         Idir + u'/' + Iname + QStringLiteral(".db"), QStringLiteral("--seed"), QStringLiteral("empty"),
         QStringLiteral("--data-base-port"), QStringLiteral("0"), QStringLiteral("--chat-port"), QStringLiteral("0")});
    if (!FProcess.waitForStarted(10000)) return;
    const QRegularExpression port(QStringLiteral("chat: node \\S+ listening on \\S+ port (\\d+)"));
    for (int i = 0; i < 300 && FPort == 0 && FProcess.state() == QProcess::Running; ++i) {
      FProcess.waitForReadyRead(100);
      FLog += QString::fromLocal8Bit(FProcess.readAllStandardError());
      const auto m = port.match(FLog);
      if (m.hasMatch()) FPort = m.captured(1).toInt();
    }
    if (FPort == 0 && FProcess.state() != QProcess::Running) {
      FProcess.waitForFinished(1000);
      FLog += QString::fromLocal8Bit(FProcess.readAllStandardError());
    }
  }
  ~TNodeProcess() {
    if (FProcess.state() == QProcess::NotRunning) return;
    FProcess.terminate();
    if (!FProcess.waitForFinished(10000)) FProcess.kill();
    FProcess.waitForFinished(5000);
  }
  int Port() const { return FPort; }
  // The program refused its command line (exit code 2): a build whose
  // VTLServer does not take --pg.
  bool Refused() const {
    return FPort == 0 && FProcess.exitStatus() == QProcess::NormalExit && FProcess.exitCode() == 2;
  }
  const QString &Log() const { return FLog; }
  void Kill() {
    FProcess.kill();  // SIGKILL
    FProcess.waitForFinished(5000);
  }

 private:
  QProcess FProcess;
  QString FLog;
  int FPort = 0;
};

// The fixture's helpers without its own server.
class ChatNodeProcesses : public TChatFixture {
 protected:
  void SetUp() override { ASSERT_TRUE(FDir.isValid()); }
};

TEST_F(ChatNodeProcesses, KilledNodeLeavesTheOtherChattingAndLosesNothing) {
  TPgTestDb *pg = TPgTestDb::Get();
  if (!pg) GTEST_SKIP() << kPgSkipLine;
  pg->Clear({kAnn, kBob, kCid});
  FPgConninfo = pg->Conninfo();

  auto a = std::make_unique<TNodeProcess>(QStringLiteral("pa"), FPgConninfo, FDir.path());
  if (a->Refused()) GTEST_SKIP() << "VTLServer refuses --pg in this build: " << a->Log().trimmed().toStdString();
  ASSERT_NE(a->Port(), 0) << a->Log().toStdString();
  TNodeProcess b(QStringLiteral("pb"), FPgConninfo, FDir.path());
  ASSERT_NE(b.Port(), 0) << b.Log().toStdString();

  auto ann = LoggedInAt(a->Port(), kAnn);
  auto cid = LoggedInAt(a->Port(), kCid);
  auto bob = LoggedInAt(b.Port(), kBob);
  const QString both = QStringLiteral("%1,%2").arg(kAnn).arg(kCid);
  ASSERT_TRUE(WaitUntil([&] {
    bob->Getonlineuser(u',' + both, 0);
    auto list = NextOf(*bob, 1);
    return list && list->Text == both && NextOf(*bob, 100);
  }));
  ann->SaySome(Id(kBob), QStringLiteral("before the crash"));
  auto rec = NextOf(*bob, 2);
  ASSERT_TRUE(rec);
  EXPECT_EQ(rec->Message.Content, QStringLiteral("before the crash"));

  // A message on its way to a member of the node about to die.
  bob->SaySome(Id(kCid), QStringLiteral("just before"));
  a->Kill();

  std::set<QString> offline;
  for (int i = 0; i < 2; ++i) {
    auto off = NextOf(*bob, 4);
    ASSERT_TRUE(off) << "offline push " << i;
    EXPECT_EQ(off->State, 2);
    offline.insert(off->Text);
  }
  EXPECT_EQ(offline, (std::set<QString>{Id(kAnn), Id(kCid)}));
  EXPECT_TRUE(WaitUntil([&] {
    return MemberValue(kAnn, QStringLiteral("IsOnline")).toInt() == 0 &&
           MemberValue(kCid, QStringLiteral("IsOnline")).toInt() == 0;
  }));

  // Messages to the dead node's members are kept; they come back on the
  // surviving node and get them, and chat there.
  bob->SaySome(Id(kAnn), QStringLiteral("after the crash"));
  ASSERT_TRUE(WaitUntil([&] { return Kept(kAnn) == 1; }));
  bool gotJustBefore = false;
  while (auto r = cid->ReceiveLength() > 4 ? vtl::remote::ReadChatRecord(*cid) : std::nullopt)
    if (r->Head == 2 && r->Message.Content == QStringLiteral("just before")) gotJustBefore = true;

  auto annAgain = LoggedInAt(b.Port(), kAnn);
  auto cidAgain = LoggedInAt(b.Port(), kCid);
  annAgain->GetMsg();
  rec = NextOf(*annAgain, 2);
  ASSERT_TRUE(rec);
  EXPECT_EQ(rec->Message.Content, QStringLiteral("after the crash"));
  EXPECT_EQ(rec->Message.SenderId, Id(kBob));
  cidAgain->GetMsg();
  if (!gotJustBefore) {
    rec = NextOf(*cidAgain, 2);
    ASSERT_TRUE(rec) << "a message taken before the crash is lost";
    EXPECT_EQ(rec->Message.Content, QStringLiteral("just before"));
  }
  bob->SaySome(Id(kCid), QStringLiteral("still chatting"));
  rec = NextOf(*cidAgain, 2);
  ASSERT_TRUE(rec);
  EXPECT_EQ(rec->Message.Content, QStringLiteral("still chatting"));
  EXPECT_TRUE(WaitUntil([&] { return Kept(kAnn) == 0 && Kept(kCid) == 0; }));
}

}  // namespace
}  // namespace vtl::test
