// CheckUpdate against a scripted data server that offers paths leading out
// of the program's folder: their blocks are read and dropped, never written.
#include <sodium.h>

#include <QCoreApplication>
#include <future>

#include "platform/core/AppSettings.h"
#include "platform/upgrade/ReleaseFolder.h"
#include "protocol/PackStream.h"
#include "remote/DataClient.h"
#include "support/LoopbackPeer.h"
#include "support/NetOrder.h"
#include "support/Printers.h"
#include "upgrade/ReleaseFixture.h"

namespace vtl::test {
namespace {

using namespace vtl::upgrade;

// Puts the length in front of the bytes: "2.0" goes out as the number 3 followed by its three
// characters.
QByteArray Text(const QByteArray &Ibytes) { return BE(int32_t(Ibytes.size())) + Ibytes; }

// Takes its argument by value because PackStream changes it in place; the length sent is therefore
// that of the packed bytes.
QByteArray Block(QByteArray Ibytes) {
  PackStream(Ibytes);
  return BE(1) + Text(Ibytes);
}

TEST(CheckUpdatePeerTest, PathsOutsideTheFolderAreNeverWritten) {
  EnsureCoreApplication();
  QTemporaryDir root;
  const QString app = QDir(root.path()).filePath(QStringLiteral("app"));
  ASSERT_TRUE(QDir().mkpath(app));
  const TKeyPair keys = NewKeyPair();
  // The settings are global to the process, so the old key is kept and put back at the end.
  const QString savedKey = GSettings().UpdatePublicKey;
  GSettings().UpdatePublicKey = QString::fromLatin1(keys.Public.toHex());
  const QByteArray okBytes = "fine";
  // The size 4 and the digest both belong to "fine", so ok.txt passes the check against this
  // manifest.
  const QByteArray info = SignManifest(
      TReleaseManifest{QStringLiteral("2.0"), {TReleaseFile{QStringLiteral("ok.txt"), 4, Sha256(okBytes)}}},
      keys.Secret);

  TLoopbackPeer peer;
  remote::TDataClient client;
  // ConnToSvr blocks until the server answers, so it runs on another thread while this one plays
  // the server. CheckUpdate below is handled in the same way.
  auto login = std::async(std::launch::async, [&] { return client.ConnToSvr("127.0.0.1", peer.Port(), "a", "b"); });
  // The first 4 bytes give the length of the login request, which is read and ignored.
  peer.Take(FromBE(peer.Take(4)));
  peer.Send(BE(1001));
  ASSERT_TRUE(login.get());

  client.StartProgram = [](const QString &, const QStringList &) { return true; };
  auto check = std::async(std::launch::async, [&] { return client.CheckUpdate(app); });
  ASSERT_EQ(FromBE(peer.Take(12), 8), 9998);
  // Without the "update/" in front, these become the information file, "../evil.txt",
  // "/tmp/evil.txt", two drive paths and finally the one good file.
  const QList<QByteArray> paths = {"update/AutoUpgraderPro.inf", "update/../evil.txt",  "update//tmp/evil.txt",
                                   "update/C:/evil.txt",         "update/c:\\evil.txt", "update/ok.txt"};
  peer.Send(BE(1) + BE(2000000) + BE(1) + Text("update/") + Text("2.0") + Text(paths.join('|')));
  for (const QByteArray &path : paths) {
    // The client asks for the paths in the order offered, bad ones included. The 16-byte head has
    // the request code at offset 8 and the path's length at offset 12, and the path follows.
    const QByteArray head = peer.Take(16);
    ASSERT_EQ(FromBE(head, 8), 9997);
    EXPECT_EQ(peer.Take(FromBE(head, 12)), path);
    peer.Send(Block(path.endsWith(".inf") ? info : path.endsWith("ok.txt") ? okBytes : QByteArray("evil")));
  }
  EXPECT_TRUE(check.get()) << "the signed release itself is fine";
  EXPECT_FALSE(QFile::exists(QDir(app).filePath(QStringLiteral("evil.txt"))));
  // This is where "../evil.txt" would land if it were joined to the app folder, since app lies
  // directly in root.
  EXPECT_FALSE(QFile::exists(QDir(root.path()).filePath(QStringLiteral("evil.txt"))));
  EXPECT_FALSE(QFile::exists(QStringLiteral("/tmp/evil.txt")));
  EXPECT_FALSE(QFileInfo::exists(QDir(StagingFolder(app)).filePath(QStringLiteral("C:"))));
  EXPECT_EQ(ReadFile(QDir(StagingFolder(app)).filePath(QStringLiteral("ok.txt"))), okBytes);
  // Only ok.txt made it into the plan.
  EXPECT_EQ(ReadPlan(ReadFile(PlanFile(app))).Files.size(), 1);
  client.DisConn();
  GSettings().UpdatePublicKey = savedKey;
}

}  // namespace
}  // namespace vtl::test
