// The stored procedures and write-back paths through the protocol, each on a
// server of its own so that counts are exact, on each storage.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QSet>
#include <QtEndian>

#include "TestClient.h"
#include "db/AccessModeScope.h"
#include "db/ServerDb.h"
#include "net/PacketEncoder.h"
#include "platform/data/Field.h"
#include "proc/Procedures.h"
#include "protocol/PackStream.h"

using namespace vtl;
using namespace vtl::server;
using namespace vtl::server::test;

namespace {

// Each test, on each storage, gets its own server over a fresh temporary directory and one client
// already logged in to it. Tests speak to the server through that client: AddListing supplies
// rows, Page builds the paging request and Ids reads the keys of an answer in row order. Because
// nothing else writes to the database, tests can rely on exact counts and on the first keys handed
// out.
class ServerProcedures : public ::testing::TestWithParam<EStorage> {
 protected:
  void SetUp() override {
    VTL_SKIP_UNLESS_STORAGE(GetParam());
    FApp = TSharedServer::StartNew(FDir.path(), ESeed::Empty, 600, GetParam());
    FClient = std::make_unique<TTestClient>(FApp->Server().DataPorts()[0]);
    ASSERT_EQ(FClient->LoginService(), 1001);
    // This member is the publisher of each row AddListing makes. It also takes ID 1, so the first
    // key the registration test asks for is 2.
    FClient->Exec(QStringLiteral(
        "insert into WL_UserInfo(ID, UserName, Password, corporatename, sex) values (1, 'a', '', 'A公司', 1)"));
  }

  // Adds a current listing on board Iboard (received by Ireceiver) and returns its id.
  int AddListing(int Iboard, int Ireceiver = 0, const QString &Iinfo = QStringLiteral("钢材")) {
    // Iinfo goes between quotes unescaped, so it must not contain a single quote. The far
    // invalidTime keeps the row current, and a receiver of 0 is what the tests' condition
    // "ReceiverUserId = 0" selects.
    FClient->Exec(QStringLiteral("insert into WL_info(Foruminfo1, Info, publisherUserId, ReceiverUserId, publishTime, "
                                 "invalidTime) values (%1, '%2', 1, %3, getdate(), '2099-01-01 00:00')")
                      .arg(Iboard)
                      .arg(Iinfo)
                      .arg(Ireceiver));
    // The insert returns no key, so the highest one is read back. This holds only while keys rise
    // and no other connection adds listings between the two statements.
    return FClient->Open(QStringLiteral("select max(InfoId) as m from WL_info"))->Fields(0)->AsInteger();
  }

  // Builds a GetPage request. IdoCount 1 asks for the number of matches in the column Total, 0 for
  // the rows themselves; Iorder 1 gives the highest keys first, 0 the lowest; Iindex counts pages
  // from 1.
  QString Page(const char *Isource, const char *Ifield, int IdoCount, int Isize, int Iindex, int Iorder,
               const QString &Iwhere, int Iuser = 0) {
    // The condition travels inside a quoted argument, so its own quotes are doubled:
    // load_extension('x') = 1 is sent as load_extension(''x'') = 1. It is filled in last, so a
    // percent sign and digit within it are not taken for a placeholder.
    QString s = QStringLiteral(
                    "exec GetPage @tblName = '%1',@fldName ='%2',@doCount = %3,@pageSize=%4,@pageindex=%5,"
                    "@OrderType=%6,@strWhere ='%7'")
                    .arg(QLatin1String(Isource), QLatin1String(Ifield))
                    .arg(IdoCount)
                    .arg(Isize)
                    .arg(Iindex)
                    .arg(Iorder)
                    .arg(QString(Iwhere).replace(QLatin1String("'"), QLatin1String("''")));
    // Naming a member makes a first-page read also set the base from which GetNewInfo counts for
    // that member. With 0 the argument is left out.
    if (Iuser) s += QStringLiteral(",@UserId=%1").arg(Iuser);
    return s;
  }

  // Walks the whole data set and leaves it at its end. Order is kept, so comparing the result with
  // a list checks the sorting as well as the membership.
  std::vector<int> Ids(TClientDataSet &Ids, const char *Ifield = "InfoId") {
    std::vector<int> out;
    for (Ids.First(); !Ids.Eof(); Ids.Next()) out.push_back(Ids.FieldByName(QLatin1String(Ifield))->AsInteger());
    return out;
  }

