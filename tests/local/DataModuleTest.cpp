/*
 * Exercises the data module against real files: opening or creating the local database, compacting
 * it at start, looking up its data sets and editors by name, and refreshing the places from a
 * worker thread. The start tests create TDataModule objects themselves and treat each as one
 * client; a scripted dialog object records the errors shown. Clients coordinate through a separate
 * lock file, held shared while running and exclusively while compacting. The lock tests compare
 * inode and size to tell whether the database file was replaced. The last group works on the
 * fixture's ready module FDm.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "DmFixture.h"
#include "support/Printers.h"

using namespace vtl;
using vtl::test::TAppDirFixture;
using vtl::test::TDmFixture;
using vtl::test::Values;

namespace {

// FScope takes a reference to FDialogs, so it must stay declared after it: it is then built later
// and destroyed first.
class DataModuleStartTest : public TAppDirFixture {
 protected:
  TScriptedDialogs FDialogs;
  TDialogsScope FScope{FDialogs};
};

TEST_F(DataModuleStartTest, FirstStartCreatesTheFile) {
  TDataModule dm;
  dm.DataModuleCreate();
  EXPECT_TRUE(dm.conn.Connected());
  EXPECT_EQ(dm.ErrorCode, 0);
  EXPECT_EQ(FDialogs.Count(), 0);
  EXPECT_TRUE(QFile::exists(Path("VTLClient.db")));
  EXPECT_FALSE(dm.AddrRefreshPending());
}

TEST_F(DataModuleStartTest, StartRemovesALeftoverCompactionCopy) {
  { TDataModule().DataModuleCreate(); }
  // The module above was a temporary and is already gone, so the database exists and no client
  // holds it when the leftover is put beside it.
  QFile junk(Path("VTLClient.db.tmp"));
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
  junk.write("crash");
  junk.close();
  TDataModule dm;
  dm.DataModuleCreate();
  EXPECT_TRUE(dm.conn.Connected());
  EXPECT_FALSE(QFile::exists(Path("VTLClient.db.tmp")));
}

TEST_F(DataModuleStartTest, UnreadableFileIsReportedThenRetried) {
  QFile f(Path("VTLClient.db"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // Has a believable size but no database content, so opening must fail rather than create a new
  // file.
  f.write(QByteArray(4096, 'z'));
  f.close();
  TDataModule dm;
  // A failed open does not throw; it leaves the module disconnected with one error dialog
  // recorded.
  dm.DataModuleCreate();
  EXPECT_FALSE(dm.conn.Connected());
  ASSERT_EQ(FDialogs.Count(), 1);
  EXPECT_EQ(FDialogs.Last().Kind, TDialogKind::Error);
  EXPECT_TRUE(FDialogs.Last().Text.contains("VTLClient.db"));
  EXPECT_EQ(QFileInfo(Path("VTLClient.db")).size(), 4096);  // never overwritten

  EXPECT_FALSE(dm.OpenConnection());  // each failing tick reports again
  EXPECT_EQ(FDialogs.Count(), 2);
  // With the bad file gone, the same module can create a fresh database, and the earlier error
  // code is reset.
  ASSERT_TRUE(QFile::remove(Path("VTLClient.db")));
  EXPECT_TRUE(dm.OpenConnection());
  EXPECT_EQ(dm.ErrorCode, 0);
}

// Collects the messages the program logs while it lives.
class TLogCapture {
 public:
  // The message handler is global to the process, so the former one is kept and put back on
  // destruction. Captures must therefore not overlap: a second one would also clear the lines of
  // the first.
  TLogCapture() : FOld(qInstallMessageHandler(&Handler)) { Lines().clear(); }
  ~TLogCapture() { qInstallMessageHandler(FOld); }
  bool Contains(const QString &Itext) const {
    for (const QString &l : Lines())
      if (l.contains(Itext)) return true;
    return false;
  }
  QString All() const { return Lines().join(QLatin1Char('\n')); }

 private:
  // Shared by all instances, because a message handler is a plain function and receives no object
  // to store into.
  static QStringList &Lines() {
    static QStringList lines;
    return lines;
  }
  static void Handler(QtMsgType, const QMessageLogContext &, const QString &Imsg) { Lines() << Imsg; }
  QtMessageHandler FOld;
};

// Which file is under the name: compaction puts a new one there.
ino_t Inode(const QString &Ipath) {
  // Gives 0 when the file cannot be examined.
  struct stat st = {};
  return ::stat(QFile::encodeName(Ipath).constData(), &st) == 0 ? st.st_ino : 0;
}

void AddAd(TLocalConnection &IConn, const QString &Iid) {
  TLocalStatement q(IConn, QStringLiteral("INSERT INTO WL_AD(AdID) VALUES(?1)"));
  q.Bind(1, Iid);
  q.Exec();
}

bool HasAd(TLocalConnection &IConn, const QString &Iid) {
  // A count query yields a row even when nothing matches, and the test for 1 also rejects a
  // duplicate id.
  TLocalStatement q(IConn, QStringLiteral("SELECT count(*) FROM WL_AD WHERE AdID = ?1"));
  q.Bind(1, Iid);
  return q.Step() && q.Column(0).toInt() == 1;
}

// Free pages that compaction gives back.
void Bloat(TLocalConnection &IConn) {
  // Writing two million bytes and deleting them leaves the file large but mostly free, so a
  // compaction shows clearly in its size.
  IConn.ExecSQL(QStringLiteral("INSERT INTO WL_AD(AdID, adPic) VALUES('big', zeroblob(2000000))"));
  IConn.ExecSQL(QStringLiteral("DELETE FROM WL_AD WHERE AdID = 'big'"));
}

// Every running client holds the database's lock; only a client alone with
// the file compacts it.
class DataModuleLockTest : public DataModuleStartTest {
 protected:
  void SetUp() override {
    DataModuleStartTest::SetUp();
    FDb = Path("VTLClient.db");
    // This client lives only until SetUp returns. Each test thus starts with an existing database
    // that nobody has open or locked.
    TDataModule first;
    first.DataModuleCreate();
    ASSERT_TRUE(first.conn.Connected());
  }
  // Builds a new QFileInfo on each call, since one object may go on reporting a cached size.
  qint64 Size() const { return QFileInfo(FDb).size(); }

  QString FDb;
};

TEST_F(DataModuleLockTest, CompactsWhenThePreviousClientHasEnded) {
  {
    // The inner scope ends this client, closing its file and lock before the inode and size are
    // taken.
    TDataModule previous;
    previous.DataModuleCreate();
    Bloat(previous.conn);
    AddAd(previous.conn, "kept");
  }
  const ino_t before = Inode(FDb);
  const qint64 size = Size();
  TDataModule dm;
  dm.DataModuleCreate();
  ASSERT_TRUE(dm.conn.Connected());
  EXPECT_NE(Inode(FDb), before) << "not compacted";
  // About two million bytes of the old file were free pages, so what remains must be far below a
  // quarter.
  EXPECT_LT(Size(), size / 4);
  EXPECT_TRUE(HasAd(dm.conn, "kept"));
  // Compacting needs the exclusive lock, so this also shows that the module went back to shared
  // afterwards.
  EXPECT_EQ(dm.DbLock().Mode(), TLocalDbLock::Shared) << "held for the data module's life";
  EXPECT_TRUE(QFile::exists(FDb + ".lock"));
}

struct TSecondStartCase {
  const char *Name;
  // How long the second client may wait for the first to end; 0 gives up at once.
  int LockWaitMs;
};
VTL_PRINT_CASE(TSecondStartCase)

class SecondClientTest : public DataModuleLockTest, public ::testing::WithParamInterface<TSecondStartCase> {};

// A second client (a plain start, or a restart whose predecessor never ends)
// works on the same file as the running one and never replaces it.
TEST_P(SecondClientTest, LeavesTheRunningClientsFileInPlace) {
  // Stays alive through the whole test, so its shared lock keeps the second client from ever
  // getting the exclusive one.
  TDataModule running;
  running.DataModuleCreate();
  Bloat(running.conn);
  AddAd(running.conn, "before");
  // Taken after the free pages were made, so a compaction would change both the inode and the
  // size.
  const ino_t before = Inode(FDb);
  const qint64 size = Size();

  TLogCapture log;
  TDataModule second;
  // Must be set before DataModuleCreate, which does the waiting.
  second.LockWaitMs = GetParam().LockWaitMs;
  QElapsedTimer clock;
  clock.start();
  second.DataModuleCreate();
  const qint64 took = clock.elapsed();
  ASSERT_TRUE(second.conn.Connected());
  EXPECT_EQ(Inode(FDb), before) << "the running client's file was replaced";
  EXPECT_EQ(Size(), size);
  EXPECT_GE(took, GetParam().LockWaitMs) << "gave up before its bound";
  EXPECT_TRUE(log.Contains("not compacted")) << log.All().toStdString();
  EXPECT_EQ(second.DbLock().Mode(), TLocalDbLock::Shared);

  // Each sees what the other writes from now on.
  AddAd(running.conn, "first");
  AddAd(second.conn, "second");
  EXPECT_TRUE(HasAd(second.conn, "before"));
  EXPECT_TRUE(HasAd(second.conn, "first"));
  EXPECT_TRUE(HasAd(running.conn, "second"));
}

INSTANTIATE_TEST_SUITE_P(Cases, SecondClientTest,
                         ::testing::Values(TSecondStartCase{"PlainStart", 0},
                                           TSecondStartCase{"RestartPastItsBound", 300}),
                         vtl::test::TCaseName());

// The client it replaces writes once more and ends while the restart waits:
// the restart opens the file only then, and compacts it.
TEST_F(DataModuleLockTest, RestartWaitsForTheClientItReplaces) {
  // The old client is played by a bare lock and connection, so that the thread below can end them
  // at a chosen moment and in a chosen order.
  TLocalDbLock oldLock;
  ASSERT_TRUE(oldLock.Open(LocalDbLockFileName(FDb)));
  ASSERT_TRUE(oldLock.Lock(TLocalDbLock::Shared));
  TLocalConnection oldConn;
  oldConn.OpenExisting(FDb);
  const ino_t before = Inode(FDb);
  QString oldError;
  std::thread old([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // An exception leaving a thread function would terminate the whole test program, so the error
    // is kept as text and checked after the join.
    try {
      AddAd(oldConn, "last words");
    } catch (const EDatabaseError &e) {
      oldError = QString::fromStdString(e.what());
    }
    // The connection closes before the lock is released, because the waiting client may compact
    // the file as soon as it gets the lock.
    oldConn.Close();
    oldLock.Close();
  });
  TDataModule next;
  next.LockWaitMs = kRestartLockWaitMs;
  QElapsedTimer clock;
  clock.start();
  next.DataModuleCreate();
  const qint64 took = clock.elapsed();
  // Joined before the first assertion: a failing one returns from the test, and destroying a
  // thread that is still joinable ends the program. The join also makes oldError safe to read
  // here.
  old.join();
  ASSERT_TRUE(oldError.isEmpty()) << oldError.toStdString();
  ASSERT_TRUE(next.conn.Connected());
  EXPECT_TRUE(HasAd(next.conn, "last words")) << "the old client's last write was lost";
  EXPECT_NE(Inode(FDb), before) << "not compacted once the old client had ended";
  // The old client ends after about 200 ms, so a start that takes the full bound did not notice
  // the release.
  EXPECT_LT(took, kRestartLockWaitMs) << "waited for the bound, not for the release";
}

// A start while another client compacts waits until that one has finished
// and holds its lock shared.
TEST_F(DataModuleLockTest, StartWaitsForAnotherClientsCompaction) {
  TLocalDbLock compacting;
  ASSERT_TRUE(compacting.Open(LocalDbLockFileName(FDb)));
  ASSERT_TRUE(compacting.Lock(TLocalDbLock::Exclusive));
  const ino_t before = Inode(FDb);
  std::atomic<bool> finished{false};
  std::thread other([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // Set before the lock changes, so a start that was let in by that change must find it true.
    finished = true;
    // Going to shared lets the new client in but still denies it the exclusive lock, which is why
    // the inode stays the same below.
    compacting.Lock(TLocalDbLock::Shared);
  });
  TDataModule dm;
  dm.DataModuleCreate();
  // Read before the join; after it the flag would be true whatever the start had done.
  const bool openedAfter = finished;
  other.join();
  EXPECT_TRUE(openedAfter) << "opened the file during another client's compaction";
  EXPECT_TRUE(dm.conn.Connected());
  EXPECT_EQ(dm.DbLock().Mode(), TLocalDbLock::Shared);
  EXPECT_EQ(Inode(FDb), before);
}

// A compaction that never ends holds nobody up past the bound.
TEST_F(DataModuleLockTest, StartGoesOnPastAHangingCompaction) {
  TLocalDbLock compacting;
  ASSERT_TRUE(compacting.Open(LocalDbLockFileName(FDb)));
  ASSERT_TRUE(compacting.Lock(TLocalDbLock::Exclusive));
  TLogCapture log;
  TDataModule dm;
  // Shortens the wait for the exclusive lock, which this test holds until its end. The module then
  // connects with no lock of its own.
  dm.CompactionWaitMs = 100;
  dm.DataModuleCreate();
  EXPECT_TRUE(dm.conn.Connected());
  EXPECT_EQ(dm.DbLock().Mode(), TLocalDbLock::NotHeld);
  EXPECT_TRUE(log.Contains("without the lock")) << log.All().toStdString();
}

class DataModuleTest : public TDmFixture {};

TEST_F(DataModuleTest, NamesOfSetsSourcesAndEditors) {
  // Comparing addresses shows that the lookup returns the module's own member and not some other
  // set of that name; an unknown name gives null.
  EXPECT_EQ(FDm->FindDataSet("Q_Vdeparture2"), &FDm->Q_Vdeparture2);
  EXPECT_EQ(FDm->FindDataSource("DS_FontColor")->DataSet(), &FDm->Q_FontColor);
  EXPECT_EQ(FDm->FindDataSource("DS_LoopDeparture")->DataSet(), &FDm->Q_LoopDeparture);
  EXPECT_EQ(FDm->FindDataSource("DS_info")->DataSet(), &FDm->CDS_info);
  EXPECT_EQ(FDm->FindDataSet("CDS_Friends"), &FDm->CDS_Friends);
  // A set that one window alone reads is that window's, not the module's.
  EXPECT_EQ(FDm->FindDataSet("CDS_GuangGao"), nullptr);
  EXPECT_EQ(FDm->FindDataSource("DS_Foruminfo"), nullptr);
  EXPECT_EQ(FDm->Q_Vdeparture2.DataSource(), &FDm->DS_Vdeparture1);

  const TEditorDef *addr = FDm->FindEditor("LookupAddrName");
  ASSERT_NE(addr, nullptr);
  EXPECT_EQ(addr->KeyField, "AddrId");
  EXPECT_EQ(addr->ListField, "AddrFullName");
  EXPECT_EQ(addr->ListSource, &FDm->Q_Vdeparture);
  EXPECT_EQ(FDm->FindEditor("LookupForu2")->DropDownRows, 15);
  EXPECT_EQ(FDm->FindEditor("cbJiaoFei")->Items, QStringList({"已交", "未交"}));
  EXPECT_EQ(FDm->FindEditor("editDatetime")->Kind, TEditorDef::DateEdit);
  EXPECT_EQ(FDm->Editors().size(), 8u);
}

TEST_F(DataModuleTest, LookupShowsFullPlaceNameAfterRefresh) {
  FDm->Q_Vdeparture.Open();
  // This setting is what makes a refresh pending here; it no longer is once RunAddrRefresh and
  // FinishAddrRefresh have both run.
  FConn.ExecSQL("UPDATE WL_SysSet SET a1 = '20240101'");
  ASSERT_TRUE(FDm->AddrRefreshPending());
  int calls = 0;
  FDm->RunAddrRefresh([&](int, int) { ++calls; });
  EXPECT_GT(calls, 0);
  FDm->FinishAddrRefresh();
  EXPECT_FALSE(FDm->AddrRefreshPending());
  // The test itself opened only Q_Vdeparture, yet after the finish all eleven place queries must
  // be open.
  for (TLocalQuery *q : FDm->PlaceQueries()) EXPECT_TRUE(q->Active()) << q->Name.toStdString();
  EXPECT_EQ(FDm->PlaceQueries().size(), 11u);
  const TEditorDef *e = FDm->FindEditor("LookupAddrName");
  // Follows the editor's own definition, from key field to list field, so it checks the definition
  // and the refreshed data together.
  EXPECT_EQ(e->ListSource->Lookup(e->KeyField, 200, e->ListField).toString(), QStringLiteral("河北-石家庄-正定"));
}

TEST_F(DataModuleTest, WritesDuringAFailedRefreshAreKept) {
  // One child too many for a city, which makes the refresh fail after it has reported progress.
  for (int i = 0; i < 100; ++i) AddPlace(1000 + i, 111, 4, false, QString("县%1").arg(i));
  FDm->Q_InfoReaded.SetSQL("Select * from InfoReaded Where UserId = 5");
  FDm->Q_InfoReaded.Open();
  // Tells the main thread that the refresh is under way, so that its write falls into the middle
  // of it.
  std::promise<void> started;
  std::thread worker([&] {
    bool first = true;
    try {
      FDm->RunAddrRefresh([&](int, int) {
        // Only the first progress call goes on: exchange returns true once and false from then on.
        // A second set_value on the same promise would throw.
        if (!std::exchange(first, false)) return;
        started.set_value();
        std::this_thread::sleep_for(std::chrono::milliseconds(30));  // let the write queue up
      });
    } catch (const ELocalDbError &) {
    }
  });
  started.get_future().wait();
  FDm->Q_InfoReaded.Append();  // waits for the refresh's lock, then lands
  FDm->Q_InfoReaded.FieldByName("UserId")->SetAsInteger(5);
  FDm->Q_InfoReaded.FieldByName("InfoId")->SetAsInteger(42);
  FDm->Q_InfoReaded.Post();
  // The refresh must have failed and rolled back before the counts are read; the posted row has to
  // survive that, the derived names must not.
  worker.join();
  EXPECT_EQ(Scalar("SELECT count(*) FROM InfoReaded WHERE InfoId = 42").toInt(), 1);
  EXPECT_EQ(Scalar("SELECT count(AddrFullName) FROM WL_Addr").toInt(), 0);  // rolled back
}

}  // namespace
