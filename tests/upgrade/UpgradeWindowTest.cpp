// The upgrade window "升级客户端" driven by its button against the update
// server over HTTP.
#include <QAccessible>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "admin/UpgradeDialog.h"
#include "local/LocalConnection.h"
#include "local/LocalSchema.h"
#include "platform/core/AppSettings.h"
#include "platform/core/Dialogs.h"
#include "platform/upgrade/AutoUpgrader.h"
#include "support/Printers.h"
#include "support/Ui.h"
#include "support/Wait.h"
#include "update/UpdateFolder.h"
#include "update/UpdateHttp.h"
#include "upgrade/ReleaseFixture.h"

namespace vtl::test {
namespace {

using namespace vtl::upgrade;

// Drives the real dialog against an HTTP server in the same process. Starting the updater and
// ending the client are replaced by counters, and FDialogs records the messages, so a test can
// follow a whole upgrade without leaving its own process.
class UpgradeWindowTest : public TReleaseFixture {
 protected:
  void SetUp() override {
    AppInTempFolder("test_upgrade_window");
    TReleaseFixture::SetUp();
    // Port 0 lets the system choose a free port, so the address of the information file can only
    // be put together once the server exists.
    FHttp = std::make_unique<server::TUpdateHttp>(std::make_shared<server::TUpdateFolder>(FRelease.path()),
                                                  QStringLiteral("127.0.0.1"), 0);
    FSavedKey = GSettings().UpdatePublicKey;
    GSettings().UpdatePublicKey = QString::fromLatin1(FKeys.Public.toHex());
    // The local settings row as the client keeps it beside the program.
    TLocalConnection db;
    db.Open(LocalDbFileName());
    CreateLocalTables(db);
    // The tests read this value back to see whether the window has touched the installed version.
    db.ExecSQL(QStringLiteral("update WL_SysSet set updateExe = '1.9'"));

    FWin = std::make_unique<TUpgradeDialog>();
    FWin->FUpgrader->AppDir = FAppDir.path();
    // Counts the call and returns true, since the count is above 0 after the increment; the
    // upgrader takes that as a successful start.
    FWin->FUpgrader->StartUpdater = [this](const QString &, const QStringList &) { return ++FUpdaterStarts > 0; };
    FWin->EndClient = [this] { ++FEnds; };
    FWin->LocalVersion = QStringLiteral("1.9");
    FWin->RemoteVersion = QStringLiteral("1.10");
    FWin->InfoFileUrl = QStringLiteral("http://127.0.0.1:%1/AutoUpgraderPro.inf").arg(FHttp->Port());
  }
  void TearDown() override {
    // The window goes first, while the server, the key and the counters its callbacks use are
    // still there.
    FWin.reset();
    GSettings().UpdatePublicKey = FSavedKey;
  }
  // Reads the version from the database file again. A missing row gives an empty string, which
  // fails the comparison with "1.9".
  QString InstalledVersion() {
    TLocalConnection db;
    db.OpenExisting(LocalDbFileName());
    TLocalStatement st(db, QStringLiteral("select updateExe from WL_SysSet"));
    return st.Step() ? st.Column(0).toString() : QString();
  }
  QString Text(const char *Iname) { return Control<QLabel>(FWin.get(), QLatin1String(Iname))->text(); }