  // Members are destroyed in reverse order: the client goes first, then the server, and the
  // directory the server was started on last. Keep this order when adding fields.
  QTemporaryDir FDir;
  std::unique_ptr<TServerApp> FApp;
  std::unique_ptr<TTestClient> FClient;
};

}  // namespace

// Runs each TEST_P below once per storage; SetUp skips the runs whose storage is not available.
INSTANTIATE_TEST_SUITE_P(Storages, ServerProcedures, ::testing::Values(EStorage::Sqlite, EStorage::Postgres),
                         TStorageName());

TEST_P(ServerProcedures, GetPagePagesAndCounts) {
  std::vector<int> board26;
  for (int i = 0; i < 23; ++i) {
    // Of i = 0 to 22, the eight multiples of 3 go to board 1 and the other 15 to board 26, so the
    // matching keys have gaps and a page cannot be worked out from key ranges.
    const int id = AddListing(i % 3 == 0 ? 1 : 26);
    if (i % 3 != 0) board26.push_back(id);
  }
  // The leading "and" is deliberate: GetPage has to accept a condition with it as well as without
  // it, as in the last request of this test.
  const QString cond = QStringLiteral(" and Foruminfo1 = 26 and ReceiverUserId = 0 ");
  auto count = FClient->Open(Page("VInfo", "InfoId", 1, 5, 1, 1, cond));
  EXPECT_EQ(count->FieldByName(QStringLiteral("Total"))->AsInteger(), int(board26.size()));
  std::vector<int> seen;
  for (int page = 1; page <= 4; ++page) {
    // The field is spelled infoId here and InfoId in the count, so its case must not matter.
    auto rows = FClient->Open(Page("VInfo", "infoId", 0, 5, page, 1, cond));
    const auto ids = Ids(*rows);
    // With 15 matches and pages of 5, pages 1 to 3 hold five rows each. Page 4 expects min(5, 15 -
    // 15) = 0 rows: a page past the end is empty, not an error.
    EXPECT_EQ(ids.size(), std::min<size_t>(5, board26.size() - seen.size())) << "page " << page;
    seen.insert(seen.end(), ids.begin(), ids.end());
  }
  std::vector<int> expected(board26.rbegin(), board26.rend());  // newest first
  EXPECT_EQ(seen, expected);
  auto ascending = FClient->Open(Page("VInfo", "InfoId", 0, 3, 1, 0, cond));
  EXPECT_EQ(Ids(*ascending), (std::vector<int>{board26[0], board26[1], board26[2]}));
  auto empty = FClient->Open(Page("VInfo", "InfoId", 1, 100, 1, 1, QStringLiteral("Foruminfo1 = 999")));
  EXPECT_EQ(empty->FieldByName(QStringLiteral("Total"))->AsInteger(), 0);
}

TEST_P(ServerProcedures, CachedPagesFollowEveryWrite) {
  // The same request text is sent again after each kind of write, so an answer kept from before
  // the write would show up as a wrong list of keys.
  const QString page = Page("VInfo", "InfoId", 0, 100, 1, 1, QStringLiteral("Foruminfo1 = 26"), 1);
  const QString count = Page("VInfo", "InfoId", 1, 100, 1, 1, QStringLiteral("Foruminfo1 = 26"));
  const int a = AddListing(26);
  EXPECT_EQ(Ids(*FClient->Open(page)), (std::vector<int>{a}));
  const int b = AddListing(26);  // plain insert
  EXPECT_EQ(Ids(*FClient->Open(page)), (std::vector<int>{b, a}));
  FClient->Exec(QStringLiteral("exec DelInfo @InfoId = %1").arg(a));  // procedure
  EXPECT_EQ(Ids(*FClient->Open(page)), (std::vector<int>{b}));
  // Moves the last listing off board 26 without deleting it, so both the page and the count must
  // drop to nothing.
  FClient->Batch({QStringLiteral("update WL_info set Foruminfo1 = 1 where InfoId = %1").arg(b)});  // batch
  EXPECT_EQ(FClient->Open(page)->RecordCount(), 0);
  EXPECT_EQ(FClient->Open(count)->FieldByName(QStringLiteral("Total"))->AsInteger(), 0);
  // A page read from another member still moves that member's base.
  const int c = AddListing(26);
  // Differs from the earlier request only in the member, so its rows could come from a kept
  // result, yet member 5's base must still be set. The check after the next insert proves it:
  // without a base, the first GetNewInfo would start from now and return 0 rows instead of 1.
  FClient->Open(QString(page).replace(QLatin1String("@UserId=1"), QLatin1String("@UserId=5")));
  AddListing(26);
  EXPECT_EQ(FClient->Open(QStringLiteral("exec GetNewInfo @UserId = 5,@WhereStr =''"))->RecordCount(), 1);
  EXPECT_EQ(Ids(*FClient->Open(QStringLiteral("select InfoId from VInfo where InfoId = %1").arg(c))),
            (std::vector<int>{c}));
}

