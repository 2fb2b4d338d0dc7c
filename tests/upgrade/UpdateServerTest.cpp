// The update server: HTTP from the release folder only, the data ports'
// CheckUpdate (9998 / 9997), and the client's CheckUpdate against it.
#include <QCoreApplication>
#include <QTcpSocket>

#include "platform/core/AppSettings.h"
#include "protocol/Commands.h"
#include "protocol/WireInt.h"
#include "remote/DataClient.h"
#include "support/Printers.h"
#include "support/TestServer.h"
#include "update/UpdateFolder.h"
#include "update/UpdateHttp.h"
#include "update/UpdateReplies.h"
#include "upgrade/ReleaseFixture.h"

namespace vtl::test {
namespace {

using namespace vtl::upgrade;

// The status code of a GET sent as raw bytes, so that the path reaches the
// server exactly as written.
int RawGet(int Iport, const QByteArray &Ipath, QByteArray *Ibody = nullptr) {
  QTcpSocket s;
  s.connectToHost(QStringLiteral("127.0.0.1"), quint16(Iport));
  // A failed connection gives -1, which matches none of the expected status codes.
  if (!s.waitForConnected(5000)) return -1;
  // HTTP/1.0 without keep-alive lets the server close the connection after its reply. The loop
  // below reads until that close, or until five seconds pass without data.
  s.write("GET " + Ipath + " HTTP/1.0\r\nHost: x\r\n\r\n");
  QByteArray reply;
  while (s.waitForReadyRead(5000)) reply += s.readAll();
  reply += s.readAll();
  if (Ibody) *Ibody = reply.mid(reply.indexOf("\r\n\r\n") + 4);
  // In "HTTP/1.1 404 Not Found" the version and the space take 9 characters, so the three at
  // offset 9 are "404".
  return reply.startsWith("HTTP/1.") ? reply.mid(9, 3).toInt() : -1;
}

class UpdateServerTest : public TReleaseFixture {
 protected:
  static void SetUpTestSuite() { EnsureCoreApplication(); }
  void SetUp() override {
    TReleaseFixture::SetUp();
    // A file beside the release folder and one inside it that the release
    // does not list: neither may be served.
    ASSERT_TRUE(WriteFile(
        QDir(FRelease.path()).filePath(QStringLiteral("../outside-%1.txt").arg(QCoreApplication::applicationPid())),
        "secret"));
    ASSERT_TRUE(WriteFile(Release(QStringLiteral("unlisted.txt")), "not in the release"));
    FFolder = std::make_shared<server::TUpdateFolder>(FRelease.path());
  }
  void TearDown() override {
    // This file lies beside the release folder, so removing that folder would leave it behind. The
    // process id in its name keeps test processes running at the same time apart.
    QFile::remove(
        QDir(FRelease.path()).filePath(QStringLiteral("../outside-%1.txt").arg(QCoreApplication::applicationPid())));
    // The installed folder is shared by the whole process, so it is cleared here to keep one
    // test's release from being served in the next.
    server::InstallUpdateFolder(nullptr);
  }

  // Builds a file request as the command, the length of the path and the path in UTF-8. The length
  // counts bytes, not characters: "update/a.txt" gives 12.
  QByteArray FileRequest(const QString &Ipath) {
    QByteArray body;
    wire::AppendInt32(body, cmd::data::CheckUpdateFile);
    wire::AppendInt32(body, int32_t(Ipath.toUtf8().size()));
    body += Ipath.toUtf8();
    return body;
  }

