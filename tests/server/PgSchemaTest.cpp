// The schema on PostgreSQL against the SQLite file: one table of cases, each
// a few statements and a query rewritten for each storage by the dialect
// layer and run on both, whose answers must agree (and, where the case says,
// be the expected value): the demo seed, the views, the triggers, the
// identity keys and the client's dialect.  Runs against the
// throw-away cluster the test command starts (VTL_PG_CONNINFO).
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QUuid>
#include <memory>

#include "db/RequestLimits.h"
#include "db/ServerDb.h"
#include "platform/core/AppSettings.h"
#include "platform/core/Utils.h"
#include "proc/Procedures.h"
#include "sql/SqlDialect.h"
#include "support/Printers.h"

#ifdef VTL_HAVE_PG
#include "db/pg/PgConnection.h"
#include "db/pg/PgSchema.h"
#endif

using namespace vtl;
using namespace vtl::server;

namespace {

struct TCase {
  const char *Name;
  std::vector<const char *> Setup;
  const char *Query;
  const char *Expected;  // nullptr: the storages need only agree
};
VTL_PRINT_CASE(TCase)

const TCase kCases[] = {
    {"Members", {}, "SELECT count(*) FROM WL_UserInfo", "13"},
    {"Listings", {}, "SELECT count(*) FROM WL_info", "3000"},
    {"Places", {}, "SELECT count(*) FROM WL_Addr", nullptr},
    {"CurrentListings", {}, "SELECT count(*) FROM VInfo", nullptr},
    {"OldListings", {}, "SELECT count(*) FROM VInfoOld", nullptr},
    {"PublisherCompany", {}, "SELECT corporatename FROM VInfoFind WHERE InfoId = 1", nullptr},
    {"Telephones", {}, "SELECT shouji FROM VInfoFind WHERE InfoId = 7", nullptr},
    {"PasswordHash",
     {},
     "SELECT s.Hash FROM WL_UserSecret s JOIN WL_UserInfo u ON u.ID = s.UserId WHERE u.UserName = 'hbsd'",
     nullptr},
    {"DealRequests", {}, "SELECT count(*) FROM VSendBargain WHERE State = 0", nullptr},
    {"FriendWithoutKeys",
     {"INSERT INTO WL_Friends(ParentID, FriendsName, FriendsUserId, UserId) VALUES (-1, 'pg-friend', 3, 2)"},
     "SELECT count(*) FROM WL_Friends WHERE FriendsName = 'pg-friend' AND ID >= 100000 AND FriendsID = ID",
     "1"},
    {"MemberWithoutUserId",
     {"INSERT INTO WL_UserInfo(UserName) VALUES ('pg-member')"},
     "SELECT count(*) FROM WL_UserInfo WHERE UserName = 'pg-member' AND UserId = ID AND ID > 13",
     "1"},
    {"ListingGetsKeyAndTimes",
     {"INSERT INTO WL_info(Info, publisherUserId) VALUES ('pg-listing', 2)"},
     "SELECT count(*) FROM WL_info WHERE Info = 'pg-listing' AND InfoId > 3000 AND CreatTime IS NOT NULL "
     "AND publishTime IS NOT NULL",
     "1"},
    {"AnswerSetsReplyTime",
     {"UPDATE WL_bargain SET state = 2, replyTime = NULL WHERE bargainID = 1"},
     "SELECT count(*) FROM WL_bargain WHERE bargainID = 1 AND replyTime IS NOT NULL",
     "1"},
    {"DateTextsCompareAsDates",
     {"INSERT INTO WL_AD(AdNote, BeginTime) VALUES ('pg-ad', '2026/1/5')"},
     "SELECT count(*) FROM WL_AD WHERE AdNote = 'pg-ad' AND BeginTime >= '2026-01-05' AND BeginTime < '2026-01-06'",
     "1"},
    // Statements in the client's dialect, rewritten for each storage.
    {"TopAndBracketedNames",
     {},
     "SELECT sum([InfoId]) FROM (SELECT TOP 5 [InfoId] FROM [WL_info] ORDER BY [InfoId]) t",
     "15"},
    {"IsNullAndLen", {}, "SELECT isnull(max(len(UserName)), 0) + isnull(NULL, 1) FROM WL_UserInfo", nullptr},
    {"GetDate", {}, "SELECT count(*) FROM WL_info WHERE InfoId <= 3000 AND CreatTime <= getdate()", "3000"},
    {"PlusJoinsStrings", {}, "SELECT N'会员:' + UserName FROM WL_UserInfo WHERE UserId = 2", "会员:hbsd"},
    {"BooleanWords", {}, "SELECT count(*) FROM WL_UserInfo WHERE ID <= 13 AND IsOnline = false", "13"},
    {"DeleteWithoutFrom",
     {"INSERT INTO WL_AD(AdNote) VALUES ('pg-gone')", "delete WL_AD where AdNote = 'pg-gone'"},
     "SELECT count(*) FROM WL_AD WHERE AdNote = 'pg-gone'",
     "0"},
    {"CatalogueChangeMovesTheStamp",
     {"INSERT INTO WL_VIPLeiXing(VIPLeiXing) VALUES ('pg-kind')",
      "DELETE FROM WL_VIPLeiXing WHERE VIPLeiXing = 'pg-kind'"},
     "SELECT Counter FROM WL_SysStamp",
     nullptr},
};

#ifdef VTL_HAVE_PG

// A demo SQLite file and a fresh PostgreSQL database with the demo seed,
// shared by the cases of one test program run.
struct TStorages {
  static void Start() {
    const QByteArray conninfo = qgetenv("VTL_PG_CONNINFO");
    if (conninfo.isEmpty() || GPg) return;
    GDir = new QTemporaryDir;
    GSqlite = new TServerDb(GDir->path() + QStringLiteral("/server.db"), ESeed::Demo);
    // A database of its own, dropped at the end.
    GAdmin = new TPgConnection;
    GAdmin->Open(QString::fromUtf8(conninfo));
    GName = QStringLiteral("vtl_schema_") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    GAdmin->ExecScript(QStringLiteral("CREATE DATABASE ") + GName);
    GPg = new TPgConnection;
    GPg->Open(QString::fromUtf8(conninfo) + QStringLiteral(" dbname=") + GName);
    CreatePgSchema(*GPg, ESeed::Demo);
  }
  static void Stop() {
    delete GPg;
    if (GAdmin) GAdmin->ExecScript(QStringLiteral("DROP DATABASE IF EXISTS ") + GName);
    delete GAdmin;
    delete GSqlite;
    delete GDir;
    GPg = nullptr;
    GAdmin = nullptr;
    GSqlite = nullptr;
    GDir = nullptr;
  }
  static inline QTemporaryDir *GDir = nullptr;
  static inline TServerDb *GSqlite = nullptr;
  static inline TPgConnection *GAdmin = nullptr;
  static inline TPgConnection *GPg = nullptr;
  static inline QString GName;
};

constexpr char kSkipLine[] = "VTL_PG_CONNINFO is not set: run through scripts/with_pg.sh (the test command does)";

class PgSchema : public ::testing::TestWithParam<TCase> {
 protected:
  static void SetUpTestSuite() { TStorages::Start(); }
  static void TearDownTestSuite() { TStorages::Stop(); }
  void SetUp() override {
    if (!TStorages::GPg) GTEST_SKIP() << kSkipLine;
  }
};

TEST_P(PgSchema, AnswersAsTheSqliteFileDoes) {
  const TCase &c = GetParam();
  auto lite = TStorages::GSqlite->Acquire();
  lite->SetMode(EAccessMode::Server);
  TPgConnection *GPg = TStorages::GPg;
  auto forSqlite = [](const char *Isql) { return RewriteSql(QString::fromUtf8(Isql), ESqlTarget::Sqlite); };
  auto forPg = [](const char *Isql) { return RewriteSql(QString::fromUtf8(Isql), ESqlTarget::Postgres); };
  for (const char *s : c.Setup) {
    lite->Exec(forSqlite(s));
    GPg->ExecScript(forPg(s));
  }
  QString fromSqlite = lite->Scalar(forSqlite(c.Query)).toString();
  QString fromPg = GPg->Scalar(forPg(c.Query));
  EXPECT_FALSE(fromSqlite.isEmpty());
  EXPECT_EQ(fromPg, fromSqlite);
  if (c.Expected) {
    EXPECT_EQ(fromPg, QString::fromUtf8(c.Expected));
  }
}

INSTANTIATE_TEST_SUITE_P(Storages, PgSchema, ::testing::ValuesIn(kCases), vtl::test::TCaseName());

// A page condition may only read the public tables and views, and only for
// the statement time limit: on SQLite through the authorizer and the
// progress handler, on PostgreSQL through a read-only transaction under the
// reader role with a statement time-out.
struct TConditionCase {
  const char *Name;
  const char *Condition;
  bool Refused;
};
VTL_PRINT_CASE(TConditionCase)

const TConditionCase kConditions[] = {
    {"Plain", "Foruminfo1 = 26", false},
    {"ClientDialect", "[Foruminfo1] = 26 and isnull(ReceiverUserId, 0) = 0", false},
    {"ServerOwnTable", "InfoId > (SELECT count(*) FROM WL_NewInfoMark)", true},
    {"KeySequence", "nextval('wl_info_infoid_seq') > 0", true},
    {"RunsPastTheLimit", "(SELECT count(*) FROM WL_Addr a, WL_Addr b, WL_Addr c) > 0", true},
};

class PgCondition : public ::testing::TestWithParam<TConditionCase> {
 protected:
  static void SetUpTestSuite() { TStorages::Start(); }
  static void TearDownTestSuite() { TStorages::Stop(); }
  void SetUp() override {
    if (!TStorages::GPg) GTEST_SKIP() << kSkipLine;
  }
};

TEST_P(PgCondition, OnlyReadsPublicDataWithinTheLimit) {
  const TConditionCase &c = GetParam();
  constexpr int kLimitMs = 1000;
  QString condition = QString::fromUtf8(c.Condition);
  // SQLite: GetPage's count under a request's time limit.
  auto lite = TStorages::GSqlite->Acquire();
  const TRequestLimits limits{std::chrono::milliseconds(kLimitMs), nullptr};
  const TRequestScope scope(limits);
  const TProcCall call =
      PlanStatement(
          QStringLiteral("exec GetPage @tblName = 'VInfo', @fldName = 'InfoId', @doCount = 1, @strWhere = '%1'")
              .arg(QString(condition).replace(QLatin1Char('\''), QStringLiteral("''"))))
          .Call;
  const TProcedures procs{TProcSettings{}};
  TPgConnection &pg = *TStorages::GPg;
  const QString user = pg.Scalar(QStringLiteral("SELECT current_user"));
  const QString pgSql =
      QStringLiteral("SELECT count(*) FROM VInfo WHERE (%1)").arg(RewriteSql(condition, ESqlTarget::Postgres));
  if (c.Refused) {
    EXPECT_THROW(procs.GetPage(*lite, call), ESqlError);
    EXPECT_THROW(pg.ReadOnlyQuery(pgSql, kLimitMs), ESqlError);
  } else {
    const TResultSet rs = procs.GetPage(*lite, call);
    const TPgRows rows = pg.ReadOnlyQuery(pgSql, kLimitMs);
    ASSERT_EQ(rs.Rows.size(), 1u);
    ASSERT_EQ(rows.Rows.size(), 1u);
    EXPECT_GT(rs.Rows[0][0].toLongLong(), 0);
    EXPECT_EQ(*rows.Rows[0][0], rs.Rows[0][0].toString());
  }
  // The connection is itself again: no transaction, no role left over.
  EXPECT_EQ(pg.Scalar(QStringLiteral("SELECT current_user")), user);
  EXPECT_EQ(pg.Scalar(QStringLiteral("SELECT count(*) FROM WL_NewInfoMark")), QStringLiteral("0"));
}

INSTANTIATE_TEST_SUITE_P(Storages, PgCondition, ::testing::ValuesIn(kConditions), vtl::test::TCaseName());

#else

TEST(PgSchema, SkippedWithoutLibpq) {
  GTEST_SKIP() << "VTLServer was built without PostgreSQL storage (libpq not installed): " << std::size(kCases)
               << " storage cases skipped";
}

#endif

}  // namespace
