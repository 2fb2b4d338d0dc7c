// On PostgreSQL the packet written straight from a result is byte for byte
// the packet of the shaped result set (what the SQLite storage sends): over
// the public tables and views of the demo data and a table of every declared
// kind; values the direct writer does not cover leave it to the result set.
// And the statements a connection keeps prepared stay right when they are
// let go, rolled back around, failed and rebuilt under.
#include <gtest/gtest.h>

#include "TestClient.h"
#include "support/Printers.h"

#ifdef VTL_HAVE_PG
#include "db/DbConnection.h"
#include "db/pg/PgConnection.h"
#include "db/pg/PgSchema.h"
#include "net/PacketEncoder.h"
#include "platform/data/ClientDataSet.h"
#include "proc/PgPacket.h"
#endif

using namespace vtl;
using namespace vtl::server;
using namespace vtl::server::test;

#ifdef VTL_HAVE_PG

namespace {

struct TCase {
  const char *Name;
  const char *Sqlite;  // the text the mirror shapes
  const char *Pg;      // the text PostgreSQL runs (nullptr: the same)
  bool Direct;         // the direct writer covers it
};
VTL_PRINT_CASE(TCase)

const char kKindsSqlite[] =
    "CREATE TABLE Kinds(Id INTEGER PRIMARY KEY, s SMALLINT, i INTEGER, l BIGINT, b BIT, f FLOAT, d DATETIME, "
    "v VARCHAR(20), w VARCHAR(300), m TEXT, p IMAGE)";
const char kKindsPg[] =
    "CREATE TABLE Kinds(Id integer PRIMARY KEY, s smallint, i integer, l bigint, b smallint, f double precision, "
    "d timestamp(0), v varchar(20), w varchar(300), m text, p bytea)";

class PgPacket : public ::testing::TestWithParam<TCase> {
 protected:
  static void SetUpTestSuite() {
    if (qEnvironmentVariableIsEmpty("VTL_PG_CONNINFO")) return;
    GPg = new TPgConnection;
    GPg->Open(FreshPgDatabase());
    CreatePgSchema(*GPg, ESeed::Demo);
    GPg->ExecScript(QString::fromLatin1(kKindsPg));
    GPg->ExecScript(QStringLiteral("GRANT SELECT ON Kinds TO ") + QLatin1String(kPgReaderRole));
    GPg->Query(QStringLiteral("INSERT INTO Kinds(Id) VALUES (1)"));
    GPg->Query(QStringLiteral("INSERT INTO Kinds VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11::bytea)"),
               {QStringLiteral("2"), QStringLiteral("-5"), QStringLiteral("2147483647"), QStringLiteral("9000000000"),
                QStringLiteral("1"), QStringLiteral("3.25"), QStringLiteral("2026-12-15 08:05:00"),
                QStringLiteral("河北顺达物流"), QString(260, QLatin1Char('x')),
                QStringLiteral("长文本：石家庄→广州，钢材30吨。"), QStringLiteral("\\x00ff10")});
    GPg->Query(QStringLiteral("INSERT INTO Kinds VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11::bytea)"),
               {QStringLiteral("3"), QStringLiteral("0"), QStringLiteral("-1"), QStringLiteral("-9000000000"),
                QStringLiteral("0"), QStringLiteral("2"), QStringLiteral("1999-01-01 23:59:59"), QString(), QString(),
                QString(), QStringLiteral("\\x")});
    GPg->Query(
        QStringLiteral("INSERT INTO Kinds VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11::bytea)"),
        {QStringLiteral("4"), QStringLiteral("32767"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("5"),
         QStringLiteral("-0.5"), QStringLiteral("2000-02-29 00:00:00"), QStringLiteral("abc中文d"),
         QStringLiteral("上海"), QStringLiteral("ascii"), QStringLiteral("\\xffffffff")});
  }
  static void TearDownTestSuite() {
    delete GPg;
    GPg = nullptr;
  }
  void SetUp() override {
    if (!GPg) GTEST_SKIP() << "VTL_PG_CONNINFO is not set: run through scripts/with_pg.sh (the test command does)";
    // The mirror is the calling thread's: it learns the table once.
    if (MirrorConnection()
            .CachedScalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'Kinds'"), {})
            .toInt() == 0)
      MirrorConnection().ExecScript(QString::fromLatin1(kKindsSqlite));
  }
  static inline TPgConnection *GPg = nullptr;
};

TEST_P(PgPacket, WritesTheShapedResultsPacket) {
  const TCase &c = GetParam();
  const TMirrorShape shape = MirrorShape(QString::fromUtf8(c.Sqlite), EAccessMode::Server);
  const TPgResult result = GPg->ReadOnlyResult(QString::fromUtf8(c.Pg ? c.Pg : c.Sqlite), 0);
  const QByteArray expected = EncodeResultSet(ShapedResult(RowsOf(result.get()), shape));
  ASSERT_GT(expected.size(), 24);
  const auto direct = WritePgPacket(result.get(), shape);
  EXPECT_EQ(direct.has_value(), c.Direct);
  if (direct) {
    EXPECT_EQ(*direct, expected);
  }
  EXPECT_EQ(vtl::server::PgPacket(result.get(), shape), expected);
  TClientDataSet ds;
  ds.LoadFromPacket(expected);
  EXPECT_EQ(ds.FieldCount(), int(shape.Columns.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Sources, PgPacket,
    ::testing::Values(
        TCase{"VInfoPage", "SELECT * FROM VInfo WHERE (Foruminfo1 = 26) ORDER BY \"InfoId\" DESC LIMIT 100",
              "SELECT * FROM vinfo WHERE (foruminfo1 = 26) ORDER BY infoid DESC LIMIT 100", true},
        TCase{"VInfoFind", "SELECT * FROM VInfoFind", nullptr, true},
        TCase{"VInfoOld", "SELECT * FROM VInfoOld", nullptr, true},
        TCase{"WL_info", "SELECT * FROM WL_info", nullptr, true},
        TCase{"WL_UserInfo", "SELECT * FROM WL_UserInfo", nullptr, true},
        TCase{"WL_UserPic", "SELECT * FROM WL_UserPic", nullptr, true},
        TCase{"VFriends", "SELECT * FROM VFriends", nullptr, true},
        TCase{"VSendBargain", "SELECT * FROM VSendBargain", nullptr, true},
        TCase{"WL_Addr", "SELECT * FROM WL_Addr", nullptr, true},
        TCase{"WL_Foruminfo", "SELECT * FROM WL_Foruminfo", nullptr, true},
        TCase{"WL_VIP", "SELECT * FROM WL_VIP", nullptr, true}, TCase{"WL_AD", "SELECT * FROM WL_AD", nullptr, true},
        TCase{"AllKinds", "SELECT * FROM Kinds ORDER BY Id", nullptr, true},
        TCase{"NoRows", "SELECT * FROM Kinds WHERE Id < 0", nullptr, true},
        TCase{"ExpressionsWithoutType",
              "SELECT InfoId, InfoId * 2 AS twice, InfoId / 4.0 AS quarter, substr(Info, 1, 20) || '' AS text, "
              "NULL AS empty, CASE WHEN InfoId % 2 = 0 THEN NULL ELSE InfoId END AS sometimes, "
              "datetime(publishTime) AS stamp, x'0102' AS bytes FROM WL_info ORDER BY InfoId",
              "SELECT InfoId, InfoId * 2 AS twice, InfoId / 4.0 AS quarter, substr(Info, 1, 20) || '' AS text, "
              "NULL AS empty, CASE WHEN InfoId % 2 = 0 THEN NULL ELSE InfoId END AS sometimes, "
              "publishTime::timestamp(0) AS stamp, '\\x0102'::bytea AS bytes FROM WL_info ORDER BY InfoId",
              true},
        TCase{"BigValueInAnIntegerColumn", "SELECT Id, i FROM Kinds ORDER BY Id",
              "SELECT Id, l AS i FROM Kinds ORDER BY Id", false},
        TCase{"IntegerPastIntAfterTheFirst", "SELECT CASE WHEN Id = 1 THEN 1 ELSE 9000000000 END AS n FROM Kinds",
              "SELECT CASE WHEN Id = 1 THEN 1 ELSE 9000000000 END AS n FROM Kinds ORDER BY Id", false},
        TCase{"NotANumber", "SELECT 0.5 AS x", "SELECT 'NaN'::float8 AS x", false},
        TCase{"LongTextInAShortColumn", "SELECT Id, v FROM Kinds", "SELECT Id, repeat(v, 40) AS v FROM Kinds", false}),
    vtl::test::TCaseName());

// Connections keep the statements they run prepared, and let the least used
// go past a bound: every read stays right, none is left behind on the
// server, and a statement rolled back around, failed or rebuilt under keeps
// working.
TEST_F(PgPacket, KeptStatementsStayRight) {
  TPgConnection c;
  c.Open(QString::fromUtf8(qgetenv("VTL_PG_CONNINFO")) + QStringLiteral(" dbname=") +
         GPg->Scalar(QStringLiteral("SELECT current_database()")));
  auto read = [&](int In) {
    const TPgRows rows = c.ReadOnlyQuery(QStringLiteral("SELECT %1 AS n, count(*) AS k FROM WL_VIP").arg(In), 0);
    return rows.Rows.at(0).at(0).value_or(QString());
  };
  for (int round = 0; round < 2; ++round)
    for (int i = 0; i < 150; ++i) ASSERT_EQ(read(i), QString::number(i));
  const int kept = c.Scalar(QStringLiteral("SELECT count(*) FROM pg_prepared_statements")).toInt();
  EXPECT_GT(kept, 3);
  EXPECT_LE(kept, 64 + 4);

  // A server statement kept inside a transaction that rolled back.
  const QString one = QStringLiteral("SELECT $1::int + 1");
  c.ExecScript(QStringLiteral("BEGIN"));
  EXPECT_EQ(c.Scalar(one, {QStringLiteral("1")}), QStringLiteral("2"));
  c.ExecScript(QStringLiteral("ROLLBACK"));
  EXPECT_EQ(c.Scalar(one, {QStringLiteral("2")}), QStringLiteral("3"));

  // A kept read that fails when it runs, then runs again.
  const QString divide = QStringLiteral("SELECT 1 / (count(*) - %1) AS x FROM WL_VIP");
  const int vips = c.Scalar(QStringLiteral("SELECT count(*) FROM WL_VIP")).toInt();
  for (int i = 0; i < 2; ++i) EXPECT_THROW(c.ReadOnlyQuery(divide.arg(vips), 0), ESqlError);
  EXPECT_EQ(c.ReadOnlyQuery(divide.arg(vips - 1), 0).Rows.at(0).at(0), QStringLiteral("1"));
  EXPECT_EQ(c.Scalar(QStringLiteral("SELECT current_user")), GPg->Scalar(QStringLiteral("SELECT current_user")));

  // The views rebuilt under a kept page read (as every node's start does).
  const QString page = QStringLiteral("SELECT count(*) FROM (SELECT * FROM vinfo ORDER BY infoid LIMIT 5) p");
  const QString before = *c.ReadOnlyQuery(page, 0).Rows.at(0).at(0);
  for (const QString &s : PgViewStatements()) GPg->ExecScript(s);
  EXPECT_EQ(*c.ReadOnlyQuery(page, 0).Rows.at(0).at(0), before);
}

}  // namespace

#else

TEST(PgPacket, SkippedWithoutLibpq) { GTEST_SKIP() << "VTLServer was built without PostgreSQL storage"; }

#endif