  QTemporaryDir FAppDir;
  std::unique_ptr<server::TUpdateHttp> FHttp;
  std::unique_ptr<TUpgradeDialog> FWin;
  TScriptedDialogs FDialogs;
  // Declared after FDialogs because it refers to it: it is constructed later and destroyed
  // earlier.
  TDialogsScope FDialogsScope{FDialogs};
  QString FSavedKey;
  int FUpdaterStarts = 0, FEnds = 0;
};

TEST_F(UpgradeWindowTest, ShowsBothVersionsAndOffersTheUpgradeOnlyWhenTheyDiffer) {
  FWin->show();
  EXPECT_EQ(FWin->size(), QSize(385, 216));
  EXPECT_EQ(Text("Label2"), QStringLiteral("当前客户端版本号：1.9"));
  EXPECT_EQ(Text("Label4"), QStringLiteral("新的客户端版本号：1.10"));
  auto *start = Control<QPushButton>(FWin.get(), QStringLiteral("Button1"));
  EXPECT_TRUE(start->isEnabled());
  EXPECT_EQ(start->accessibleName(), QStringLiteral("开始升级"));
  EXPECT_TRUE(Control<QLabel>(FWin.get(), QStringLiteral("Label1"))->isHidden());
  EXPECT_TRUE(Control<QPushButton>(FWin.get(), QStringLiteral("butClose"))->isHidden());
  // What a screen reader says for each control.
  const std::pair<const char *, QString> spoken[] = {
      {"Label2", QStringLiteral("当前客户端版本号：1.9")},
      {"Label4", QStringLiteral("新的客户端版本号：1.10")},
      {"Label3", QStringLiteral("进度:")},
      {"ProgressBar1", QStringLiteral("进度")},
      {"Button1", QStringLiteral("开始升级")},
      {"butClose", QStringLiteral("确定")},
  };
  for (const auto &[name, text] : spoken) {
    // Asks Qt's accessibility layer, which screen readers use, so the test covers the name that is
    // really announced and not just the visible text.
    QAccessibleInterface *i = QAccessible::queryAccessibleInterface(Control(FWin.get(), QLatin1String(name)));
    ASSERT_NE(i, nullptr) << name;
    EXPECT_EQ(i->text(QAccessible::Name), text) << name;
  }
  // The new RemoteVersion is expected to take effect when the window is shown again, so it is
  // hidden first.
  FWin->hide();
  FWin->RemoteVersion = QStringLiteral("1.9");
  FWin->show();
  EXPECT_FALSE(start->isEnabled());
}

TEST_F(UpgradeWindowTest, StartDownloadsHandsOverAndLeavesTheVersionToTheUpdater) {
  FWin->show();
  ASSERT_TRUE(Click(FWin.get(), QStringLiteral("Button1")));
  // The button is off as soon as the click returns, so a second click cannot start another run
  // while the first is in progress.
  EXPECT_FALSE(Control<QPushButton>(FWin.get(), QStringLiteral("Button1"))->isEnabled());
  // The download runs on after the click, so the test waits for the end callback. If it does not
  // come, the last dialog text explains why.
  ASSERT_TRUE(WaitFor([&] { return FEnds == 1; }, 20000)) << FDialogs.Last().Text.toStdString();
  EXPECT_EQ(FUpdaterStarts, 1);
  EXPECT_EQ(Control<QProgressBar>(FWin.get(), QStringLiteral("ProgressBar1"))->value(), 100);
  EXPECT_EQ(InstalledVersion(), QStringLiteral("1.9")) << "written by the updater once installed, not at the start";
}

TEST_F(UpgradeWindowTest, TamperedReleaseAbortsWithoutAdvancingTheVersion) {
  // Changes the file after the manifest was signed. The length stays at 5 bytes, so only the
  // checksum reveals it.
  WriteFile(Release(QStringLiteral("sub/b.txt")), "bad b");
  FWin->show();
  ASSERT_TRUE(Click(FWin.get(), QStringLiteral("Button1")));
  // The title marks the end of the aborted run; the checks below depend on that state.
  ASSERT_TRUE(WaitFor([&] { return FWin->windowTitle() == QStringLiteral("升级中断...."); }, 20000));
  EXPECT_EQ(Control<QProgressBar>(FWin.get(), QStringLiteral("ProgressBar1"))->value(), 0);
  // The message must give the reason and name the file that failed.
  EXPECT_EQ(FDialogs.Last().Text, TUpgraderMessages::Refused(QStringLiteral("文件校验失败：sub/b.txt")));
  EXPECT_EQ(FUpdaterStarts, 0);
  EXPECT_EQ(FEnds, 0);
  EXPECT_EQ(InstalledVersion(), QStringLiteral("1.9"));
}

TEST_F(UpgradeWindowTest, InstalledReleaseSaysNoUpdate) {
  // "1.10.0" and "1.10" differ as text, so the button is enabled, but they are equal as versions,
  // so the upgrader finds nothing to install.
  FWin->LocalVersion = QStringLiteral("1.10.0");
  FWin->show();
  ASSERT_TRUE(Click(FWin.get(), QStringLiteral("Button1")));
  ASSERT_TRUE(WaitFor([&] { return FWin->windowTitle() == QStringLiteral("没有可更新的版本"); }, 20000));
  EXPECT_EQ(FDialogs.Last().Text, TUpgraderMessages::NoUpdate());
  EXPECT_EQ(FUpdaterStarts, 0);
}

}  // namespace
}  // namespace vtl::test
