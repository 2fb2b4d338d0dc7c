// The packet written straight from a statement's rows is byte for byte the
// packet of the result set read through Fetch: over every public table and
// view of the demo data, and over a table of every declared kind with NULLs,
// Chinese text, empty strings and blobs, long strings, dates and numbers.
// Values the direct writer does not cover leave it to the result set.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QTemporaryDir>

#include "db/ServerDb.h"
#include "net/PacketEncoder.h"
#include "platform/data/ClientDataSet.h"
#include "protocol/AnsiCodec.h"
#include "support/Printers.h"

using namespace vtl;
using namespace vtl::server;

namespace {

struct TCase {
  const char *Name;
  const char *Sql;
  bool Direct;  // the direct writer covers it
};
VTL_PRINT_CASE(TCase)

class PacketWriter : public ::testing::TestWithParam<TCase> {
 protected:
  static void SetUpTestSuite() {
    GDir = new QTemporaryDir;
    GDb = new TServerDb(GDir->path() + QStringLiteral("/server.db"), ESeed::Demo);
    auto conn = GDb->Acquire();
    conn->SetMode(EAccessMode::Server);
    conn->ExecScript(
        QString::fromUtf8(
            "CREATE TABLE Kinds(Id INTEGER PRIMARY KEY, s SMALLINT, i INTEGER, l BIGINT, b BIT, f FLOAT, d DATETIME, "
            "v VARCHAR(20), w VARCHAR(300), m TEXT, p IMAGE);"
            "INSERT INTO Kinds(Id) VALUES (1);"
            "INSERT INTO Kinds VALUES (2, -5, 2147483647, 9000000000, 1, 3.25, '2026-12-15 08:05:00', '河北顺达物流', "
            "'") +
        QString(260, QLatin1Char('x')) +
        QString::fromUtf8(
            "', '长文本：石家庄→广州，钢材30吨。', x'00FF10');"
            "INSERT INTO Kinds VALUES (3, 0, -1, -9000000000, 0, 2, '2026-02-30 00:00:00', '', '', '', x'');"
            "INSERT INTO Kinds VALUES (4, 32767, 0, 0, 5, -0.5, '1999-01-01 23:59:59', 'abc中文d', '上海', 'ascii', "
            "x'ffffffff');"
            "CREATE TABLE TextInInteger(Id INTEGER PRIMARY KEY, i INTEGER);"
            "INSERT INTO TextInInteger VALUES (1, 5), (2, 'twelve');"
            "CREATE TABLE LongInShort(Id INTEGER PRIMARY KEY, v VARCHAR(10));"
            "INSERT INTO LongInShort VALUES (1, 'short'), (2, '") +
        QString(130, QChar(0x4E2D)) + QStringLiteral("');"));
    // Every character of the basic plane (a surrogate never stands alone),
    // in short pieces so that a string column holds them too; characters
    // the code page lacks, text outside the basic plane and malformed UTF-8.
    conn->ExecScript(
        QStringLiteral("CREATE TABLE Plane(Id INTEGER PRIMARY KEY, v VARCHAR(200), m TEXT);"
                       "CREATE TABLE OddText(Id INTEGER PRIMARY KEY, v VARCHAR(20), m TEXT);"
                       "INSERT INTO OddText VALUES (1, 'a' || char(0x1F600) || 'b', char(0x10000, 0x4E2D)),"
                       " (2, char(0x0E01, 0x4E2D, 0x0151), char(0x20AC, 0x0E01)),"
                       " (3, CAST(x'E4B8' AS TEXT), CAST(x'61C0AF' AS TEXT)),"
                       " (4, CAST(x'EDA080' AS TEXT), CAST(x'FF' AS TEXT)),"
                       " (5, CAST(x'E4B8AD00E4B8AD' AS TEXT), CAST(x'41004E' AS TEXT));"));
    QString piece;
    int id = 0;
    for (char32_t u = 1; u <= 0x10000; ++u) {
      if (u < 0x10000 && (u < 0xD800 || u > 0xDFFF)) piece += QChar(char16_t(u));
      if (piece.size() == 100 || (u == 0x10000 && !piece.isEmpty())) {
        conn->Exec(QStringLiteral("INSERT INTO Plane VALUES (?, ?, ?)"),
                   {QVariant(++id), QVariant(piece), QVariant(piece + piece)});
        piece.clear();
      }
    }
  }
  static void TearDownTestSuite() {
    delete GDb;
    delete GDir;
  }
  static inline QTemporaryDir *GDir = nullptr;
  static inline TServerDb *GDb = nullptr;
};

TEST_P(PacketWriter, WritesTheResultSetsPacket) {
  auto conn = GDb->Acquire();
  conn->SetMode(EAccessMode::Server);
  TStatement st = conn->Prepare(QString::fromUtf8(GetParam().Sql));
  const QByteArray expected = EncodeResultSet(conn->Fetch(st.get()));
  sqlite3_reset(st.get());
  ASSERT_GT(expected.size(), 24);
  const auto direct = EncodeStatement(*conn, st.get());
  sqlite3_reset(st.get());
  EXPECT_EQ(direct.has_value(), GetParam().Direct);
  if (direct) {
    EXPECT_EQ(*direct, expected);
  }
  // The reply's way: the direct packet, or the result set's when there is none.
  EXPECT_EQ(EncodeQuery(*conn, st.get()), expected);
  sqlite3_reset(st.get());
  // And the client reads it.
  TClientDataSet ds;
  ds.LoadFromPacket(expected);
  EXPECT_EQ(ds.FieldCount(), sqlite3_column_count(st.get()));
}

INSTANTIATE_TEST_SUITE_P(
    Sources, PacketWriter,
    ::testing::Values(
        TCase{"VInfoPage",
              "SELECT * FROM VInfo WHERE (Foruminfo1 = 26) ORDER BY \"InfoId\" DESC, \"InfoId\" DESC LIMIT 100", true},
        TCase{"VInfoFind", "SELECT * FROM VInfoFind", true}, TCase{"VInfoOld", "SELECT * FROM VInfoOld", true},
        TCase{"WL_info", "SELECT * FROM WL_info", true}, TCase{"WL_UserInfo", "SELECT * FROM WL_UserInfo", true},
        TCase{"WL_UserPic", "SELECT * FROM WL_UserPic", true}, TCase{"WL_Friends", "SELECT * FROM WL_Friends", true},
        TCase{"VFriends", "SELECT * FROM VFriends", true}, TCase{"WL_bargain", "SELECT * FROM WL_bargain", true},
        TCase{"VSendBargain", "SELECT * FROM VSendBargain", true}, TCase{"WL_Addr", "SELECT * FROM WL_Addr", true},
        TCase{"WL_Foruminfo", "SELECT * FROM WL_Foruminfo", true}, TCase{"WL_VIP", "SELECT * FROM WL_VIP", true},
        TCase{"WL_VIPLeiXing", "SELECT * FROM WL_VIPLeiXing", true}, TCase{"WL_AD", "SELECT * FROM WL_AD", true},
        TCase{"AllKinds", "SELECT * FROM Kinds ORDER BY Id", true},
        TCase{"NoRows", "SELECT * FROM Kinds WHERE Id < 0", true},
        TCase{"TextInAnIntegerColumn", "SELECT * FROM TextInInteger", false},
        TCase{"LongTextInAShortColumn", "SELECT * FROM LongInShort", false},
        TCase{"ExpressionsWithoutType",
              "SELECT InfoId, InfoId * 2 AS twice, InfoId / 3.0 AS third, substr(Info, 1, 20) || '' AS text, NULL AS "
              "empty, "
              "CASE WHEN InfoId % 2 = 0 THEN NULL ELSE InfoId END AS sometimes, x'0102' AS bytes FROM WL_info",
              true},
        TCase{"IntegerPastIntAfterTheFirst", "SELECT CASE WHEN Id = 1 THEN 1 ELSE 9000000000 END AS n FROM Kinds",
              false},
        TCase{"MixedStorageWithoutType", "SELECT CASE WHEN Id = 1 THEN 'one' ELSE Id END AS n FROM Kinds", false},
        TCase{"EveryCharacterOfTheBasicPlane", "SELECT * FROM Plane ORDER BY Id", true},
        TCase{"MissingOutsideAndMalformedText", "SELECT * FROM OddText ORDER BY Id", true}),
    vtl::test::TCaseName());

// The same packets under other code pages: a table of text in the code page
// is built for each, and text it cannot take goes the slow way (GB18030 and
// UTF-8 have characters of three and four bytes).
class PacketWriterCodePage : public PacketWriter {
 protected:
  void TearDown() override { SetAnsiCodePage(QStringLiteral("GBK")); }
};

TEST_F(PacketWriterCodePage, WritesTheResultSetsPacketUnderEachCodePage) {
  auto conn = GDb->Acquire();
  conn->SetMode(EAccessMode::Server);
  for (const char *codePage : {"WINDOWS-1252", "GB18030", "SHIFT_JIS", "BIG5", "UTF-8", "GBK"}) {
    ASSERT_TRUE(SetAnsiCodePage(QLatin1String(codePage))) << codePage;
    for (const char *sql :
         {"SELECT * FROM Kinds ORDER BY Id", "SELECT * FROM Plane ORDER BY Id", "SELECT * FROM OddText ORDER BY Id"}) {
      TStatement st = conn->Prepare(QLatin1String(sql));
      const QByteArray expected = EncodeResultSet(conn->Fetch(st.get()));
      sqlite3_reset(st.get());
      // A value past 254 bytes in the code page needs the wider prefix the
      // result set's encoder gives it: the direct writer may leave it.
      const auto direct = EncodeStatement(*conn, st.get());
      sqlite3_reset(st.get());
      if (direct) {
        EXPECT_TRUE(*direct == expected) << codePage << ": " << sql;
      }
      EXPECT_TRUE(EncodeQuery(*conn, st.get()) == expected) << codePage << ": " << sql;
      sqlite3_reset(st.get());
    }
  }
}

}  // namespace
