/*
 * Runs RefreshAddrTables on a small tree of places and checks the names and ancestor ids it
 * derives in WL_Addr and the rows it builds in WL_AddrList. Each test first adds places through
 * the fixture, then refreshes over the fixture's connection FConn, and reads the result back with
 * plain SQL. Besides the normal output, the tests pin down the order of the progress calls, the
 * result of a second run, and the limit of 99 children in one row. A refused refresh must throw
 * ELocalDbError and leave both tables as they were.
 */
#include <gtest/gtest.h>

#include <vector>

#include "LocalFixture.h"
#include "local/AddrRefresh.h"
#include "local/LocalConnection.h"

using namespace vtl;
using vtl::test::TLocalDbFixture;

namespace {

struct TDerived {
  QString fullName;
  QVariantList ids;  // AddrID1..AddrID5
};

class AddrRefreshTest : public TLocalDbFixture {
 protected:
  TDerived Derived(int IaddrId) {
    TLocalStatement q(FConn,
                      "SELECT AddrFullName, AddrID1, AddrID2, AddrID3, AddrID4, AddrID5"
                      " FROM WL_Addr WHERE AddrID = ?1");
    q.Bind(1, IaddrId);
    EXPECT_TRUE(q.Step());
    TDerived d{q.Column(0).toString(), {}};
    // Column 0 is the name, so the loop index equals the number in AddrID1 to AddrID5.
    for (int i = 1; i <= 5; ++i) d.ids << q.Column(i);
    return d;
  }
  // Every WL_AddrList row as "GuoJia|ShengFen|DiShi|Xian1|Xian2|..." up to the
  // last filled Xian column.
  QStringList AddrList(const QString &Iwhere = QString()) {
    TLocalStatement q(FConn, "SELECT * FROM WL_AddrList " + Iwhere + " ORDER BY ID");
    QStringList rows;
    while (q.Step()) {
      QStringList cells;
      // Starts at 1 to leave out the ID, which depends on the order of insertion.
      for (int i = 1; i < q.ColumnCount(); ++i) {
        QVariant v = q.Column(i);
        // Columns 1 to 3 are kept as "<null>" when empty; from column 4 on, the first null ends
        // the row.
        if (i > 3 && v.isNull()) break;
        cells << (v.isNull() ? QStringLiteral("<null>") : v.toString());
      }
      rows << cells.join('|');
    }
    return rows;
  }
};

QVariantList Ids(QVariant a, QVariant b, QVariant c, QVariant d, QVariant e) { return {a, b, c, d, e}; }

TEST_F(AddrRefreshTest, FullNamesAndAncestorColumns) {
  SeedPlaces();
  RefreshAddrTables(FConn);
  // An invalid QVariant, equal to what a null column reads as.
  const QVariant n;
  // An id stands in the column of its level. Place 200 has 3 in AddrID2, 110 in AddrID3 and itself
  // in AddrID4, and the names of these three, joined by "-", make its full name.
  struct {
    int id;
    const char *full;
    QVariantList ids;
  } cases[] = {
      {1, "全国", Ids(1LL, n, n, n, n)},
      {2, "北京", Ids(n, 2LL, n, n, n)},  // level 2: its own name and id only
      {100, "北京-朝阳", Ids(n, 2LL, 100LL, n, n)},
      {200, "河北-石家庄-正定", Ids(n, 3LL, 110LL, 200LL, n)},
      {20, "中国", Ids(n, 20LL, n, n, n)},
      {120, "日本-东京", Ids(n, 21LL, 120LL, n, n)},
      // Below "中国" the country is left out of the name and of the columns.
      {130, "上海-浦东", Ids(n, n, 30LL, 130LL, n)},
      {230, "广东-广州-番禺", Ids(n, n, 31LL, 131LL, 230LL)},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.id);
    TDerived d = Derived(c.id);
    EXPECT_EQ(d.fullName, QString::fromUtf8(c.full));
    EXPECT_EQ(d.ids, c.ids);
  }
}

TEST_F(AddrRefreshTest, PlaceListRowsPerCityMunicipalityAndCountry) {
  SeedPlaces();
  RefreshAddrTables(FConn);
  // Xian1 holds ":" and the children follow from Xian2 on, so a city without children, such as 保定,
  // ends at the colon.
  EXPECT_EQ(AddrList("WHERE GuoJia IS NULL"),
            QStringList({"<null>|北京|北京|:|海淀|朝阳", "<null>|河北|石家庄|:|正定|栾城", "<null>|河北|保定|:"}));
  // Where a level is missing, the name above it is repeated: 上海 fills both province and city, and
  // 日本 fills all three columns.
  EXPECT_EQ(AddrList("WHERE GuoJia IS NOT NULL"),
            QStringList({"中国|上海|上海|:|浦东", "中国|广东|广州|:|番禺", "日本|日本|日本|:|东京|大阪"}));
}