TEST_P(ServerProcedures, GetPageRefusesBadArguments) {
  // Each entry breaks one rule: a source not open to paging, an unknown field, a page size of 0, a
  // page index of 0, a second statement, a parenthesis that closes the condition early, a subquery
  // on a closed table, and a function that is not allowed.
  const QString bad[] = {
      Page("WL_SysStamp", "Id", 0, 10, 1, 1, {}),
      Page("VInfo", "NoSuchColumn", 0, 10, 1, 1, {}),
      Page("VInfo", "InfoId", 0, 0, 1, 1, {}),
      Page("VInfo", "InfoId", 0, 10, 0, 1, {}),
      Page("VInfo", "InfoId", 0, 10, 1, 1, QStringLiteral("1=1; delete from WL_info")),
      Page("VInfo", "InfoId", 0, 10, 1, 1, QStringLiteral("1=1) union select * from WL_UserInfo where (1=1")),
      Page("VInfo", "InfoId", 0, 10, 1, 1, QStringLiteral("InfoId in (select DbTag from WL_SysStamp)")),
      Page("VInfo", "InfoId", 0, 10, 1, 1, QStringLiteral("load_extension('x') = 1")),
  };
  for (const QString &s : bad) EXPECT_THROW(FClient->Open(s), EServerError) << s.toStdString();
  // A reading subquery over public tables is a valid condition.
  AddListing(26);
  // Also shows that the refusals above left the connection usable, since the same client sends
  // this request.
  auto ok = FClient->Open(Page("VInfo", "InfoId", 1, 10, 1, 1,
                               QStringLiteral("InfoId in (select InfoId from WL_info where Foruminfo1 = 26)")));
  EXPECT_EQ(ok->FieldByName(QStringLiteral("Total"))->AsInteger(), 1);
}

TEST_P(ServerProcedures, GetNewInfoReturnsEachNewListingOncePerMember) {
  AddListing(26);
  const QString cond = QStringLiteral("Foruminfo1 = 26 and ReceiverUserId = 0");
  const QString news1 = QStringLiteral("exec GetNewInfo @UserId = 1,@WhereStr ='%1'").arg(cond);
  const QString news2 = QStringLiteral("exec GetNewInfo @UserId = 2,@WhereStr ='%1'").arg(cond);
  // The first page read sets each member's base.
  FClient->Open(Page("VInfo", "infoId", 0, 100, 1, 1, cond, 1));
  // Both bases must be set before the listings below are added; a base set later would already lie
  // past them.
  FClient->Open(Page("VInfo", "infoId", 0, 100, 1, 1, cond, 2));
  // Declarators are evaluated from left to right, so a is the older listing and b the newer, which
  // the expected order {b, a} depends on.
  const int a = AddListing(26), b = AddListing(26);
  AddListing(1);      // other board
  AddListing(26, 2);  // addressed to one member
  auto first = FClient->Open(news1);
  EXPECT_EQ(Ids(*first), (std::vector<int>{b, a}));
  EXPECT_EQ(FClient->Open(news1)->RecordCount(), 0);
  const int c = AddListing(26);
  EXPECT_EQ(Ids(*FClient->Open(news1)), (std::vector<int>{c}));
  // Member 2 has not asked yet and gets all three, although member 1 has fetched them: each
  // member's base moves only with that member's own requests.
  EXPECT_EQ(Ids(*FClient->Open(news2)), (std::vector<int>{c, b, a}));
  EXPECT_EQ(FClient->Open(news2)->RecordCount(), 0);
  // A member without a page read starts from now.
  EXPECT_EQ(FClient->Open(QStringLiteral("exec GetNewInfo @UserId = 7,@WhereStr =''"))->RecordCount(), 0);
  const int d = AddListing(1);
  // Member 7's first call returned nothing but recorded where to start. An empty WhereStr sets no
  // condition, so the listing on board 1 counts too.
  EXPECT_EQ(Ids(*FClient->Open(QStringLiteral("exec GetNewInfo @UserId = 7,@WhereStr =''"))), (std::vector<int>{d}));
}

