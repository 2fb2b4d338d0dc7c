// Every statement text the client sends, filled with sample values, run
// through the protocol against a seeded server on each storage: each must
// succeed, and a result set must carry the columns its caller reads.  The
// reads load the same data set (names, kinds, sizes, values) from a fresh
// server on either storage.
#include <gtest/gtest.h>

#include <algorithm>

#include "TestClient.h"
#include "platform/core/AppSettings.h"
#include "platform/core/Utils.h"
#include "platform/data/Field.h"

using namespace vtl;
using namespace vtl::server::test;

namespace {

// The member window's column list, as the client writes it.
const char kUserFields[] =
    "[UserName],[Password],[corpNote],[corporatename],[contactperson],[contact],[mobile],[FAX],[Email],"
    "[address],[business],[Route1],[Route2],[Route3],[Foruminfo1],[Foruminfo2],[sex],[VipID],[InfoNum],"
    "[bargainNum],[onlineTimes] ,[IsOnline],[SvrIP],[LastLoginTime],[LastLogoutTime],[LastReadInfo],"
    "[VIPEndTime],[RegDate],[LeiJiJE] ,[Fee],[LoginIP],[LastOnlineTimes],[VipType] ,[AddrId] ,[IsAdmin]";

const char kUserColumns[] =
    "UserName Password corpNote corporatename contactperson contact mobile FAX Email address business Route1 "
    "Route2 Route3 Foruminfo1 Foruminfo2 sex VipID InfoNum bargainNum onlineTimes IsOnline SvrIP LastLoginTime "
    "LastLogoutTime LastReadInfo VIPEndTime RegDate LeiJiJE Fee LoginIP LastOnlineTimes VipType AddrId IsAdmin";

// Names are separated by single spaces because EveryStatementRuns splits the text there. The
// literals are joined by the compiler, so each piece but the last has to end with a space, or two
// names would merge into one that no result set carries.
const char kListingColumns[] =
    "InfoId ForuminfoName DepartureName DestinationName Info publishTime invalidTime bargain ReceiverUserName "
    "shouji corporatename contactperson FAX Route1 address VipID mobile UserName UserId publisherUserId "
    "Foruminfo1 Foruminfo2 Foruminfo3";

// Cmd decides how an entry is sent and checked: 2 and 1011 open a result set, 110 sends a batch, 7
// asks for a key value, and the others run as a statement. Entries that give three values get
// SameData true from its default, so a read whose values differ between two servers has to say
// false.
struct TCorpusEntry {
  int Cmd;               // 1, 2, 1010, 1011, 110 (statements separated by '\n'), 7
  const char *Sql;       // "%U" stands for the member column list
  // Left empty for entries that return no rows. Letter case does not matter: the reads of all
  // advert columns list AdID in one entry and AdId in another.
  const char *Columns;   // what the caller reads from a result set
  bool SameData = true;  // a read whose values (not only columns) are the same on every fresh server
};

// EveryStatementRuns takes the entries in this order on one server, and some need an earlier one.
// The insert of member type 5 comes before its count and its delete, the place 雄安新区 is added
// before the update of the highest AddrID, and newco is inserted before the last entry reads it.
// The reads also run alone on fresh servers in ReadsLoadTheSameFromBothStorages, so a read must
// succeed without those writes too; there newco does not exist yet.
const TCorpusEntry kCorpus[] = {
    // Log-in, registration, own profile, start-up sync.
    {2, "exec GetUserInfo @UserName = 'hbsd'", "UserID Password VipId VIP privilege IsAdmin Foruminfo1 Pic"},
    {2, "Select top 1  [ID],%U From WL_UserInfo", "ID"},
    {2, "select top 1  [ID],%U from WL_Userinfo", "ID"},
    {2, "select [UserId],%U from WL_Userinfo Where UserId = 2", "UserId"},
    {2, "select  [UserId],%U  from WL_Userinfo Where UserId = 3", "UserId"},
    // (The catalogue stamp starts with a random tag.)
    {2, "exec GetIntiInfo", "RegNum onlinenum infoNum infooldNum todaynum ReadInfo updateExe updateSysSet port", false},
    {2, "select * from WL_Addr order by shunxu", "AddrID ParentID AddrLevel AddrType AddrName"},
    {2, "select * from WL_Foruminfo order by shunxu", "ForuminfoID ParentID ForuminfoLevel Foruminfo"},
    {2, "select * from WL_VIP", "VipID VIP privilege"},
    {2, "select * from WL_VIPLeiXing", "ID VIPLeiXing"},
    {2, "select * from WL_AD", "AdID AdURL AdNote Foruminfo1 Foruminfo2 BeginTime EndTime adPic"},
    // Listing reads.
    {2,
     "exec GetPage @tblName = 'VInfo',@fldName ='infoId',@doCount = 0,@pageSize=100,@pageindex=1,@OrderType=1,"
     "@strWhere ='Foruminfo1 = 26 and ReceiverUserId = 0',@UserId=2",
     kListingColumns},
    {2,
     "exec GetPage @tblName = 'VInfo',@fldName ='InfoId',@doCount = 1,@pageSize=100,@pageindex=1,@OrderType=1,"
     "@strWhere =' Foruminfo1 = 26 and ReceiverUserId = 0 ',@UserId=2",
     "Total"},
    {2,
     "exec GetPage @tblName = 'VInfo',@fldName ='InfoId',@doCount = 1,@pageSize=100,@pageindex=1,@OrderType=1,"
     "@strWhere =' and departure1 = 26 and departure2 = 27 and ReceiverUserId = 0 ',@UserId=2",
     "Total"},
    {2,
     "exec GetPage @tblName = 'VInfo',@fldName ='infoId',@doCount = 0,@pageSize=100,@pageindex=2,@OrderType=1,"
     "@strWhere =' Foruminfo1 = 1 and Foruminfo2 = 2 and Foruminfo3 = 8 and destination2 = 30 and ReceiverUserId = 0 "
     "and Info like ''%钢材%''',@UserId=2",
     kListingColumns},
    {2,
     "exec GetPage @tblName = 'VInfoFind',@fldName ='InfoId',@doCount = 0,@pageSize=100,@pageindex=1,@OrderType=1,"
     "@strWhere ='  publishTime >= ''1900-01-01 00:00:00''  and publisherUserId = 2'",
     kListingColumns},
    {2,
     "exec GetPage @tblName = 'VInfoFind',@fldName ='infoId',@doCount = 1,@pageSize=100,@pageindex=1,@OrderType=1,"
     "@strWhere ='  publishTime >= ''1900-01-01 00:00:00''  and ReceiverUserId = 3'",
     "Total"},
    {2,
     "exec GetPage @tblName = 'VInfoOld',@fldName ='InfoId',@doCount = 0,@pageSize=100,@pageindex=1,@OrderType=1,"
     "@strWhere ='  (publishTime between  ''2020-01-01 00:00:00'' and ''2099-12-31 23:59:59'') and Foruminfo1 = 26 "
     "and ReceiverUserId = 0'",
     kListingColumns},
    {2,
     "exec GetPage @tblName = 'VInfo',@fldName ='InfoId',@doCount = 0,@pageSize=100,@pageindex=1,@OrderType=1,"
     "@strWhere ='  publishTime >= ''1900-01-01 00:00:00'' and Foruminfo1 = 26 and Info like ''%''''%'' "
     " and ReceiverUserId = 0'",
     kListingColumns},
    {2, "exec GetNewInfo @UserId = 2,@WhereStr ='Foruminfo1 = 26 and ReceiverUserId = 0'", kListingColumns},
    {2, "select * from VInfoFind Where InfoID = 5", kListingColumns},
    // Publishing, places and boards.
    {1,
     "insert into WL_info (ID,GoodsName,departure1,departure2,departure3,destination1,destination2,destination3,"
     "destination4,Foruminfo1,Foruminfo2,Foruminfo3,DepartureName,DestinationName,ForuminfoName,Info,"
     "publisherUserId,ReceiverUserId,ReceiverUserName,UpDataId,publishTime,invalidTime,AutoPublishNum,"
     "AutoSendTime,CreatTime) values (0,'',26,27,0,0,30,31,0,26,27,33,'河北-石家庄','广东-广州','整车高栏车',"
     "'石家庄→广州，钢材20吨，100%真实',2,0,'全部','','2026-12-15 08:05','2026-12-16 08:05',-1,1,"
     "'2026-12-15 08:05:11')",
     ""},
    {2, "select * from WL_Addr Where AddrType = 0 Order by shunxu ",
     "AddrID ParentID AddrLevel AddrType AddrName shunxu"},
    {2, "select * from WL_Addr Where AddrLevel <=4 and AddrType =1", "AddrID AddrLevel"},
    {2, "select Count(AddrName) as MyCount from WL_Addr where AddrName = '石家庄' and AddrLevel = 3", "MyCount"},
    {1, "insert into WL_Addr (ParentID,AddrType,AddrLevel,AddrName,shunxu) values (26,0,3,'雄安新区',99)", ""},
    {1, "update WL_Addr set AddrName = '雄安', shunxu = 12 where AddrID = (select max(AddrID) from WL_Addr)", ""},
    {2, "select * from WL_Foruminfo Where ForuminfoLevel <=2", "ForuminfoID ForuminfoLevel"},
    {2, "select * from WL_Foruminfo Where ForuminfoLevel = 1", "ForuminfoID Foruminfo"},
    {1, "insert into WL_Foruminfo (ParentID,Foruminfo,ForuminfoLevel,shunxu) values (26,'搬家',2,99)", ""},
    {1, "update WL_Foruminfo set Foruminfo = '搬家运输',shunxu = 40 where ForuminfoId = 27", ""},
    // Detail actions, requests and deals.
    {1, "exec DelInfo @InfoId = 10", ""},
    {1, "insert into WL_bargain (InfoID,SendUserId,receiveUserId,SendNote) values (5,3,2,'从【A】-->【B】,请求成交!')",
     ""},
    {110,
     "Update WL_bargain set ReceiveNote = '同意成交！',state = 2 Where bargainID = 1\n"
     "exec UpdateInfoBargain @UserId = 2,@InfoId = 5,@bargain = 1",
     ""},
    {110,
     "Update WL_bargain set ReceiveNote = '不同意成交' ,state = 1 Where bargainID = 2\n"
     "exec UpdateInfoBargain @UserId = 2,@InfoId = 6,@bargain = 0",
     ""},
    {2,
     "exec GetPage @tblName = 'VSendBargain',@fldName ='bargainID',@doCount = 0,@pageSize=100,@pageindex=1,"
     "@OrderType=1,@strWhere =' SendUserId = 2 Or receiveUserId = 2'",
     "InfoId UserName contactperson SendTime SendNote ReceiveNote replyTime bargain State bargainID SendUserId "
     "corporatename contact FAX mobile Route1 VipType"},
    {2,
     "exec GetPage @tblName = 'VSendBargain',@fldName ='bargainID',@doCount = 1,@pageSize=100,@pageindex=1,"
     "@OrderType=1,@strWhere =' SendUserId = 2 Or receiveUserId = 2'",
     "Total"},
    {1, "delete from WL_bargain Where bargainID = 3", ""},
    // Friends.
    {2, "select * from VFriends Where UserId =2",
     "FriendsID ParentID FriendsName FriendsUserId FriendsCorpName UserId ID Pic"},
    {110,
     "DISABLE TRIGGER GetFriendsId ON WL_Friends\nset identity_insert WL_Friends on\n"
     "insert into WL_Friends (ID,FriendsID,ParentID,FriendsName,UserId) values (26,26,-1,'陆运',9)\n"
     "insert into WL_Friends (ID,FriendsID,ParentID,FriendsName,UserId) values (27,27,26,'整车',9)\n"
     "enable TRIGGER GetFriendsId ON WL_Friends\nset identity_insert WL_Friends off",
     ""},
    {1, "set identity_insert WL_Friends off", ""},
    {1, "insert into WL_Friends (ParentID,FriendsName,UserId) values (-1,'默认分组',9)", ""},
    {1,
     "insert into WL_Friends (ParentID,FriendsName,FriendsCorpName,FriendsUserId,UserId) "
     "values (27,'sdjy','山东聚源货运代理有限公司',3,9)",
     ""},
    {1, "Delete WL_Friends Where  FriendsID = 100000", ""},
    {2,
     "exec GetPage @tblName = 'WL_UserInfo',@fldName ='UserId',@doCount = 1,@pageSize=100,@pageindex=1,"
     "@OrderType=1,@strWhere =' IsOnline = 1'",
     "Total"},
    {2,
     "exec GetPage @tblName = 'WL_UserInfo',@fldName ='UserID',@doCount = 0,@pageSize=100,@pageindex=1,"
     "@OrderType=1,@strWhere ='  IsOnline = 0'",
     "UserId userName corporatename"},
    {2,
     "exec GetPage @tblName = 'WL_UserInfo',@fldName ='UserID',@doCount = 0,@pageSize=100,@pageindex=1,"
     "@OrderType=1,@strWhere =''",
     "UserId userName corporatename"},
    {2, "select * from WL_Userinfo Where  UserName like '%hb%' or corporatename like '%物流%'",
     "UserId UserName corporatename"},
    {2, "select * from WL_Userinfo Where UserId = 3", "UserId UserName corporatename"},
    {2, "Select UserId,UserName,Pic from WL_UserPic Where UserId = 2", "UserId UserName Pic"},
    {1, "insert into WL_UserPic (UserID,UserName) values (2,'hbsd')", ""},
    // Member management.
    {1, "exec UpdateUserInfo", ""},
    {1010, "exec UpdateUserInfo", ""},
    {2,
     "exec GetPage @tblName = 'WL_UserInfo',@fldName ='UserID',@doCount = 0,@pageSize=100,@pageindex=1,"
     "@OrderType=1,@strWhere ='sex =1'",
     "UserID UserName corporatename sex VipID VIPEndTime RegDate LeiJiJE Fee VipType AddrId Foruminfo1 Foruminfo2 "
     "contactperson mobile FAX LastLoginTime LastOnlineTimes onlineTimes InfoNum bargainNum"},
    {2,
     "exec GetPage @tblName = 'WL_UserInfo',@fldName ='UserID',@doCount = 1,@pageSize=100,@pageindex=1,"
     "@OrderType=1,@strWhere ='( UserName like ''%hb%'' or corporatename like ''%顺达%'') and (sex =1)'",
     "Total"},
    {2,
     "exec GetPage @tblName = 'WL_UserInfo',@fldName ='UserID',@doCount = 0,@pageSize=100,@pageindex=1,"
     "@OrderType=1,@strWhere ='(  (LastLoginTime between  ''2020-01-01 00:00:00'' and ''2099-12-31 23:59:59'')  "
     "and (onlineTimes between  0  and  10000)) and (sex =1)'",
     "UserID LastLoginTime onlineTimes"},
    {2,
     "exec GetPage @tblName = 'WL_UserInfo',@fldName ='UserID',@doCount = 0,@pageSize=100,@pageindex=1,"
     "@OrderType=1,@strWhere ='( isOnline = 1) and (sex =1)'",
     "UserID"},
    {1, "Delete WL_UserInfo Where  UserId =12", ""},
    // Member types and password.
    {1, "Update wl_vip Set VIP='试用会员',privilege='陆运' where VIPID=4", ""},
    {7, "VIPID|wl_vip", ""},
    {1, "insert into wl_vip(VIPID,VIP,privilege) values (5,'钻石','海运;陆运;空运')", ""},
    {2, "select Count(VIP) as MyCount from WL_VIP where VIP = '金牌'", "MyCount"},
    {2, "select Count(VIPID) as MyCount from WL_UserInfo where VIPID = 5", "MyCount"},
    {1, "Delete From WL_VIP where VIPID = '5'", ""},
    {1, "update WL_UserInfo set Password = '0A1B2C' Where UserId = 11", ""},
    // Adverts.
    {2, "Select * from WL_Ad order by adid desc", "AdId AdURL AdNote Foruminfo1 Foruminfo2 BeginTime EndTime adPic"},
    {1,
     " update WL_AD Set adURL = 'http://example.com/a',AdNote = '新广告',Foruminfo1 = 26 ,Foruminfo2=27,"
     "BeginTime = '2026-12-15 10:00:00',EndTime =  '2027-12-15 10:00:00' Where Adid = 1",
     ""},
    {1,
     "INSERT INTO  WL_Ad(AdURL,AdNote,Foruminfo1,Foruminfo2,BeginTime,EndTime) VALUES ('http://example.com/b',"
     "'冬季促销',0,0,'2026-12-15 10:00:00','2027-01-15 10:00:00')",
     ""},
    {2, "Select Top 1 adId From WL_AD Order by AdId Desc", "adId"},
    {1, "Delete from WL_AD Where AdId =3", ""},
    // Member record: registration write-back and edits.
    {1, "set IDENTITY_INSERT WL_UserInfo OFF", ""},
    {7, "ID|wl_userinfo", ""},
    {1,
     "insert into wl_userinfo(ID,UserName,Password,corporatename,contactperson,contact,mobile,Foruminfo1,"
     "Foruminfo2,sex,LastLoginTime,LastLogoutTime,VIPEndTime,RegDate,LeiJiJE,onlineTimes,AddrId) values (40,"
     "'newco','0A1B2C','新公司','王五','010-1234567','13800000000',26,27,1,'2026-12-15 10:30','2026-12-15 10:30',"
     "'2026-12-15 10:30','2026-12-15 10:30',0,0,30)",
     ""},
    {1, "set IDENTITY_INSERT WL_UserInfo ON", ""},
    {2, "select Count(UserName) as MyCount from WL_UserInfo where UserName = 'hbsd' and UserId <> 2", "MyCount"},
    {1,
     "Update wl_userinfo Set UserName='hbsd',Password='0A1B2C',corpNote='简介',corporatename='河北顺达物流有限公司',"
     "Foruminfo1=26,Foruminfo2=27,sex=1,VipID=3,InfoNum=5,onlineTimes=12.5,IsOnline=False,"
     "LastLoginTime='2026-12-15 10:30',LastLogoutTime=null,VIPEndTime='2027-12-15 10:30',LeiJiJE=600,Fee=True,"
     "VipType=2,AddrId=30,IsAdmin=0 where UserId=2",
     ""},
    {2, "exec GetUserInfo @UserName = 'newco'", "UserID Password VipId VIP privilege IsAdmin Foruminfo1 Pic"},
};

// Turns an entry into the text that is sent, so "select [UserId],%U from" becomes "select
// [UserId],[UserName],[Password]," and so on. Entries are read as UTF-8 because of their Chinese
// values. Just the pair %U is replaced, with a capital U, so patterns such as '%hb%' and the text
// 100%真实 stay as they are. A sample value must not contain %U itself.
QString Fill(const char *Isql) {
  QString s = QString::fromUtf8(Isql);
  s.replace(QStringLiteral("%U"), QString::fromLatin1(kUserFields));
  return s;
}

class ServerCorpus : public ::testing::TestWithParam<EStorage> {
 protected:
  // The check sits in SetUp because a skip there keeps the test body from running, so Server() is
  // not asked for a storage that cannot be used.
  void SetUp() override { VTL_SKIP_UNLESS_STORAGE(GetParam()); }
  // One server per storage is shared by the tests, and writes made by one test are still there for
  // the next. Checks in this fixture therefore have to hold after the corpus has run, while a test
  // that needs the seeded state starts its own server.
  TSharedServer &Server() { return TSharedServer::Get(GetParam()); }
};

}  // namespace

