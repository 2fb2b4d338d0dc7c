// The upgrade component against the update server over HTTP: download with
// progress, the hand-over to the updater, no update, and its abort messages.
#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>

#include "platform/core/Dialogs.h"
#include "platform/upgrade/AutoUpgrader.h"
#include "support/Printers.h"
#include "support/RefusedPorts.h"
#include "support/Wait.h"
#include "update/UpdateFolder.h"
#include "update/UpdateHttp.h"
#include "upgrade/ReleaseFixture.h"

namespace vtl::test {
namespace {

using namespace vtl::upgrade;

class AutoUpgraderTest : public TReleaseFixture {
 protected:
  // Runs before the first fixture object is constructed, so the application already exists when
  // the member FUp is made.
  static void SetUpTestSuite() { EnsureCoreApplication(); }
  void SetUp() override {
    // Has to come first: it makes the key pair and fills the release folder that the lines below
    // use.
    TReleaseFixture::SetUp();
    // Port 0 lets the system choose a free port; Url() asks the server for the one it got.
    FHttp = std::make_unique<server::TUpdateHttp>(std::make_shared<server::TUpdateFolder>(FRelease.path()),
                                                  QStringLiteral("127.0.0.1"), 0);
    FUp.AppDir = FAppDir.path();
    FUp.ClientProgram = QStringLiteral("VTLClient");
    FUp.PublicKey = FKeys.Public;
    FUp.CurrentVersion = QStringLiteral("1.9");
    FUp.InfoFileURL = Url("/AutoUpgraderPro.inf");
    // Stands in for launching the updater: it records the program followed by its arguments in one
    // flat list, and true reports a successful start.
    FUp.StartUpdater = [this](const QString &Iprogram, const QStringList &Iargs) {
      FStarted << Iprogram << Iargs;
      return true;
    };
    QObject::connect(&FUp, &TAutoUpgrader::Progress, [this](const QString &Iurl, int Ipercent) {
      FProgress.push_back({Iurl, Ipercent});
    });
    QObject::connect(&FUp, &TAutoUpgrader::Aborted, [this](const QString &Imessage) { FAborted << Imessage; });
    QObject::connect(&FUp, &TAutoUpgrader::NoUpdate, [this] { ++FNoUpdate; });
    QObject::connect(&FUp, &TAutoUpgrader::Installing, [this] { ++FInstalling; });
  }
  QString Url(const char *Ipath) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(FHttp->Port()).arg(QLatin1String(Ipath));
  }
  // CheckUpdate finishes through the event loop, so this waits until the component is no longer
  // busy. It returns false if that takes more than 20 seconds.
  bool Run() {
    FUp.CheckUpdate();
    return WaitFor([this] { return !FUp.Busy(); }, 20000);
  }
  // An abort leaves nothing behind for the updater.
  void ExpectNothingHandedOver() {
    EXPECT_TRUE(FStarted.isEmpty());
    EXPECT_EQ(FInstalling, 0);
    EXPECT_FALSE(QFile::exists(PlanFile(FAppDir.path())));
    EXPECT_FALSE(QFileInfo::exists(StagingFolder(FAppDir.path())));
  }