TEST_P(ServerProcedures, CatalogueStampFollowsCatalogueChanges) {
  auto stamp = [&] {
    return FClient->Open(QStringLiteral("exec GetIntiInfo"))->FieldByName(QStringLiteral("updateSysSet"))->AsString();
  };
  const QString s0 = stamp();
  AddListing(26);
  // Listings are not part of the catalogue, so adding one must leave the stamp alone.
  EXPECT_EQ(stamp(), s0);
  // Collects every stamp seen, so a change that brings back an older value fails as well as one
  // that leaves the stamp as it was.
  QSet<QString> seen{s0};
  for (const char *sql :
       {"insert into WL_Addr (ParentID,AddrType,AddrLevel,AddrName,shunxu) values (-1,0,1,'x',1)",
        "insert into WL_Foruminfo (ParentID,Foruminfo,ForuminfoLevel,shunxu) values (-1,'x',1,1)",
        "insert into WL_VIP (VIP, privilege) values ('x','陆运')",
        "insert into WL_VIPLeiXing (VIPLeiXing) values ('x')", "delete from wl_addr where AddrName = 'x'"}) {
    FClient->Exec(QString::fromUtf8(sql));
    const QString s = stamp();
    EXPECT_FALSE(seen.contains(s)) << sql;
    seen.insert(s);
  }
}

TEST_P(ServerProcedures, RegistrationWriteBackCreatesALoginableMember) {
  auto reg = FClient->Open(QStringLiteral("Select top 1  [ID],[UserName],[Password],[sex] From WL_UserInfo"));
  EXPECT_TRUE(reg->FieldByName(QStringLiteral("ID"))->ReadOnly());
  // The request names the column, then the table. The key is reserved when handed out: the second
  // request gives 3 although no row with 2 exists yet.
  const int id = FClient->MaxId(QStringLiteral("ID|wl_userinfo"));
  EXPECT_EQ(id, 2);
  EXPECT_EQ(FClient->MaxId(QStringLiteral("ID|wl_userinfo")), 3);  // never the same key twice
  FClient->Exec(QStringLiteral("set IDENTITY_INSERT WL_UserInfo OFF"));
  // Uses the reserved key and a date without leading zeros. It must be stored as 2026-01-05
  // 08:05:00, which the RegDate check below reads back.
  FClient->Exec(QStringLiteral("insert into wl_userinfo(ID,UserName,Password,sex,RegDate) values (%1,'新会员','AB',1,"
                               "'2026-1-5 8:05')")
                    .arg(id));
  FClient->Exec(QStringLiteral("set IDENTITY_INSERT WL_UserInfo ON"));
  auto login = FClient->Open(QStringLiteral("exec GetUserInfo @UserName = '新会员'"));
  ASSERT_EQ(login->RecordCount(), 1);
  EXPECT_EQ(login->FieldByName(QStringLiteral("UserID"))->AsInteger(), id);
  auto rec = FClient->Open(QStringLiteral("select [UserId],[RegDate] from WL_Userinfo Where UserId = %1").arg(id));
  EXPECT_EQ(rec->FieldByName(QStringLiteral("RegDate"))->AsDateTime(), QDateTime(QDate(2026, 1, 5), QTime(8, 5, 0)));
  // A user name already taken is refused, even when the insert names no key.
  EXPECT_THROW(FClient->Exec(QStringLiteral("insert into wl_userinfo(UserName) values ('新会员')")), EServerError);
  EXPECT_THROW(FClient->MaxId(QStringLiteral("Nope|wl_userinfo")), EServerError);
  EXPECT_THROW(FClient->MaxId(QStringLiteral("ID|sqlite_master")), EServerError);
}