// Each TEST_P of the fixture runs once per storage, with the storage in its name.
INSTANTIATE_TEST_SUITE_P(Storages, ServerCorpus, ::testing::Values(EStorage::Sqlite, EStorage::Postgres),
                         TStorageName());

TEST_P(ServerCorpus, EveryStatementRuns) {
  TTestClient c(Server().Port(1));
  // An ASSERT, since without an accepted log-in each entry would fail for the same reason and bury
  // the cause.
  ASSERT_EQ(c.LoginService(), 1001);
  int index = 0;
  for (const TCorpusEntry &e : kCorpus) {
    const QString sql = Fill(e.Sql);
    // The trace lives for one pass of the loop and adds the entry's position in kCorpus, counted
    // from 0, and its first 120 characters to a failure. The statement is filled in last: percent
    // signs inside it would otherwise be open to being taken as place markers by a later arg.
    SCOPED_TRACE(QStringLiteral("entry %1: %2").arg(index++).arg(sql.left(120)).toStdString());
    // Caught inside the loop, so a refused statement is reported under its own trace and the
    // remaining entries still run. The ASSERT on an inactive data set is stricter and ends the
    // whole test.
    try {
      if (e.Cmd == 2 || e.Cmd == 1011) {
        auto ds = c.Open(sql, e.Cmd);
        ASSERT_TRUE(ds->Active());
        // Looks for each listed name and reports a missing one without stopping, so one run shows
        // all the gaps. Extra columns in the result are accepted, as the caller does not read
        // them.
        for (const QString &col : QString::fromLatin1(e.Columns).split(QLatin1Char(' '), Qt::SkipEmptyParts))
          EXPECT_NE(ds->FindField(col), nullptr) << "missing column " << col.toStdString();
      } else if (e.Cmd == 110) {
        // The line break separates the statements of a batch, so none of them may contain one. The
        // friends entry, for example, is cut into six: trigger off, identity insert on, two
        // inserts, trigger on, identity insert off.
        EXPECT_GE(c.Batch(sql.split(QLatin1Char('\n'))), 0);
      } else if (e.Cmd == 7) {
        // The text is a field and a table joined by a bar, as in VIPID|wl_vip, and not a
        // statement. A usable key has to be positive, so 0 counts as a failure here.
        EXPECT_GT(c.MaxId(sql), 0);
      } else {
        // Zero is accepted, because a statement may be valid and still change no row, as a delete
        // for an id that is not there. The test shows that the server takes the statement, not
        // what it changed.
        EXPECT_GE(c.Exec(sql, e.Cmd), 0);
      }
    } catch (const std::exception &ex) {
      ADD_FAILURE() << ex.what();
    }
  }
}

