/*
 * Tests the main data module: opening its database file at start, finding its sets, sources and
 * editors by name, and rebuilding the full place names. The start tests begin with an empty
 * application folder and create the module themselves; the others get one already opened on seeded
 * places and boards, with a second connection, FConn, to change and check the file from outside. A
 * refresh goes in order: RunAddrRefresh, which may run on a worker thread, then FinishAddrRefresh,
 * after which none is pending.
 */
#include <gtest/gtest.h>

#include <QFile>

#include <future>
#include <thread>

#include "DmFixture.h"

using namespace vtl;
using vtl::test::TAppDirFixture;
using vtl::test::TDmFixture;
using vtl::test::Values;

namespace {

// Leaves the folder empty so that each test decides what the module finds there. FScope is
// declared after FDialogs because it is built from it and must be destroyed first.
class DmMainStartTest : public TAppDirFixture {
 protected:
  TScriptedDialogs FDialogs;
  TDialogsScope FScope{FDialogs};
};

TEST_F(DmMainStartTest, FirstStartCreatesTheFile) {
  TdmMain dm;
  dm.DataModuleCreate();
  EXPECT_TRUE(dm.conn.Connected());
  EXPECT_EQ(dm.ErrorCode, 0);
  EXPECT_EQ(FDialogs.Count(), 0);
  EXPECT_TRUE(QFile::exists(Path("VTLClient.db")));
  EXPECT_FALSE(dm.AddrRefreshPending());
}

// The first module makes a valid database and is destroyed at the end of its statement, so the
// second start meets a sound file with only the stray copy beside it.
TEST_F(DmMainStartTest, StartRemovesALeftoverCompactionCopy) {
  { TdmMain().DataModuleCreate(); }
  QFile junk(Path("VTLClient.db.tmp"));
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
  junk.write("crash");
  junk.close();
  TdmMain dm;
  dm.DataModuleCreate();
  EXPECT_TRUE(dm.conn.Connected());
  EXPECT_FALSE(QFile::exists(Path("VTLClient.db.tmp")));
}

TEST_F(DmMainStartTest, UnreadableFileIsReportedThenRetried) {
  QFile f(Path("VTLClient.db"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(QByteArray(4096, 'z'));
  f.close();
  TdmMain dm;
  dm.DataModuleCreate();
  EXPECT_FALSE(dm.conn.Connected());
  ASSERT_EQ(FDialogs.Count(), 1);
  EXPECT_EQ(FDialogs.Last().Kind, TDialogKind::Error);
  EXPECT_TRUE(FDialogs.Last().Text.contains("VTLClient.db"));
  EXPECT_EQ(QFileInfo(Path("VTLClient.db")).size(), 4096);  // never overwritten

  EXPECT_FALSE(dm.OpenConnection());  // each failing tick reports again
  EXPECT_EQ(FDialogs.Count(), 2);
  // With the bad file gone the same module can open: a new file is created and the error code goes
  // back to 0.
  ASSERT_TRUE(QFile::remove(Path("VTLClient.db")));
  EXPECT_TRUE(dm.OpenConnection());
  EXPECT_EQ(dm.ErrorCode, 0);
}

class DmMainTest : public TDmFixture {};

TEST_F(DmMainTest, NamesOfSetsSourcesAndEditors) {
  EXPECT_EQ(FDm->FindDataSet("Q_Vdeparture2"), &FDm->Q_Vdeparture2);
  EXPECT_EQ(FDm->FindDataSource("DS_FontColor")->DataSet(), &FDm->Q_FontColor);
  EXPECT_EQ(FDm->FindDataSource("DS_LoopDeparture")->DataSet(), &FDm->Q_LoopDeparture);
  EXPECT_EQ(FDm->FindDataSource("DS_Foruminfo")->DataSet(), &FDm->CDS_Foruminfo);
  EXPECT_EQ(FDm->FindDataSource("DS_Ad")->DataSet(), &FDm->Cds_Ad);
  EXPECT_EQ(FDm->FindDataSource("DS_InfoTemp"), nullptr);  // the staging sets have none
  EXPECT_EQ(FDm->FindDataSet("CDS_InfoTemp"), &FDm->CDS_InfoTemp);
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

TEST_F(DmMainTest, LookupShowsFullPlaceNameAfterRefresh) {
  FDm->Q_Vdeparture.Open();
  // With this a1 in WL_SysSet the module reports a refresh as pending.
  FConn.ExecSQL("UPDATE WL_SysSet SET a1 = '20240101'");
  ASSERT_TRUE(FDm->AddrRefreshPending());
  int calls = 0;
  FDm->RunAddrRefresh([&](int, int) { ++calls; });
  EXPECT_GT(calls, 0);
  FDm->FinishAddrRefresh();
  EXPECT_FALSE(FDm->AddrRefreshPending());
  for (TLocalQuery *q : FDm->PlaceQueries()) EXPECT_TRUE(q->Active()) << q->Name.toStdString();
  EXPECT_EQ(FDm->PlaceQueries().size(), 11u);
  // Place 200 has the ancestors 110, 3 and 1; the full name joins them from the top but leaves out
  // the root 全国.
  const TEditorDef *e = FDm->FindEditor("LookupAddrName");
  EXPECT_EQ(e->ListSource->Lookup(e->KeyField, 200, e->ListField).toString(),
            QStringLiteral("河北-石家庄-正定"));
}

TEST_F(DmMainTest, WritesDuringAFailedRefreshAreKept) {
  for (int i = 0; i < 100; ++i) AddPlace(1000 + i, 111, 4, false, QString("县%1").arg(i));
  FDm->Q_InfoReaded.SetSQL("Select * from InfoReaded Where UserId = 5");
  FDm->Q_InfoReaded.Open();
  std::promise<void> started;
  std::thread worker([&] {
    bool first = true;
    try {
      FDm->RunAddrRefresh([&](int, int) {
        // Only the first call signals: a second set_value on the same promise would throw.
        if (!std::exchange(first, false)) return;
        started.set_value();
        std::this_thread::sleep_for(std::chrono::milliseconds(30));  // let the write queue up
      });
    } catch (const ELocalDbError &) {
    }
  });
  // Waiting for the first progress call makes sure the refresh is under way before the row is
  // appended.
  started.get_future().wait();
  FDm->Q_InfoReaded.Append();  // waits for the refresh's lock, then lands
  FDm->Q_InfoReaded.FieldByName("UserId")->SetAsInteger(5);
  FDm->Q_InfoReaded.FieldByName("InfoId")->SetAsInteger(42);
  FDm->Q_InfoReaded.Post();
  worker.join();
  EXPECT_EQ(Scalar("SELECT count(*) FROM InfoReaded WHERE InfoId = 42").toInt(), 1);
  EXPECT_EQ(Scalar("SELECT count(AddrFullName) FROM WL_Addr").toInt(), 0);  // rolled back
}

}  // namespace