TEST_P(ServerProcedures, BlobWritesStoreTheOriginalBytes) {
  FClient->Exec(QStringLiteral("insert into WL_UserPic (UserID,UserName) values (1,'a')"));
  const QByteArray jpeg = QByteArray::fromHex("ffd8ffe000104a464946") + QByteArray(3000, 'x');
  // Reads the picture from the server on each call, so every check sees what was stored and not
  // the bytes just sent.
  auto pic = [&] {
    return FClient->Open(QStringLiteral("Select UserId,UserName,Pic from WL_UserPic Where UserId = 1"))
        ->FieldByName(QStringLiteral("Pic"))
        ->AsBytes();
  };
  FClient->Blob(QStringLiteral("update WL_UserPic set Pic=:Pbob where UserId=1"), jpeg);
  EXPECT_EQ(pic(), jpeg);
  QByteArray packed = jpeg + "second";
  // Packs in place: from here on the variable holds the packed form, so the expected value is
  // built again from jpeg.
  PackStream(packed);  // the write-back sends blobs packed
  FClient->Blob(QStringLiteral("update wl_userpic set Pic=:Pbob where UserId=1"), packed);
  EXPECT_EQ(pic(), jpeg + "second");
  // An empty blob is stored as null, not as a value of zero length.
  FClient->Blob(QStringLiteral("update WL_UserPic set Pic=:Pbob where UserId=1"), {});
  EXPECT_TRUE(FClient->Open(QStringLiteral("Select Pic from WL_UserPic Where UserId = 1"))->Fields(0)->IsNull());
  // A refused blob statement has no reply; the connection keeps serving.
  FClient->Blob(QStringLiteral("delete from WL_UserPic where UserId = :Pbob"), "1");
  // With no reply to wait for, the next request is the check: a count of 1 shows that the row
  // survived and that this answer belongs to this request.
  EXPECT_EQ(FClient->Open(QStringLiteral("select count(*) as n from WL_UserPic"))->Fields(0)->AsInteger(), 1);
}

TEST_P(ServerProcedures, DealAnswerMarksOnlyThePublishersListing) {
  const int info = AddListing(26);
  FClient->Exec(
      QStringLiteral("insert into WL_bargain (InfoID,SendUserId,receiveUserId,SendNote) values (%1,5,1,'请求')")
          .arg(info));
  // The first statement answers the bargain. The second comes from member 9, who did not publish
  // the listing: it must change nothing, yet it raises no error, so the answer before it stays
  // committed.
  FClient->Batch({QStringLiteral("Update WL_bargain set ReceiveNote = '同意成交！',state = 2 Where bargainID = 1"),
                  QStringLiteral("exec UpdateInfoBargain @UserId = 9,@InfoId = %1,@bargain = 1").arg(info)});
  auto row = [&] { return FClient->Open(QStringLiteral("select * from VSendBargain where bargainID = 1")); };
  EXPECT_FALSE(row()->FieldByName(QStringLiteral("bargain"))->AsBoolean());
  FClient->Batch({QStringLiteral("exec UpdateInfoBargain @UserId = 1,@InfoId = %1,@bargain = 1").arg(info)});
  auto r = row();
  EXPECT_TRUE(r->FieldByName(QStringLiteral("bargain"))->AsBoolean());
  EXPECT_EQ(r->FieldByName(QStringLiteral("State"))->AsInteger(), 2);
  // No statement in this test names replyTime, so the server has to fill it in.
  EXPECT_FALSE(r->FieldByName(QStringLiteral("replyTime"))->IsNull());
  // A failing statement undoes the whole batch.
  EXPECT_THROW(FClient->Batch({QStringLiteral("delete from WL_bargain"), QStringLiteral("select * from nowhere")}),
               EServerError);
  // The delete ran before the failing select, so a count of 1 shows that it was rolled back.
  EXPECT_EQ(FClient->Open(QStringLiteral("select count(*) as n from WL_bargain"))->Fields(0)->AsInteger(), 1);
}