// The member column list brings the kinds the member window expects.
TEST_P(ServerCorpus, MemberRecordKinds) {
  TTestClient c(Server().Port(2));
  ASSERT_EQ(c.LoginService(), 1001);
  // The kinds matter beyond display, because the write-back chooses its text by kind. Fee as a
  // boolean gives Fee=True and LeiJiJE as a float gives a bare 600, as in the member update of the
  // corpus; as strings both would be quoted.
  auto ds = c.Open(Fill("select top 1  [ID],%U from WL_Userinfo"));
  EXPECT_TRUE(ds->FieldByName(QStringLiteral("ID"))->ReadOnly());
  EXPECT_EQ(ds->FieldByName(QStringLiteral("UserName"))->DataType(), ftString);
  EXPECT_EQ(ds->FieldByName(QStringLiteral("Fee"))->DataType(), ftBoolean);
  EXPECT_EQ(ds->FieldByName(QStringLiteral("RegDate"))->DataType(), ftDateTime);
  EXPECT_EQ(ds->FieldByName(QStringLiteral("LeiJiJE"))->DataType(), ftFloat);
  EXPECT_EQ(ds->FieldByName(QStringLiteral("VipID"))->DataType(), ftInteger);
  // Top 1 limits the result to one row however many members the corpus run has added or deleted
  // before.
  EXPECT_EQ(ds->RecordCount(), 1);
  // A second read is needed because the member column list has neither Pic nor VIP. The kind
  // belongs to the column, so it can be checked whether or not this member has a picture.
  auto pic = c.Open(QStringLiteral("exec GetUserInfo @UserName = 'admin'"));
  EXPECT_EQ(pic->FieldByName(QStringLiteral("Pic"))->DataType(), ftBlob);
  EXPECT_EQ(pic->FieldByName(QStringLiteral("VIP"))->AsString(), QStringLiteral("金牌"));
}

