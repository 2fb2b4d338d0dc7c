/*
 * Tests the lock file that the clients of one database share: several may hold it shared, but an
 * exclusive holder must be alone. Each TLocalDbLock opens the file for itself, so two objects in
 * one process stand for two clients and conflict with each other. A lock must be opened before it
 * can be taken, Lock also changes from one mode to the other, and Unlock, Close or destruction
 * releases it. The last test forks a real second process to show that its death releases the lock
 * too.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>

#include "LocalFixture.h"
#include "local/LocalDbLock.h"
#include "support/Printers.h"

using namespace vtl;
using vtl::test::TAppDirFixture;

namespace {

class LocalDbLockTest : public TAppDirFixture {
 protected:
  void SetUp() override {
    TAppDirFixture::SetUp();
    FFile = LocalDbLockFileName(Path("VTLClient.db"));
  }
  // A lock of another client on the same file.
  void OpenOther(TLocalDbLock &ILock) { ASSERT_TRUE(ILock.Open(FFile)); }

  QString FFile;
};

TEST_F(LocalDbLockTest, FileBesideTheDatabaseIsCreated) {
  EXPECT_EQ(FFile, Path("VTLClient.db.lock"));
  TLocalDbLock lock;
  ASSERT_TRUE(lock.Open(FFile));
  EXPECT_TRUE(QFile::exists(FFile));
  EXPECT_EQ(lock.Mode(), TLocalDbLock::NotHeld);
  // Open creates the lock file but not a missing folder, and a lock without an open file is
  // refused.
  TLocalDbLock nowhere;
  EXPECT_FALSE(nowhere.Open(Path("no such folder/VTLClient.db.lock")));
  EXPECT_FALSE(nowhere.Lock(TLocalDbLock::Shared)) << "no file, no lock";
}

// One row of the conflict table: what the first client holds, what the second asks for and whether
// it gets it.
struct TConflictCase {
  const char *Name;
  TLocalDbLock::TMode Held;
  TLocalDbLock::TMode Wanted;
  bool Granted;
};
VTL_PRINT_CASE(TConflictCase)

class LockConflictTest : public LocalDbLockTest, public ::testing::WithParamInterface<TConflictCase> {};

TEST_P(LockConflictTest, SecondHolderOnTheSameFile) {
  const TConflictCase &c = GetParam();
  TLocalDbLock first, second;
  OpenOther(first);
  OpenOther(second);
  // Held may be NotHeld; asking for that must succeed too and leaves the file free.
  ASSERT_TRUE(first.Lock(c.Held));
  EXPECT_EQ(second.Lock(c.Wanted), c.Granted);
  EXPECT_EQ(second.Mode(), c.Granted ? c.Wanted : TLocalDbLock::NotHeld);
  EXPECT_EQ(first.Mode(), c.Held) << "the first holder keeps its lock either way";
}

constexpr auto kNone = TLocalDbLock::NotHeld;
constexpr auto kShared = TLocalDbLock::Shared;
constexpr auto kExclusive = TLocalDbLock::Exclusive;

INSTANTIATE_TEST_SUITE_P(Cases, LockConflictTest,
                         ::testing::Values(TConflictCase{"FreeFileExclusive", kNone, kExclusive, true},
                                           TConflictCase{"SharedBesideShared", kShared, kShared, true},
                                           TConflictCase{"ExclusiveBesideShared", kShared, kExclusive, false},
                                           TConflictCase{"SharedBesideExclusive", kExclusive, kShared, false},
                                           TConflictCase{"ExclusiveBesideExclusive", kExclusive, kExclusive, false}),
                         vtl::test::TCaseName());

TEST_F(LocalDbLockTest, FailedUpgradeKeepsTheSharedLock) {
  TLocalDbLock mine, other, third;
  OpenOther(mine);
  OpenOther(other);
  OpenOther(third);
  ASSERT_TRUE(mine.Lock(TLocalDbLock::Shared));
  ASSERT_TRUE(other.Lock(TLocalDbLock::Shared));
  EXPECT_FALSE(mine.Lock(TLocalDbLock::Exclusive));
  EXPECT_EQ(mine.Mode(), TLocalDbLock::Shared);
  other.Unlock();
  // Had the failed attempt let go in between, the file would now be free.
  EXPECT_FALSE(third.Lock(TLocalDbLock::Exclusive));
}

TEST_F(LocalDbLockTest, DowngradeLetsOthersShareButNotCompact) {
  TLocalDbLock mine, other;
  OpenOther(mine);
  OpenOther(other);
  ASSERT_TRUE(mine.Lock(TLocalDbLock::Exclusive));
  // Asking for Shared while holding Exclusive steps down on the same object, with no Unlock
  // between.
  ASSERT_TRUE(mine.Lock(TLocalDbLock::Shared));
  EXPECT_TRUE(other.Lock(TLocalDbLock::Shared));
  other.Unlock();
  EXPECT_FALSE(other.Lock(TLocalDbLock::Exclusive));
  mine.Close();
  EXPECT_TRUE(other.Lock(TLocalDbLock::Exclusive)) << "closing lets go";
}

TEST_F(LocalDbLockTest, DestroyingTheHolderLetsGo) {
  TLocalDbLock other;
  OpenOther(other);
  {
    TLocalDbLock mine;
    OpenOther(mine);
    ASSERT_TRUE(mine.Lock(TLocalDbLock::Shared));
    EXPECT_FALSE(other.Lock(TLocalDbLock::Exclusive));
  }
  EXPECT_TRUE(other.Lock(TLocalDbLock::Exclusive));
}

// Another process holds the lock until it is killed: the system lets go.
TEST_F(LocalDbLockTest, ProcessThatDiesLetsGo) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  // Encoded before the fork because the child should not allocate memory.
  const QByteArray file = QFile::encodeName(FFile);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Only system calls in the child.
    int fd = ::open(file.constData(), O_RDWR | O_CREAT, 0644);
    // Zeroed because an OFD lock requires l_pid to be 0; l_start and l_len of 0 cover the whole
    // file.
    struct flock fl = {};
    fl.l_type = F_RDLCK;
    fl.l_whence = SEEK_SET;
    char ok = fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &fl) == 0 ? '1' : '0';
    if (::write(ready[1], &ok, 1) != 1) ::_exit(1);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  // With the parent's write end closed, a child that dies early ends the read with 0 bytes instead
  // of blocking it.
  char ok = 0;
  const bool heard = ::read(ready[0], &ok, 1) == 1;
  ::close(ready[0]);
  // Opened after the fork, so the child has no copy of this descriptor.
  TLocalDbLock mine;
  OpenOther(mine);
  // Kept for later: an assertion that returned here would leave the child running.
  const bool blocked = !mine.Lock(TLocalDbLock::Exclusive);
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(heard && ok == '1') << "the child could not take its lock";
  EXPECT_TRUE(blocked) << "another process's lock must keep this one out";
  // waitpid has returned, so the child's descriptor is closed and its lock gone.
  EXPECT_TRUE(mine.Lock(TLocalDbLock::Exclusive, 5000));
}

}  // namespace
