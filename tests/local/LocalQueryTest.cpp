/*
 * Tests the query set against a real database file: parameters taken from a master set, rows read
 * into typed fields, and edits written back. A statement given to SetSQL runs through Open when it
 * yields rows and through ExecSQL when it does not. Post and Delete write the current row to the
 * one table it comes from; a result without such a table can only be read. The module's queries
 * use its own connection, while FConn and Scalar reach the same file over a second one and so show
 * what was really written.
 */
#include <gtest/gtest.h>

#include <QDateTime>

#include "DmFixture.h"
#include "local/LocalQuery.h"

using namespace vtl;
using vtl::test::TDmFixture;
using vtl::test::Values;

namespace {

class LocalQueryTest : public TDmFixture {};

QStringList L(std::initializer_list<const char *> Iitems) {
  QStringList out;
  for (const char *s : Iitems) out << QString::fromUtf8(s);
  return out;
}

TEST_F(LocalQueryTest, PlaceListsWithoutMaster) {
  // Rows come by level, then parent, then insertion: 海淀 (101) stands before 朝阳 (100), and 上海 under
  // 20 before 东京 under 21, though 东京 was inserted first. The level 1 roots 全国 and 全球 are left out.
  struct {
    TLocalQuery *query;
    QStringList names;
  } cases[] = {
      {&FDm->Q_Vdeparture1, L({"北京", "河北"})},
      {&FDm->Q_Vdestination1, L({"中国", "日本"})},
      {&FDm->Q_Vdeparture, L({"北京", "河北", "海淀", "朝阳", "石家庄", "保定", "正定", "栾城"})},
      {&FDm->Q_LoopDeparture, L({"北京", "河北", "海淀", "朝阳", "石家庄", "保定", "正定", "栾城"})},
      {&FDm->Q_Vdestination, L({"中国", "日本", "上海", "广东", "东京", "大阪", "浦东", "广州", "番禺"})},
      {&FDm->Q_LoopDestination, L({"中国", "日本", "上海", "广东", "东京", "大阪", "浦东", "广州", "番禺"})},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.query->Name.toStdString());
    c.query->Open();
    EXPECT_EQ(Values(*c.query, "AddrName"), c.names);
  }
}

TEST_F(LocalQueryTest, DepartureDetailsFollowTheirMasters) {
  FDm->Q_Vdeparture1.Open();
  FDm->Q_Vdeparture2.Open();
  FDm->Q_Vdeparture3.Open();
  // 北京 has districts but no fourth level, so the third set opens empty.
  EXPECT_EQ(Values(FDm->Q_Vdeparture2, "AddrName"), L({"海淀", "朝阳"}));
  EXPECT_TRUE(FDm->Q_Vdeparture3.IsEmpty());

  FDm->Q_Vdeparture1.Next();  // 河北: the chain re-opens down to the counties
  EXPECT_EQ(Values(FDm->Q_Vdeparture2, "AddrName"), L({"石家庄", "保定"}));
  EXPECT_EQ(Values(FDm->Q_Vdeparture3, "AddrName"), L({"正定", "栾城"}));
  // 保定 (111) has no children; the parameter value shows that the set really ran again for it.
  FDm->Q_Vdeparture2.Next();
  EXPECT_TRUE(FDm->Q_Vdeparture3.IsEmpty());
  EXPECT_EQ(FDm->Q_Vdeparture3.ParamValue("AddrID").toInt(), 111);
}

// The edit of 整箱 is still pending when the master goes on to 陆运. Posting must come before the
// detail re-opens, or the new text would be lost with the old rows; the check through FConn shows
// that it reached the file.
TEST_F(LocalQueryTest, PendingDetailEditIsPostedWhenTheMasterMoves) {
  FDm->Q_VForuminfo1.Open();
  FDm->Q_VForuminfo2.Open();
  FDm->Q_VForuminfo2.Edit();
  FDm->Q_VForuminfo2.FieldByName("Foruminfo")->SetAsString(QStringLiteral("整柜"));
  FDm->Q_VForuminfo1.Next();
  EXPECT_EQ(FDm->Q_VForuminfo2.State(), dsBrowse);
  EXPECT_EQ(Values(FDm->Q_VForuminfo2, "Foruminfo"), L({"零担"}));
  EXPECT_EQ(Scalar("SELECT Foruminfo FROM WL_Foruminfo WHERE ForuminfoID = 2").toString(), QStringLiteral("整柜"));
}