  QTemporaryDir FAppDir;
  std::unique_ptr<server::TUpdateHttp> FHttp;
  TAutoUpgrader FUp;
  TScriptedDialogs FDialogs;
  // Declared after FDialogs because it takes a reference to it, and members are initialised in the
  // order of declaration.
  TDialogsScope FDialogsScope{FDialogs};
  std::vector<std::pair<QString, int>> FProgress;
  QStringList FAborted, FStarted;
  int FNoUpdate = 0, FInstalling = 0;
};

TEST_F(AutoUpgraderTest, NewerReleaseIsDownloadedWithProgressVerifiedAndHandedOver) {
  ASSERT_TRUE(Run());
  ASSERT_TRUE(FAborted.isEmpty()) << FAborted.join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(FInstalling, 1);
  ASSERT_GE(FProgress.size(), 4u) << "a start, a step per file at least, the end";
  // The percentage may stay the same between two steps but must not fall.
  for (size_t i = 1; i < FProgress.size(); ++i) EXPECT_GE(FProgress[i].second, FProgress[i - 1].second);
  EXPECT_EQ(FProgress.back().second, 100);
  // The 300 KiB client file is large enough to arrive in several pieces, so some step has to lie
  // strictly between 0 and 100.
  EXPECT_TRUE(std::any_of(FProgress.begin(), FProgress.end(), [](const auto &p) {
    return p.first.endsWith(QLatin1String("/VTLClient")) && p.second > 0 && p.second < 100;
  })) << "progress while the large file arrives";
  // The updater gets the client's program name and this process's id as its arguments; the program
  // itself comes first in the recorded list.
  EXPECT_EQ(FStarted, (QStringList{UpdaterProgram(FAppDir.path()), QStringLiteral("VTLClient"),
                                   QString::number(QCoreApplication::applicationPid())}));
  const TUpdatePlan plan = ReadPlan(ReadFile(PlanFile(FAppDir.path())));
  EXPECT_EQ(plan.Version, QStringLiteral("1.10"));
  // The staged files are compared with the manifest that BuildRelease returned in SetUp, not with
  // one that was downloaded.
  EXPECT_NO_THROW(VerifyFiles(StagingFolder(FAppDir.path()), FManifest));
  EXPECT_EQ(FUp.RemoteVersion, QStringLiteral("1.10"));
  EXPECT_EQ(FDialogs.Count(), 0);
}

TEST_F(AutoUpgraderTest, SameOrNewerInstalledVersionIsNoUpdate) {
  // The release is 1.10. "1.10.0" counts as equal to it, while "1.11" and "2" are newer, so none
  // of the four may start a download.
  for (const char *current : {"1.10", "1.10.0", "1.11", "2"}) {
    FUp.CurrentVersion = QLatin1String(current);
    ASSERT_TRUE(Run());
    EXPECT_EQ(FNoUpdate, 1) << current;
    // The component is reused for the next version, so the counter starts again from zero.
    FNoUpdate = 0;
    EXPECT_EQ(FDialogs.Last().Text, TUpgraderMessages::NoUpdate());
  }
  EXPECT_TRUE(FAborted.isEmpty());
  ExpectNothingHandedOver();
}

TEST_F(AutoUpgraderTest, EachFailureAbortsWithTheComponentsMessage) {
  TRefusedPorts refused(1);
  const int refusedPort = refused.Base();
  // A server that promises a body and hangs up after a few bytes.
  QTcpServer dropping;
  ASSERT_TRUE(dropping.listen(QHostAddress::LocalHost));
  QObject::connect(&dropping, &QTcpServer::newConnection, [&dropping] {
    QTcpSocket *s = dropping.nextPendingConnection();
    QObject::connect(s, &QTcpSocket::readyRead, s, [s] {
      s->readAll();
      // Announces 100000 bytes but sends only 13 before closing, so the client sees a valid reply
      // that breaks off in the middle.
      s->write("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\nVTLRelease 1\n");
      s->flush();
      s->disconnectFromHost();
    });
  });
  // Each case holds a name, a change that breaks one thing, and the message expected for it. "bad
  // a" has the same 5 bytes in size as "new a", so only the digest can tell them apart, while "new
  // a and more" is already longer than the signed size; both end in the same message. The changed
  // manifest and the foreign key both fail at the signature.
  const std::vector<std::pair<const char *, std::pair<std::function<void()>, QString>>> cases = {
      {"unreachable host",
       {[&] { FUp.InfoFileURL = QStringLiteral("http://127.0.0.1:%1/AutoUpgraderPro.inf").arg(refusedPort); },
        TUpgraderMessages::UnreachableHost()}},
      {"lost connection",
       {[&] { FUp.InfoFileURL = QStringLiteral("http://127.0.0.1:%1/AutoUpgraderPro.inf").arg(dropping.serverPort()); },
        TUpgraderMessages::LostConnection()}},
      {"missing information file",
       {[&] { FUp.InfoFileURL = Url("/elsewhere/AutoUpgraderPro.inf"); }, TUpgraderMessages::MissingInfoFile()}},
      {"lost file",
       {[&] { QFile::remove(Release(QStringLiteral("sub/b.txt"))); },
        TUpgraderMessages::LostFile(QStringLiteral("sub/b.txt"))}},
      {"tampered file",
       {[&] { WriteFile(Release(QStringLiteral("a.txt")), "bad a"); },
        TUpgraderMessages::Refused(QStringLiteral("文件校验失败：a.txt"))}},
      {"longer file",
       {[&] { WriteFile(Release(QStringLiteral("a.txt")), "new a and more"); },
        TUpgraderMessages::Refused(QStringLiteral("文件校验失败：a.txt"))}},
      {"tampered manifest",
       {[&] { WriteFile(Release(InfoFileName()), InfoText().replace("version 1.10", "version 1.99")); },
        TUpgraderMessages::Refused(QStringLiteral("升级信息文件的签名无效"))}},
      {"wrong key",
       {[&] { FUp.PublicKey = NewKeyPair().Public; },
        TUpgraderMessages::Refused(QStringLiteral("升级信息文件的签名无效"))}},
  };
  for (const auto &[name, c] : cases) {
    c.first();
    ASSERT_TRUE(Run()) << name;
    // Exactly one abort per run; a second signal for the same failure would fail here.
    ASSERT_EQ(FAborted.size(), 1) << name;
    EXPECT_EQ(FAborted[0], c.second) << name;
    EXPECT_EQ(FDialogs.Last().Text, c.second) << name << ": the component's own message box";
    ExpectNothingHandedOver();
    // The release, the address and the key as they were.
    FAborted.clear();
    // The cases share one component and one release folder, so the changes are undone before the
    // next one. FStarted and FInstalling need no reset, as they were just checked to be untouched.
    FUp.InfoFileURL = Url("/AutoUpgraderPro.inf");
    FUp.PublicKey = FKeys.Public;
    // Writes the release again from the unchanged source folder, which brings back removed and
    // altered files. It signs with the same secret key, so FKeys.Public still fits.
    BuildRelease(FSource.path(), FRelease.path(), QStringLiteral("1.10"), FKeys.Secret);
  }
}

}  // namespace
}  // namespace vtl::test