TEST_P(ServerProcedures, FriendGroupsOfTwoMembersMayShareKeys) {
  // Both members insert ID 26 and FriendsID 26, so these keys may be unique only within one
  // member. The trigger and identity statements around the insert must be accepted on both
  // storages.
  for (int user : {1, 2}) {
    FClient->Batch({QStringLiteral("DISABLE TRIGGER GetFriendsId ON WL_Friends"),
                    QStringLiteral("set identity_insert WL_Friends on"),
                    QStringLiteral("insert into WL_Friends (ID,FriendsID,ParentID,FriendsName,UserId) values "
                                   "(26,26,-1,'陆运',%1)")
                        .arg(user),
                    QStringLiteral("enable TRIGGER GetFriendsId ON WL_Friends"),
                    QStringLiteral("set identity_insert WL_Friends off")});
  }
  // Without ID and FriendsID the server assigns both, with the same value of at least 100000, well
  // clear of the 26 inserted above. Sorting by FriendsID therefore puts this group last.
  FClient->Exec(QStringLiteral("insert into WL_Friends (ParentID,FriendsName,UserId) values (-1,'默认分组',1)"));
  auto rows = FClient->Open(QStringLiteral("select * from VFriends Where UserId =1 order by FriendsID"));
  ASSERT_EQ(rows->RecordCount(), 2);
  rows->Last();
  EXPECT_GE(rows->FieldByName(QStringLiteral("FriendsID"))->AsInteger(), 100000);
  EXPECT_EQ(rows->FieldByName(QStringLiteral("FriendsID"))->AsInteger(),
            rows->FieldByName(QStringLiteral("ID"))->AsInteger());
}

// Rereading the first page moves the member's base only when listings came
// in since, with the result cache on and off.
TEST_P(ServerProcedures, RereadFirstPageMovesTheBaseOnlyForward) {
  const QString cond = QStringLiteral("Foruminfo1 = 26 and ReceiverUserId = 0");
  const QString news = QStringLiteral("exec GetNewInfo @UserId = 1,@WhereStr ='%1'").arg(cond);
  for (const int cacheMs : {1000, 0}) {
    SCOPED_TRACE(cacheMs);
    // A lifetime of 0 turns the result cache off for the second pass. Listings and the base carry
    // over from the first pass, so the expected lists hold only rows added since the latest read.
    FApp->Service().SetCacheLifetime(std::chrono::milliseconds(cacheMs));
    FClient->Open(Page("VInfo", "infoId", 0, 100, 1, 1, cond, 1));
    FClient->Open(Page("VInfo", "infoId", 0, 100, 1, 1, cond, 1));  // unchanged base
    const int a = AddListing(26);
    EXPECT_EQ(Ids(*FClient->Open(news)), (std::vector<int>{a}));
    const int b = AddListing(26);
    // Only this read separates b from the next GetNewInfo. If a repeated first page were answered
    // without moving the base, b would be reported as new.
    FClient->Open(Page("VInfo", "infoId", 0, 100, 1, 1, cond, 1));  // the base moves past b
    EXPECT_EQ(FClient->Open(news)->RecordCount(), 0);
    const int c = AddListing(26);
    EXPECT_EQ(Ids(*FClient->Open(news)), (std::vector<int>{c}));
    EXPECT_GT(c, b);
  }
}

// Replies packed at any level read back as the same bytes in the client.
TEST(ServerPackBlock, AnyLevelUnpacksToTheSameBytes) {
  QByteArray page;
  for (int i = 0; i < 3000; ++i) page += QByteArray("row ") + QByteArray::number(i % 37) + '\0';
  // The smallest block, a long run of one byte, and repetitive rows as in a real page.
  const std::vector<QByteArray> blocks = {QByteArray("x"), QByteArray(70000, '\0'), page};
  for (const int level : {1, 6, 9})
    for (const QByteArray &b : blocks) {
      QByteArray packed = b;
      PackBlock(packed, level);
      // Packing may add a little, which matters for the one-byte block, but must stay under 32
      // extra bytes.
      EXPECT_LT(packed.size(), b.size() + 32);
      // A packed block starts with its unpacked length as eight little-endian bytes; for the block
      // "x" that is 1.
      EXPECT_EQ(qFromLittleEndian<quint64>(packed.constData()), quint64(b.size()));
      UnpackStream(packed);
      EXPECT_EQ(packed, b) << "level " << level << ", " << b.size() << " bytes";
    }
  QByteArray empty;
  // An empty block stays empty and gets no length in front.
  PackBlock(empty);
  EXPECT_TRUE(empty.isEmpty());
}