TEST_F(AddrRefreshTest, ProgressCoversRowsThenProvincesThenCountries) {
  SeedPlaces();
  std::vector<std::pair<int, int>> seen;
  RefreshAddrTables(FConn, [&](int p, int m) { seen.emplace_back(p, m); });
  // Each phase counts from 1 to its own maximum: 19 places at indexes 0 to 18, two provinces at 19
  // and 20, two countries at 21 and 22.
  ASSERT_EQ(seen.size(), 19u + 2u + 2u);
  EXPECT_EQ(seen.front(), std::make_pair(1, 19));
  EXPECT_EQ(seen[18], std::make_pair(19, 19));
  EXPECT_EQ(seen[20], std::make_pair(2, 2));
  EXPECT_EQ(seen.back(), std::make_pair(2, 2));
}

TEST_F(AddrRefreshTest, RefreshTwiceGivesTheSameList) {
  SeedPlaces();
  RefreshAddrTables(FConn);
  QStringList first = AddrList();
  RefreshAddrTables(FConn);
  EXPECT_EQ(AddrList(), first);
  EXPECT_EQ(Scalar("SELECT min(ID) FROM WL_AddrList").toInt(), 1);  // a new table restarts IDs
}

TEST_F(AddrRefreshTest, CityWithNinetyNineChildrenFillsXian100) {
  AddPlace(1, -1, 1, false, "全国");
  AddPlace(3, 1, 2, false, "河北");
  AddPlace(110, 3, 3, false, "石家庄");
  // Child i lands in column Xian(i + 2), because Xian1 is taken by the colon; the last one, i =
  // 98, fills Xian100.
  for (int i = 0; i < 99; ++i) AddPlace(1000 + i, 110, 4, false, QString("县%1").arg(i));
  RefreshAddrTables(FConn);
  EXPECT_EQ(Scalar("SELECT Xian100 FROM WL_AddrList").toString(), "县98");
}

TEST_F(AddrRefreshTest, CityWithMoreThanNinetyNineChildrenIsRefusedAndNothingChanges) {
  SeedPlaces();
  RefreshAddrTables(FConn);
  const QStringList before = AddrList();
  // 保定 has no children in the seed, so these make exactly 100, one more than the columns can hold.
  for (int i = 0; i < 100; ++i) AddPlace(1000 + i, 111, 4, false, QString("县%1").arg(i));
  // Cleared so that any name written before the refusal would show up in the count below.
  FConn.ExecSQL("UPDATE WL_Addr SET AddrFullName = NULL");
  try {
    RefreshAddrTables(FConn);
    FAIL() << "a city with 100 children was stored";
  } catch (const ELocalDbError &e) {
    EXPECT_TRUE(e.Message().contains(QStringLiteral("保定"))) << e.Message().toStdString();
    EXPECT_TRUE(e.Message().contains("100"));
  }
  EXPECT_EQ(AddrList(), before);
  EXPECT_EQ(Scalar("SELECT count(AddrFullName) FROM WL_Addr").toInt(), 0);
  // The connection is usable afterwards (no transaction left open).
  FConn.ExecSQL("BEGIN; COMMIT;");
}

TEST_F(AddrRefreshTest, ForeignCountryWithTooManyChildrenIsRefusedToo) {
  // These places carry the flag that sets foreign ones apart; here the children hang directly on
  // the country, and the same limit applies to its row.
  AddPlace(19, -1, 1, true, "全球");
  AddPlace(21, 19, 2, true, "日本");
  for (int i = 0; i < 100; ++i) AddPlace(1000 + i, 21, 3, true, QString("市%1").arg(i));
  EXPECT_THROW(RefreshAddrTables(FConn), ELocalDbError);
}

TEST_F(AddrRefreshTest, BadLevelOrMissingParentIsHandled) {
  AddPlace(1, -1, 1, false, "全国");
  AddPlace(5, 999, 3, false, "孤儿");  // its parent is gone: the name stays its own
  RefreshAddrTables(FConn);
  EXPECT_EQ(Derived(5).fullName, "孤儿");

  // The level is 7 under an existing parent, so only the level can be the reason for the refusal,
  // and the message must name the place.
  AddPlace(6, 1, 7, false, "七级");
  try {
    RefreshAddrTables(FConn);
    FAIL() << "a level outside 1..5 was accepted";
  } catch (const ELocalDbError &e) {
    EXPECT_TRUE(e.Message().contains(QStringLiteral("七级")));
  }
}

}  // namespace
