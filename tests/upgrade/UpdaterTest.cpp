// The updater program "up": staged files put in place with a backup, the
// old files put back when a copy fails, the installed version recorded only
// after a complete installation, and the client started again.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <QProcess>
#include <QProcessEnvironment>

#include "local/LocalConnection.h"
#include "local/LocalSchema.h"
#include "support/Printers.h"
#include "support/Wait.h"
#include "upgrade/ReleaseFixture.h"

namespace vtl::test {
namespace {

using namespace vtl::upgrade;

// Makes a file read-only for everyone, root included (the immutable flag,
// which root would otherwise ignore), and writable again.
bool SetReadOnly(const QString &Ipath, bool Ion) {
  // The mode is changed before the immutable flag is set, because an immutable file no longer
  // accepts a change of mode.
  QFile::setPermissions(Ipath, Ion ? QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther
                                   : QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  // For an ordinary user the permission bits are enough; only root needs the flag as well.
  if (geteuid() != 0) return true;
  const int fd = ::open(QFile::encodeName(Ipath).constData(), O_RDONLY);
  if (fd < 0) return false;
  int flags = 0;
  bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  // The flags are read, changed and written back, so the file's other attributes stay as they
  // were.
  flags = Ion ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
  ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  ::close(fd);
  // False where the file system does not support these flags or the process may not change them.
  // The test that needs a read-only file then stops with a message.
  return ok;
}

// Runs the real updater as a child process on a temporary program folder that holds old files,
// staged files and a database at version 1.9. Stage() collects the plan and RunUpdater() writes it
// out, so files must be staged before the run.
class UpdaterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(QFile::copy(QStringLiteral(VTL_UPDATER_EXE), UpdaterProgram(Dir())));
    // The "client" the updater starts again leaves a mark.
    ASSERT_TRUE(WriteFile(App("client.sh"), "#!/bin/sh\necho started >> \"$(dirname \"$0\")/started.txt\"\n"));
    // The script needs the execute bit, or the updater could not start it as a program.
    QFile::setPermissions(App("client.sh"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    TLocalConnection db;
    db.Open(App("VTLClient.db"));
    CreateLocalTables(db);
    db.ExecSQL(QStringLiteral("update WL_SysSet set updateExe = '1.9'"));
    ASSERT_TRUE(WriteFile(App("a.txt"), "old a"));
    ASSERT_TRUE(WriteFile(App("sub/b.txt"), "old b"));
    // Staged by the client: a.txt and sub/b.txt replace, c.txt is new.
    Stage("a.txt", "new a");
    Stage("c.txt", "new c");
    // Staged last, so that when this copy fails a.txt has already been replaced and c.txt added,
    // and both have to be undone.
    Stage("sub/b.txt", "new b");
  }
  // An immutable file cannot be deleted, so the flag must be cleared before the temporary folder
  // is removed.
  void TearDown() override { SetReadOnly(App("sub/b.txt"), false); }

  QString Dir() const { return FDir.path(); }
  QString App(const char *Ipath) const { return QDir(Dir()).filePath(QLatin1String(Ipath)); }
  void Stage(const char *Ipath, const QByteArray &Ibytes) {
    ASSERT_TRUE(WriteFile(QDir(StagingFolder(Dir())).filePath(QLatin1String(Ipath)), Ibytes));
    // Size and hash come from the same bytes that were just written, so the plan matches the
    // staged file until a test overwrites it.
    FPlan.Files << TReleaseFile{QLatin1String(Ipath), Ibytes.size(), Sha256(Ibytes)};
  }
  // Runs the copied updater as the client would; its exit code.
  int RunUpdater() {
    FPlan.Version = QStringLiteral("1.10");
    EXPECT_TRUE(WriteFile(PlanFile(Dir()), WritePlan(FPlan)));
    QProcess up;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Points the updater at the temporary folder.
    env.insert(QStringLiteral("VTL_APP_DIR"), Dir());
    up.setProcessEnvironment(env);
    // The client passes its own process id as the second argument; no client is running here, so
    // the test passes 0.
    up.start(UpdaterProgram(Dir()), {QStringLiteral("client.sh"), QString::number(0)});
    EXPECT_TRUE(up.waitForFinished(30000));
    return up.exitCode();
  }
  // Opens the database anew on each call, so it sees what the updater process has written. An
  // empty table gives "<no row>", which cannot be mistaken for a version.
  QString InstalledVersion() {
    TLocalConnection db;
    db.OpenExisting(App("VTLClient.db"));
    TLocalStatement st(db, QStringLiteral("select updateExe from WL_SysSet"));
    return st.Step() ? st.Column(0).toString() : QStringLiteral("<no row>");
  }

  QTemporaryDir FDir;
  TUpdatePlan FPlan;
};

TEST_F(UpdaterTest, ReplacesTheFilesKeepsABackupRecordsTheVersionAndStartsTheClient) {
  ASSERT_EQ(RunUpdater(), 0) << ReadFile(App("up.log")).constData();
  EXPECT_EQ(ReadFile(App("a.txt")), "new a");
  EXPECT_EQ(ReadFile(App("sub/b.txt")), "new b");
  EXPECT_EQ(ReadFile(App("c.txt")), "new c");
  EXPECT_EQ(ReadFile(App("upgrade-backup/a.txt")), "old a");
  EXPECT_EQ(ReadFile(App("upgrade-backup/sub/b.txt")), "old b");
  EXPECT_EQ(InstalledVersion(), QStringLiteral("1.10"));
  // A finished installation leaves neither the plan nor the staged files behind, so the same
  // release is not installed twice.
  EXPECT_FALSE(QFile::exists(PlanFile(Dir())));
  EXPECT_FALSE(QFileInfo::exists(StagingFolder(Dir())));
  // The client runs as a process of its own and may write its mark after the updater has exited,
  // hence the wait.
  EXPECT_TRUE(WaitFor([&] { return QFile::exists(App("started.txt")); }));
}

TEST_F(UpdaterTest, FailedCopyPutsEveryOldFileBackAndKeepsTheVersion) {
  ASSERT_TRUE(SetReadOnly(App("sub/b.txt"), true)) << "cannot make a read-only file here";
  EXPECT_EQ(RunUpdater(), 1);
  EXPECT_EQ(ReadFile(App("a.txt")), "old a") << "replaced before the failure, put back";
  EXPECT_FALSE(QFile::exists(App("c.txt"))) << "added before the failure, removed";
  EXPECT_EQ(ReadFile(App("sub/b.txt")), "old b");
  EXPECT_EQ(InstalledVersion(), QStringLiteral("1.9"));
  // The log must name the file that could not be replaced.
  EXPECT_TRUE(ReadFile(App("up.log")).contains("sub/b.txt"));
  EXPECT_TRUE(WaitFor([&] { return QFile::exists(App("started.txt")); })) << "the old client starts again";
}

TEST_F(UpdaterTest, StagedFileThatDiffersFromThePlanInstallsNothing) {
  // Overwrites the staged file without updating the plan. Both texts are 5 bytes long, so only the
  // SHA-256 tells them apart.
  ASSERT_TRUE(WriteFile(QDir(StagingFolder(Dir())).filePath(QStringLiteral("sub/b.txt")), "bad b"));
  EXPECT_EQ(RunUpdater(), 1);
  EXPECT_EQ(ReadFile(App("a.txt")), "old a");
  // The bad file comes last in the plan, so the absence of c.txt shows that the staged files are
  // checked before the first one is copied.
  EXPECT_FALSE(QFile::exists(App("c.txt")));
  EXPECT_EQ(InstalledVersion(), QStringLiteral("1.9"));
}

}  // namespace
}  // namespace vtl::test