TEST_F(LocalQueryTest, DestinationDetailsFollowTheirMasters) {
  // Opened from the top down, so each detail finds its master already on a row.
  for (TLocalQuery *q : {&FDm->Q_Vdestination1, &FDm->Q_Vdestination2, &FDm->Q_Vdestination3, &FDm->Q_Vdestination4})
    q->Open();
  EXPECT_EQ(Values(FDm->Q_Vdestination2, "AddrName"), L({"上海", "广东"}));
  EXPECT_EQ(Values(FDm->Q_Vdestination3, "AddrName"), L({"浦东"}));
  EXPECT_TRUE(FDm->Q_Vdestination4.IsEmpty());
  // Locate moves the cursor as Next does, so the sets below follow: 广东 (31) gives 广州 (131), which
  // gives 番禺.
  ASSERT_TRUE(FDm->Q_Vdestination2.Locate("AddrName", QStringLiteral("广东")));
  EXPECT_EQ(Values(FDm->Q_Vdestination3, "AddrName"), L({"广州"}));
  EXPECT_EQ(Values(FDm->Q_Vdestination4, "AddrName"), L({"番禺"}));
  FDm->Q_Vdestination1.Last();  // 日本
  EXPECT_EQ(Values(FDm->Q_Vdestination2, "AddrName"), L({"东京", "大阪"}));
}

TEST_F(LocalQueryTest, BoardTreeFollowsItsMasters) {
  FDm->Q_Foruminfo.Open();
  EXPECT_EQ(FDm->Q_Foruminfo.RecordCount(), 6);
  for (TLocalQuery *q : {&FDm->Q_VForuminfo1, &FDm->Q_VForuminfo2, &FDm->Q_VForuminfo3}) q->Open();
  EXPECT_EQ(Values(FDm->Q_VForuminfo1, "Foruminfo"), L({"海运", "陆运"}));
  EXPECT_EQ(Values(FDm->Q_VForuminfo2, "Foruminfo"), L({"整箱", "拼箱"}));
  EXPECT_EQ(Values(FDm->Q_VForuminfo3, "Foruminfo"), L({"美线"}));
  FDm->Q_VForuminfo1.Next();
  EXPECT_EQ(Values(FDm->Q_VForuminfo2, "Foruminfo"), L({"零担"}));
  EXPECT_TRUE(FDm->Q_VForuminfo3.IsEmpty());
}

TEST_F(LocalQueryTest, CatalogueAndPickerQueriesRunAsWritten) {
  FConn.ExecSQL(
      QStringLiteral("INSERT INTO WL_VIP VALUES(1, '普通会员', '26');"
                     "INSERT INTO WL_VIPLeiXing VALUES('1', '企业');"
                     "INSERT INTO WL_AD(AdID, AdNote) VALUES('3', '广告');"
                     "INSERT INTO WL_FontColor(UserId, SysFont) VALUES(5, '微软雅黑');"
                     "INSERT INTO WL_ShouCang(UserId, WL_InfoId, WL_InfoIdZhuTi) VALUES(5, 70, 'a'), (5, 71, 'b');"));
  // The places were inserted without their derived address rows; this builds them before the
  // pickers below read DiShi.
  RefreshAddrTables(FDm->conn);
  FDm->OpenCatalogQueries();
  for (TLocalQuery *q : FDm->CatalogQueries()) EXPECT_TRUE(q->Active()) << q->Name.toStdString();
  FDm->Q_ShouCang.Open();
  EXPECT_EQ(Values(FDm->Q_ShouCang, "WL_InfoId"), L({"71", "70"}));  // order by ID desc
  EXPECT_EQ(Values(FDm->Q_VVip, "VIP"), L({"普通会员"}));
  EXPECT_EQ(Values(FDm->Q_VVIPLeiXing, "VIPLeiXing"), L({"企业"}));
  EXPECT_EQ(Values(FDm->Q_GuangGao, "AdNote"), L({"广告"}));
  FDm->Q_FontColor.Open();
  EXPECT_EQ(Values(FDm->Q_FontColor, "SysFont"), L({"微软雅黑"}));
  FDm->Q_AddrChuFa.Open();
  FDm->Q_AddrMuDi.Open();
  // 北京 and 上海 count as their own city, so their districts do not appear, and 日本 stands in one row
  // for 东京 and 大阪.
  EXPECT_EQ(Values(FDm->Q_AddrChuFa, "DiShi"), L({"北京", "石家庄", "保定"}));
  EXPECT_EQ(Values(FDm->Q_AddrMuDi, "DiShi"), L({"上海", "广州", "日本"}));
}