  std::shared_ptr<server::TUpdateFolder> FFolder;
};

TEST_F(UpdateServerTest, HttpServesTheListedFilesAndNothingElse) {
  // Port 0 lets the system pick a free port, which http.Port() then reports.
  server::TUpdateHttp http(FFolder, QStringLiteral("127.0.0.1"), 0);
  const QByteArray outside = "/../outside-" + QByteArray::number(QCoreApplication::applicationPid()) + ".txt";
  // "/sub/../a.txt" would resolve to a listed file and is still refused: paths with ".." are
  // expected to fail, not to be normalized. In the "%2e%2e" case, mid(3) cuts "/.." off the
  // outside path, so the server gets the same path with its dots percent-encoded.
  const std::pair<QByteArray, int> cases[] = {
      {"/AutoUpgraderPro.inf", 200},
      {"/a.txt", 200},
      {"/sub/b.txt", 200},
      {"/unlisted.txt", 404},
      {outside, 404},
      {"/%2e%2e" + outside.mid(3), 404},
      {"/sub/../a.txt", 404},
      {"//etc/passwd", 404},
      {"/C:/Windows/win.ini", 404},
      {"/c:%5cwin.ini", 404},
      {"/sub%2f..%2fa.txt", 404},
      {"/", 404},
  };
  for (const auto &[path, status] : cases) EXPECT_EQ(RawGet(http.Port(), path), status) << path.constData();
  QByteArray body;
  ASSERT_EQ(RawGet(http.Port(), "/sub/b.txt", &body), 200);
  EXPECT_EQ(body, "new b");
  ASSERT_EQ(RawGet(http.Port(), "/AutoUpgraderPro.inf", &body), 200);
  EXPECT_EQ(body, InfoText());
}

TEST_F(UpdateServerTest, DataPortsServeOnlyPathsOfTheRelease) {
  server::InstallUpdateFolder(FFolder);
  // The code is 1 for a file that is served and 0 for a refusal. The last case names a listed file
  // but lacks the "update/" prefix, so it is refused too.
  const std::pair<const char *, int32_t> cases[] = {
      {"update/a.txt", 1},
      {"update/AutoUpgraderPro.inf", 1},
      {"update/unlisted.txt", 0},
      {"update/../outside.txt", 0},
      {"update//etc/passwd", 0},
      {"update/C:/Windows/win.ini", 0},
      {"a.txt", 0},
  };
  for (const auto &[path, code] : cases) {
    // The reply is built by a direct call, without a socket. It takes no folder argument, which is
    // why the folder had to be installed first.
    const server::TReply r = server::UpdateReply(FileRequest(QLatin1String(path)));
    // GetInt32 reads four bytes, so a shorter reply has to stop the test here.
    ASSERT_GE(r.Bytes.size(), 4) << path;
    EXPECT_EQ(wire::GetInt32(r.Bytes.constData()), code) << path;
  }
}

// Runs the real client against a server in the same process. Starting the updater is replaced by a
// recorder, so the tests see what would have been launched while no program runs.
class ClientCheckUpdateTest : public UpdateServerTest {
 protected:
  void SetUp() override {
    UpdateServerTest::SetUp();
    // The settings are global to the process, so the key is saved here and put back in TearDown.
    FSavedKey = GSettings().UpdatePublicKey;
    GSettings().UpdatePublicKey = QString::fromLatin1(FKeys.Public.toHex());
    FServer = std::make_unique<TTestServer>(FServerDir.path(), TTestServerOptions{.Chat = false});
    server::InstallUpdateFolder(FFolder);
    // Each start adds the program and then its arguments to one flat list. Returning true tells
    // the client that the start succeeded.
    FClient.StartProgram = [this](const QString &Iprogram, const QStringList &Iargs) {
      FStarted << Iprogram << Iargs;
      return true;
    };
    ASSERT_TRUE(FClient.ConnToSvr(QStringLiteral("127.0.0.1"), FServer->DataBasePort(), GSettings().ServiceAccount,
                                  GSettings().ServicePassword));
  }
  void TearDown() override {
    FClient.DisConn();
    GSettings().UpdatePublicKey = FSavedKey;
    UpdateServerTest::TearDown();
  }
  QString App(const char *Ipath) const { return QDir(FAppDir.path()).filePath(QLatin1String(Ipath)); }

  // Members are destroyed in reverse order: the client goes before the server, and both go before
  // the folders they work on.
  QTemporaryDir FServerDir, FAppDir;
  std::unique_ptr<TTestServer> FServer;
  remote::TDataClient FClient;
  QStringList FStarted;
  QString FSavedKey;
};

TEST_F(ClientCheckUpdateTest, VerifiedReleaseIsStagedAndHandedToTheUpdater) {
  ASSERT_TRUE(WriteFile(App("a.txt"), "old a"));
  ASSERT_TRUE(FClient.CheckUpdate(FAppDir.path()));
  // One program and two arguments make three entries; a second start would make the list longer.
  ASSERT_EQ(FStarted.size(), 3);
  EXPECT_EQ(FStarted[0], UpdaterProgram(FAppDir.path()));
  EXPECT_EQ(FStarted[2], QString::number(QCoreApplication::applicationPid()));
  EXPECT_EQ(ReadFile(App("upgrade/sub/b.txt")), "new b");
  EXPECT_EQ(ReadFile(App("a.txt")), "old a") << "nothing is replaced before the updater runs";
  const TUpdatePlan plan = ReadPlan(ReadFile(PlanFile(FAppDir.path())));
  EXPECT_EQ(plan.Version, QStringLiteral("1.10"));
  EXPECT_EQ(plan.Files.size(), 3);
}

TEST_F(ClientCheckUpdateTest, TamperedOrForeignReleaseIsDeletedAndNeverHandedOver) {
  // Each case is a function that spoils the release or the key only when the loop calls it. "bad
  // b" is as long as "new b", so a size check alone would miss that change. The manifest case
  // edits the text without signing it again, and the last case leaves the release intact but
  // expects another signer.
  const std::pair<const char *, std::function<void()>> cases[] = {
      {"changed file", [this] { WriteFile(Release(QStringLiteral("sub/b.txt")), "bad b"); }},
      {"missing file", [this] { QFile::remove(Release(QStringLiteral("a.txt"))); }},
      {"changed manifest",
       [this] { WriteFile(Release(InfoFileName()), InfoText().replace("version 1.10", "version 1.11")); }},
      {"other key", [this] { GSettings().UpdatePublicKey = QString::fromLatin1(NewKeyPair().Public.toHex()); }},
  };
  for (const auto &[name, spoil] : cases) {
    spoil();
    EXPECT_FALSE(FClient.CheckUpdate(FAppDir.path())) << name;
    // The list is not cleared between cases, so a start in an earlier case would show up here as
    // well.
    EXPECT_TRUE(FStarted.isEmpty()) << name;
    EXPECT_FALSE(QFile::exists(PlanFile(FAppDir.path()))) << name;
    EXPECT_FALSE(QFileInfo::exists(StagingFolder(FAppDir.path()))) << name;
    // Put the release and the key back for the next case.
    GSettings().UpdatePublicKey = QString::fromLatin1(FKeys.Public.toHex());
    BuildRelease(FSource.path(), FRelease.path(), QStringLiteral("1.10"), FKeys.Secret);
  }
  // Shows that the refusals above came from the spoiled parts and not from a broken setup.
  EXPECT_TRUE(FClient.CheckUpdate(FAppDir.path())) << "the restored release passes";
}

}  // namespace
}  // namespace vtl::test