namespace {

// One row of a loaded data set as text, values in the client's forms.  The
// demo seed's times are relative to its making (seconds apart on two
// servers): they are kept to the hour.  Stored passwords are compared in
// clear (each scrambling differs).
QString RowText(TClientDataSet &Ids) {
  QStringList values;
  for (int i = 0; i < Ids.FieldCount(); ++i) {
    TField *f = Ids.Fields(i);
    // Null gets a mark of its own, so a null from one storage and an empty text from the other
    // show up as a difference instead of looking equal.
    QString v = f->IsNull() ? QStringLiteral("<null>") : f->AsString();
    // Each branch tests for null first, so the mark is not overwritten by a converted empty value.
    // Two times such as 10:20:05 and 10:20:07 on the same day both become that day and hour 10.
    // The password column is recognised by name in any letter case, and blobs are written as hex,
    // so the bytes 00 FF give 00ff and remain comparable as text.
    if (!f->IsNull() && f->DataType() == ftDateTime)
      v = f->AsDateTime().toString(QStringLiteral("yyyy-MM-dd HH"));
    else if (!f->IsNull() && f->FieldName().compare(QLatin1String("Password"), Qt::CaseInsensitive) == 0)
      v = UnscrambleHex(v, GSettings().ScrambleKey);
    else if (!f->IsNull() && f->DataType() == ftBlob)
      v = QString::fromLatin1(f->AsBytes().toHex());
    values << v;
  }
  // One string per row lets Load sort the rows and lets the test compare whole lists, with the
  // differing row readable in the failure.
  return values.join(QLatin1Char('|'));
}

// What the client loads: columns (name, kind, size, read-only) and rows
// (sorted: ties of an ORDER BY may fall either way).
struct TLoaded {
  // Columns keep the order in which the server sent them, so a changed column order counts as a
  // difference. Rows are sorted and do not show the order of the result.
  QStringList Columns;
  QStringList Rows;
};

// Runs one read and turns the result into plain texts, which stay valid after the data set is
// released at the end of the function.
TLoaded Load(TTestClient &Ic, const QString &Isql, int Icmd) {
  auto ds = Ic.Open(Isql, Icmd);
  TLoaded out;
  for (int i = 0; i < ds->FieldCount(); ++i) {
    const TField *f = ds->Fields(i);
    // Joins the four properties into one text, so a difference in any of them makes the column
    // unequal. The last part is ro for a read-only column and empty otherwise, which leaves a
    // colon at the end.
    out.Columns << QStringLiteral("%1:%2:%3:%4")
                       .arg(f->FieldName())
                       .arg(int(f->DataType()))
                       .arg(f->Size())
                       .arg(f->ReadOnly() ? QStringLiteral("ro") : QString());
  }
  // Starts from the first row and runs to the end; an empty result gives no rows, and its columns
  // are still compared.
  for (ds->First(); !ds->Eof(); ds->Next()) out.Rows << RowText(*ds);
  // Sorting keeps duplicates, so a row returned twice by one storage still differs from a single
  // one. It also means that a wrong ORDER BY would not be noticed here.
  std::sort(out.Rows.begin(), out.Rows.end());
  return out;
}

}  // namespace