TEST_F(LocalQueryTest, OtherStatementsOfTheClientRun) {
  FConn.ExecSQL(
      QStringLiteral("INSERT INTO CHATLOGS(TopicId, UserId, SenderId) VALUES(4, '7', '9'), (11, '7', '9');"
                     "INSERT INTO InfoReaded VALUES(5, 3), (5, 8), (5, 12), (6, 8);"
                     "INSERT INTO WL_LastChat VALUES(5, '9', 'x', '2024-01-02 10:00:00', 1),"
                     " (5, '8', 'y', '2024-03-02 09:00:00', 0);"));
  RefreshAddrTables(FDm->conn);
  // TOP 1 is no SQLite syntax, so the query has to translate it. TopicId sorts as a number: 11
  // comes first, where text order would put 4 first. In the InfoReaded case 12 is above the range
  // and the row (6, 8) belongs to another user.
  struct {
    QString sql;
    QString field;
    QStringList values;
  } cases[] = {
      {"SELECT TOP 1 TOPICID FROM CHATLOGS ORDER BY TOPICID DESC", "TOPICID", L({"11"})},
      {"Select * from ChatLogs Where UserId = '7' and isRead = 0", "TopicId", L({"4", "11"})},
      {"SELECT * FROM CHATLOGS WHERE USERID='7' AND TOPICID=11", "SenderId", L({"9"})},
      {"Select * from InfoReaded Where UserId = 5 and infoid >= 3 and infoId <= 8", "InfoId", L({"3", "8"})},
      {"Select * from WL_LastChat Where UserId = 5 order by Chattime Desc", "FriendsUserId", L({"8", "9"})},
      {"SELECT * FROM WL_SysSet WHERE 编号 =1", "a1", L({""})},
      {"Select ShengFen from WL_AddrList Where GuoJia <> '' Group by GuoJia,ShengFen order by "
       "GuoJia",
       "ShengFen", L({"上海", "广东", "日本"})},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.sql.toStdString());
    FDm->Q_Temp.SetSQL(c.sql);  // closes the previous statement's rows
    EXPECT_FALSE(FDm->Q_Temp.Active());
    FDm->Q_Temp.Open();
    EXPECT_EQ(Values(FDm->Q_Temp, c.field), c.values);
  }
}

TEST_F(LocalQueryTest, FieldKindsFollowTheColumns) {
  FDm->Q_Vdeparture1.Open();
  // SQLite has no boolean storage type, so the kind must come from the column's declaration;
  // departure places carry false.
  EXPECT_EQ(FDm->Q_Vdeparture1.FieldByName("AddrType")->DataType(), ftBoolean);
  EXPECT_FALSE(FDm->Q_Vdeparture1.FieldByName("AddrType")->AsBoolean());
  EXPECT_EQ(FDm->Q_Vdeparture1.FieldByName("AddrID")->DataType(), ftInteger);
  TField *seq = FDm->Q_Vdeparture1.FieldByName(QStringLiteral("编号"));
  EXPECT_EQ(seq->DataType(), ftAutoInc);
  EXPECT_TRUE(seq->ReadOnly());
  EXPECT_EQ(FDm->Q_Vdeparture1.FieldByName("AddrName")->DataType(), ftWideString);
  EXPECT_EQ(FDm->Q_Vdeparture1.FieldCount(), 12);  // the hidden rowid is not a field
}

// ---- write-back -------------------------------------------------------------

TEST_F(LocalQueryTest, AppendGetsTheRunningNumberAndTableDefaults) {
  TLocalQuery &q = FDm->Q_Temp;
  q.SetSQL("SELECT * FROM CHATLOGS WHERE TOPICID=1");
  q.Open();
  q.Append();
  q.FieldByName("TopicId")->SetAsInteger(1);
  q.FieldByName("UserId")->SetAsString("7");
  q.FieldByName("SenderName")->SetAsString("O'Brien \"x\"");
  q.FieldByName("TopicBody")->SetAsBytes(QByteArray("{\\rtf1 \x00\xff}", 12));
  q.Post();
  EXPECT_EQ(q.FieldByName("isRead")->AsInteger(), 0);  // the table's default, read back
  // Reads the row again from the file, so the checks below do not just see the values held in the
  // set.
  q.Requery();
  ASSERT_EQ(q.RecordCount(), 1);
  EXPECT_EQ(q.FieldByName("SenderName")->AsString(), "O'Brien \"x\"");
  EXPECT_EQ(q.FieldByName("TopicBody")->AsBytes(), QByteArray("{\\rtf1 \x00\xff}", 12));

  FDm->Q_ShouCang.Open();
  FDm->Q_ShouCang.Append();
  FDm->Q_ShouCang.FieldByName("UserId")->SetAsInteger(5);
  FDm->Q_ShouCang.Post();
  // The first row of an empty table gets number 1, and Post brings it back into the field.
  EXPECT_EQ(FDm->Q_ShouCang.FieldByName("ID")->AsInteger(), 1);
}

