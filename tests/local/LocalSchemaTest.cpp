/*
 * Tests the creation of the local SQLite tables and the compaction of the database file. The
 * schema tests query the fixture's connection FConn to check table names, column names, defaults
 * and row numbering. The compaction tests open connections of their own on VTLClient.db in the app
 * folder and let them go out of scope before calling CompactDB, which takes a path instead of a
 * connection. They then look at the file from outside: its size, its bytes, a leftover .tmp beside
 * it, and whether it opens again.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include "LocalFixture.h"
#include "local/LocalConnection.h"
#include "local/LocalSchema.h"

using namespace vtl;
using vtl::test::TAppDirFixture;
using vtl::test::TLocalDbFixture;

namespace {

// The names come from the prepared statement and no row is stepped, so this works on an empty
// table too. The table name is put into the SQL text because SQLite cannot bind a name as a
// parameter.
QStringList Columns(TLocalConnection &IConn, const QString &Itable) {
  TLocalStatement q(IConn, QStringLiteral("SELECT * FROM %1").arg(Itable));
  QStringList cols;
  for (int i = 0; i < q.ColumnCount(); ++i) cols << q.ColumnName(i);
  return cols;
}

}  // namespace

using LocalSchemaTest = TLocalDbFixture;

TEST_F(LocalSchemaTest, CreatesEveryTableInTheAppFolder) {
  EXPECT_TRUE(QFile::exists(Path("VTLClient.db")));
  EXPECT_EQ(FConn.TableNames(), QStringList({"CHATLOGS", "InfoReaded", "WL_AD", "WL_Addr", "WL_AddrList",
                                             "WL_FontColor", "WL_Foruminfo", "WL_HideCorp", "WL_LastChat", "WL_Route",
                                             "WL_ShouCang", "WL_SysSet", "WL_VIP", "WL_VIPLeiXing"}));
  // 104 is the four leading columns ID, GuoJia, ShengFen and DiShi plus Xian1 to Xian100.
  QStringList list = Columns(FConn, "WL_AddrList");
  ASSERT_EQ(list.size(), 104);
  EXPECT_EQ(list.mid(0, 5), QStringList({"ID", "GuoJia", "ShengFen", "DiShi", "Xian1"}));
  EXPECT_EQ(list.last(), "Xian100");
  EXPECT_TRUE(Columns(FConn, "WL_Addr").contains("AddrID5"));
  EXPECT_TRUE(Columns(FConn, "WL_Addr").contains(QStringLiteral("编号")));
}

TEST_F(LocalSchemaTest, SettingsRowIsCreatedOnceWithNumberOne) {
  CreateLocalTables(FConn);  // a second start must not add a row
  EXPECT_EQ(Scalar("SELECT count(*) FROM WL_SysSet").toInt(), 1);
  EXPECT_EQ(Scalar(QStringLiteral("SELECT 编号 FROM WL_SysSet")).toInt(), 1);
  EXPECT_EQ(Scalar("SELECT a1 FROM WL_SysSet").toString(), "");
}

TEST_F(LocalSchemaTest, RunningNumberKeepsInsertionOrderAfterDeletes) {
  AddPlace(50, 1, 2, false, "b");
  AddPlace(10, 1, 2, false, "a");
  // The two deleted rows had used up 1 and 2. Numbering by the highest existing value would start
  // at 1 again here, while a lasting counter gives 3.
  FConn.ExecSQL("DELETE FROM WL_Addr");
  AddPlace(5, 1, 2, false, "c");
  // A counter never reuses a number, so a later row sorts after every earlier one.
  EXPECT_EQ(Scalar(QStringLiteral("SELECT 编号 FROM WL_Addr")).toInt(), 3);
}

TEST_F(LocalSchemaTest, ChatLogReadFlagDefaultsToUnread) {
  FConn.ExecSQL("INSERT INTO CHATLOGS(TopicId, UserId) VALUES(1, '7')");
  EXPECT_EQ(Scalar("SELECT isRead FROM CHATLOGS WHERE UserId = '7'").toInt(), 0);
}

using CompactTest = TAppDirFixture;

TEST_F(CompactTest, CompactsInPlaceAndKeepsTheRows) {
  const QString db = Path("VTLClient.db");
  {
    TLocalConnection c;
    c.Open(db);
    CreateLocalTables(c);
    c.ExecSQL("INSERT INTO WL_AD(AdID, adPic) VALUES('keep', zeroblob(10))");
    // Deleting this blob leaves its pages unused inside the file, so the size taken below is still
    // around 2 MB and the limit of a quarter around 500 kB. The kept row needs far less.
    c.ExecSQL("INSERT INTO WL_AD(AdID, adPic) VALUES('drop', zeroblob(2000000))");
    c.ExecSQL("DELETE FROM WL_AD WHERE AdID = 'drop'");
  }
  const qint64 before = QFileInfo(db).size();
  EXPECT_TRUE(CompactDB(db, "pw"));
  EXPECT_LT(QFileInfo(db).size(), before / 4);
  EXPECT_FALSE(QFile::exists(db + ".tmp"));
  TLocalConnection c;
  c.OpenExisting(db);
  TLocalStatement q(c, "SELECT AdID FROM WL_AD");
  ASSERT_TRUE(q.Step());
  EXPECT_EQ(q.Column(0).toString(), "keep");
}

TEST_F(CompactTest, LeftoverTmpIsDeletedFirst) {
  const QString db = Path("VTLClient.db");
  {
    TLocalConnection c;
    c.Open(db);
    CreateLocalTables(c);
  }
  QFile junk(db + ".tmp");
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
  // Plain text is no SQLite database, so compaction can only succeed if this file is removed
  // before the copy is written.
  junk.write("left over from a crash");
  junk.close();
  EXPECT_TRUE(CompactDB(db, QString()));
  EXPECT_FALSE(QFile::exists(db + ".tmp"));
  TLocalConnection c;
  c.OpenExisting(db);
  EXPECT_TRUE(c.TableExists("WL_AddrList"));
}

TEST_F(CompactTest, FailuresLeaveTheFileAlone) {
  const QString db = Path("VTLClient.db");
  EXPECT_FALSE(CompactDB(db, QString()));  // no file: nothing is created
  EXPECT_FALSE(QFile::exists(db));

  QFile f(db);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  const QByteArray garbage(5000, 'x');
  f.write(garbage);
  f.close();
  // The 5000 bytes lack the SQLite header, so compaction has to fail and leave both the content
  // and the folder as they were.
  EXPECT_FALSE(CompactDB(db, QString()));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), garbage);
  EXPECT_FALSE(QFile::exists(db + ".tmp"));
}

TEST_F(CompactTest, OpeningSomethingElseFailsClearly) {
  QFile f(Path("VTLClient.db"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(QByteArray(5000, 'x'));
  f.close();
  TLocalConnection c;
  try {
    c.Open(Path("VTLClient.db"));
    // FAIL() returns from the test, so the check after the catch block runs only when Open has
    // thrown. It shows that a failed Open leaves no connection behind.
    FAIL() << "opened a file that is not a database";
  } catch (const ELocalDbError &e) {
    EXPECT_TRUE(e.Message().contains("not a database")) << e.Message().toStdString();
  }
  EXPECT_FALSE(c.Connected());
}