// Every read of the corpus, on a fresh demo server of each storage, before
// any write: the client loads the same columns and values from both.
TEST(ServerCorpusStorages, ReadsLoadTheSameFromBothStorages) {
  // This is a plain TEST without the fixture, so the check stands in the body, before any
  // directory or server is made. Only Postgres is asked about, the other side being SQLite.
  VTL_SKIP_UNLESS_STORAGE(EStorage::Postgres);
  // Declared before the servers and clients, so the directories are destroyed last, after the
  // clients have gone and the servers using the directories have been released.
  QTemporaryDir sqliteDir, pgDir;
  // Both servers get the same seed and settings and differ in directory and storage alone, so a
  // difference found below comes from the storage or from the time of seeding.
  auto sqlite = TSharedServer::StartNew(sqliteDir.path(), vtl::server::ESeed::Demo, 600, EStorage::Sqlite);
  auto pg = TSharedServer::StartNew(pgDir.path(), vtl::server::ESeed::Demo, 600, EStorage::Postgres);
  TTestClient a(sqlite->Server().DataPorts()[0]), b(pg->Server().DataPorts()[0]);
  ASSERT_EQ(a.LoginService(), 1001);
  ASSERT_EQ(b.LoginService(), 1001);
  int compared = 0;
  for (const TCorpusEntry &e : kCorpus) {
    // Writes are left out because they would change what later reads return. This is also why the
    // test starts two servers of its own and does not use the shared ones, which the corpus may
    // already have altered.
    if (e.Cmd != 2 && e.Cmd != 1011) continue;
    const QString sql = Fill(e.Sql);
    SCOPED_TRACE(sql.left(160).toStdString());
    try {
      // Both loads come before the comparisons, so an error on either side reports the statement
      // once and leaves it out of the count.
      const TLoaded x = Load(a, sql, e.Cmd), y = Load(b, sql, e.Cmd);
      EXPECT_EQ(x.Columns, y.Columns);
      // The number of rows has to agree even where the values may not, as for GetIntiInfo. Checked
      // apart from the contents, it also tells a missing row from a changed one.
      EXPECT_EQ(x.Rows.size(), y.Rows.size());
      if (e.SameData) {
        EXPECT_EQ(x.Rows, y.Rows);
      }
      // Counts the reads that both servers answered, whether or not the results matched;
      // mismatches are reported by the checks above.
      ++compared;
    } catch (const std::exception &ex) {
      ADD_FAILURE() << ex.what();
    }
  }
  // Guards against a run that proves nothing: if the filter on Cmd let too few entries through,
  // the loop would pass without comparing much. Keep this limit in mind when removing reads from
  // kCorpus.
  EXPECT_GT(compared, 30);
}