TEST_F(LocalQueryTest, CopiedPlacesLandInTheirTree) {
  TLocalQuery &q = FDm->Q_Temp;
  // This clears the 19 seeded places but not the counter behind 编号, so the three rows appended
  // below get 20 to 22.
  q.SetSQL("Delete from WL_Addr");
  q.ExecSQL();
  q.SetSQL("Select * from WL_Addr");
  q.Open();
  // AddrType picks the tree: 日本 goes to the destinations, 北京 to the departures. 北京 is listed
  // although its parent 1 was not copied.
  const struct {
    int id, parent, level;
    bool destination;
    const char *name;
  } rows[] = {{19, -1, 1, true, "全球"}, {21, 19, 2, true, "日本"}, {2, 1, 2, false, "北京"}};
  for (const auto &r : rows) {
    q.Append();
    q.FieldByName("AddrID")->SetAsInteger(r.id);
    q.FieldByName("ParentID")->SetAsInteger(r.parent);
    q.FieldByName("AddrLevel")->SetAsInteger(r.level);
    q.FieldByName("AddrType")->SetAsBoolean(r.destination);
    q.FieldByName("AddrName")->SetAsString(QString::fromUtf8(r.name));
    q.Post();
  }
  FDm->Q_Vdestination1.Open();
  FDm->Q_Vdeparture1.Open();
  EXPECT_EQ(Values(FDm->Q_Vdestination1, "AddrName"), L({"日本"}));
  EXPECT_EQ(Values(FDm->Q_Vdeparture1, "AddrName"), L({"北京"}));
  EXPECT_EQ(Values(q, QStringLiteral("编号")), L({"20", "21", "22"}));  // numbering goes on
}

TEST_F(LocalQueryTest, EditWritesOnlyThatRow) {
  // Only the row of user 6 is edited; an update without a row condition would also change the row
  // of user 5, whose IsUseSys must stay null and print as a dash.
  FConn.ExecSQL("INSERT INTO WL_FontColor(UserId, SysFont) VALUES(5, 'a'), (6, 'b')");
  FDm->Q_FontColor.Open();
  ASSERT_TRUE(FDm->Q_FontColor.Locate("UserId", 6));
  FDm->Q_FontColor.Edit();
  FDm->Q_FontColor.FieldByName("SysFont")->SetAsString(QStringLiteral("微软雅黑"));
  FDm->Q_FontColor.FieldByName("IsUseSys")->SetAsString(QStringLiteral("否"));
  FDm->Q_FontColor.Post();
  EXPECT_EQ(Scalar("SELECT group_concat(SysFont || '/' || ifnull(IsUseSys, '-'), ',')"
                   " FROM WL_FontColor ORDER BY UserId"),
            QStringLiteral("a/-,微软雅黑/否"));
}

// No column tells the two rows apart, so the delete has to go by the hidden rowid; matching on
// values would take both and leave a count of 0.
TEST_F(LocalQueryTest, DeleteRemovesOneOfTwoEqualRows) {
  FConn.ExecSQL("INSERT INTO InfoReaded VALUES(5, 8), (5, 8)");
  TLocalQuery &q = FDm->Q_InfoReaded;
  q.SetSQL("Select * from InfoReaded Where UserId = 5");
  q.Open();
  ASSERT_EQ(q.RecordCount(), 2);
  q.Delete();
  EXPECT_EQ(q.RecordCount(), 1);
  EXPECT_EQ(Scalar("SELECT count(*) FROM InfoReaded").toInt(), 1);
}

TEST_F(LocalQueryTest, DateTimeColumnsRoundTrip) {
  TLocalQuery &q = FDm->Q_LastChat;
  q.SetSQL("Select * from WL_LastChat Where UserId = 5 order by Chattime Desc");
  q.Open();
  q.Append();
  q.FieldByName("UserId")->SetAsInteger(5);
  // Whole seconds only: the stored text has no fraction, so milliseconds would not come back and
  // the comparison would fail.
  const QDateTime when(QDate(2024, 5, 6), QTime(7, 8, 9));
  q.FieldByName("Chattime")->SetAsDateTime(when);
  q.Post();
  EXPECT_EQ(Scalar("SELECT Chattime FROM WL_LastChat").toString(), "2024-05-06 07:08:09");
  q.Requery();
  EXPECT_EQ(q.FieldByName("Chattime")->AsDateTime(), when);
}