namespace {

// Whether another connection could take the database's write lock just now.
bool WriteLockFree(const QString &Ipath) {
  // Opens a connection of its own, because the lock has to be tried from outside the connection
  // under test. BEGIN IMMEDIATE asks for the write lock at once instead of at the first write, and
  // with no busy timeout set a held lock fails without waiting. Any other error also counts as not
  // free.
  sqlite3 *db = nullptr;
  sqlite3_open(Ipath.toUtf8().constData(), &db);
  const bool free = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
  if (free) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return free;
}

// vtl_probe(): true, and notes whether the write lock was held while the
// condition ran on a row.
struct TLockProbe {
  // Must name the same database file as the connection that runs the condition.
  QString Path;
  int Rows = 0;
  int Locked = 0;
};

// SQLite calls this in the middle of the query, with the probe passed as user data. It only
// counts, leaving the assertions to the test, and returns 1 so that the condition keeps every row.
void LockProbeFunc(sqlite3_context *Ictx, int, sqlite3_value **) {
  auto *probe = static_cast<TLockProbe *>(sqlite3_user_data(Ictx));
  ++probe->Rows;
  if (!WriteLockFree(probe->Path)) ++probe->Locked;
  sqlite3_result_int(Ictx, 1);
}

// A slow GetNewInfo condition must not keep other writers (the chat server's
// kept messages, for one) waiting: the rows are read first, the mark is
// written after.
TEST(GetNewInfoLocking, ConditionRunsWithoutTheWriteLock) {
  QTemporaryDir dir;
  TServerDb db(dir.filePath(QStringLiteral("locks.db")), ESeed::Empty);
  auto conn = db.Acquire();
  {
    // The inner block ends Server mode before the procedure is called, so the mode covers only the
    // set-up writes.
    TAccessModeScope server(*conn, EAccessMode::Server);
    conn->Exec(QStringLiteral("INSERT INTO WL_UserInfo(ID, UserName, Password, sex) VALUES (1, 'a', '', 1)"));
    for (int i = 0; i < 3; ++i)
      conn->Exec(
          QStringLiteral("INSERT INTO WL_info(Foruminfo1, Info, publisherUserId, publishTime, invalidTime) "
                         "VALUES (26, 'x', 1, '2026-01-01 00:00:00', '2099-01-01 00:00:00')"));
    // A mark of 0 makes all three listings new. Without a mark the member would start from now and
    // the condition would have no rows to show.
    conn->Exec(QStringLiteral("INSERT INTO WL_NewInfoMark(UserId, LastInfoId) VALUES (1, 0)"));
  }
  TLockProbe probe{db.Path()};
  // The function exists only on this connection, so the procedure must be called with the same
  // one, and the probe must stay alive while statements can call it.
  ASSERT_EQ(sqlite3_create_function_v2(conn->Handle(), "vtl_probe", 0, SQLITE_UTF8, &probe, LockProbeFunc, nullptr,
                                       nullptr, nullptr),
            SQLITE_OK);
  TProcCall call;
  call.Name = QStringLiteral("GetNewInfo");
  call.Args = {{QStringLiteral("UserId"), QVariant(1)},
               {QStringLiteral("WhereStr"), QStringLiteral("vtl_probe() = 1")}};
  const TResultSet rs = TProcedures(TProcSettings{}).Call(*conn, call).value();
  EXPECT_EQ(rs.Rows.size(), 3u);
  // Three calls for three rows show that the condition really ran; without this check, Locked
  // could be 0 simply because the probe was never called.
  EXPECT_EQ(probe.Rows, 3);
  EXPECT_EQ(probe.Locked, 0);
  // The mark still moved: the same call finds nothing new.
  TAccessModeScope server(*conn, EAccessMode::Server);
  EXPECT_EQ(conn->Scalar(QStringLiteral("SELECT LastInfoId FROM WL_NewInfoMark WHERE UserId = 1")).toLongLong(),
            conn->Scalar(QStringLiteral("SELECT max(InfoId) FROM WL_info")).toLongLong());
}

}  // namespace