TEST_F(LocalQueryTest, FailedWriteBackLeavesTheSetAsItWas) {
  FConn.ExecSQL("INSERT INTO WL_FontColor(UserId, SysFont) VALUES(5, 'a')");
  FDm->Q_FontColor.Open();
  // The open set still holds the row, but its update and delete now match nothing in the table.
  // Both must throw, and the set keeps the row with its old value.
  FConn.ExecSQL("DELETE FROM WL_FontColor");  // gone behind the query's back
  FDm->Q_FontColor.Edit();
  FDm->Q_FontColor.FieldByName("SysFont")->SetAsString("b");
  EXPECT_THROW(FDm->Q_FontColor.Post(), EDatabaseError);
  FDm->Q_FontColor.Cancel();
  EXPECT_EQ(FDm->Q_FontColor.FieldByName("SysFont")->AsString(), "a");
  EXPECT_THROW(FDm->Q_FontColor.Delete(), EDatabaseError);
  EXPECT_EQ(FDm->Q_FontColor.RecordCount(), 1);
}

TEST_F(LocalQueryTest, ResultsOfGroupsAndExpressionsAreReadOnly) {
  // A count, a group, a DISTINCT and a join give rows that do not stand for one row of one table,
  // so UpdateTable stays empty. Edit is still allowed; the refusal comes at Post, and Cancel then
  // drops the edit.
  struct {
    const char *sql;
  } cases[] = {{"SELECT count(*) AS n FROM WL_Addr"},
               {"Select ShengFen from WL_AddrList Group by ShengFen"},
               {"SELECT DISTINCT AddrType FROM WL_Addr"},
               {"SELECT a.AddrName FROM WL_Addr a JOIN WL_Addr b ON a.ParentID = b.AddrID"}};
  RefreshAddrTables(FDm->conn);
  for (auto &c : cases) {
    SCOPED_TRACE(c.sql);
    TLocalQuery &q = FDm->Q_Temp2;
    q.Close();
    q.SetSQL(c.sql);
    q.Open();
    EXPECT_TRUE(q.UpdateTable().isEmpty());
    q.Edit();
    TField *f = q.Fields(0);
    IsIntegerKind(f->DataType()) ? f->SetAsInteger(1)
    : f->DataType() == ftBoolean ? f->SetAsBoolean(true)
                                 : f->SetAsString("x");
    EXPECT_THROW(q.Post(), EDatabaseError);
    q.Cancel();
  }
  FDm->Q_Temp2.Close();
  FDm->Q_Temp2.SetSQL("SELECT count(*) AS n FROM WL_Addr");
  FDm->Q_Temp2.Open();
  EXPECT_EQ(FDm->Q_Temp2.FieldByName("n")->AsInteger(), 19);
}

TEST_F(LocalQueryTest, ExecSqlParametersAndErrors) {
  TLocalQuery &q = FDm->Q_Temp3;
  q.SetSQL("Delete from WL_Addr Where ParentID = :AddrID");
  q.SetParamValue("AddrID", 2);
  // Place 2 has two children, 101 and 100, so two rows go.
  EXPECT_EQ(q.ExecSQL(), 2);
  EXPECT_EQ(q.RowsAffected(), 2);

  q.SetSQL("Select * from NoSuchTable");
  try {
    q.Open();
    FAIL() << "opened a missing table";
  } catch (const EDatabaseError &e) {
    EXPECT_TRUE(QString::fromStdString(e.what()).contains("NoSuchTable"));
  }
  // A failed Open leaves the set closed, ready to take another statement.
  EXPECT_FALSE(q.Active());
  q.SetSQL("DROP TABLE WL_VIP");
  EXPECT_THROW(q.Open(), EDatabaseError);  // no result set: refused before it runs
  EXPECT_TRUE(FConn.TableExists("WL_VIP"));
}

TEST_F(LocalQueryTest, ClosedConnectionIsAClearError) {
  // A query without a connection has to throw, for reading and for executing, instead of reaching
  // through the null pointer.
  TLocalQuery q(nullptr, "Q_X");
  q.SetSQL("Select 1");
  EXPECT_THROW(q.Open(), EDatabaseError);
  EXPECT_THROW(q.ExecSQL(), EDatabaseError);
}

}  // namespace
