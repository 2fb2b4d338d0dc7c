/*
 * Pins the exact text of the listing queries and the small rules behind them: trimming and joining
 * where clauses, counting pages, quoting keywords and choosing a table by caption. Each test
 * passes literals to plain functions and compares whole results, so no server is needed. A changed
 * space, comma or letter case in a statement fails a test.
 */
#include <gtest/gtest.h>

#include "board/InfoSql.h"

using namespace vtl::board;

TEST(InfoSqlTest, CleanWhereDropsLeadingAndTrailingWords) {
  const struct {
    const char *in, *out;
  } cases[] = {
      {"", ""},
      {"   ", ""},
      {" and departure1 = 2 and ReceiverUserId = 0 ", "departure1 = 2 and ReceiverUserId = 0"},
      {"where Foruminfo1 = 26", "Foruminfo1 = 26"},
      {"and where  a = 1 and", "a = 1"},
      {"  Foruminfo1 = 26 and ReceiverUserId = 0 ", "Foruminfo1 = 26 and ReceiverUserId = 0"},
      {"And a = 1", "And a = 1"},   // case-sensitive
      {"android = 1", "roid = 1"},  // the first three characters, as the rule says
      {"and", ""},
  };
  for (const auto &c : cases) EXPECT_EQ(CleanWhere(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(InfoSqlTest, CombineWhere) {
  EXPECT_EQ(CombineWhere("", ""), "");
  EXPECT_EQ(CombineWhere("", " and d = 1"), " and d = 1");
  EXPECT_EQ(CombineWhere(" F = 2", ""), " F = 2");
  // The join adds one space of its own, so the leading space of the second part makes two.
  EXPECT_EQ(CombineWhere(" F = 2", " and d = 1"), " F = 2  and d = 1");
}

TEST(InfoSqlTest, PageCountHoldsOnlyPagesWithRows) {
  // A started page counts as a whole one: at 100 rows a page, 200 rows need 2 pages and 201 need
  // 3. No rows still give 1.
  const std::pair<qint64, int> cases[] = {{0, 1}, {1, 1}, {99, 1}, {100, 1}, {101, 2}, {200, 2}, {201, 3}, {250, 3}};
  for (const auto &[total, pages] : cases) EXPECT_EQ(PageCount(total, 100), pages) << total;
}

TEST(InfoSqlTest, StatementTexts) {
  // The page argument counts from zero and @pageindex from one, so 2 becomes 3.
  EXPECT_EQ(InfoPageSql(false, 100, 2, "Foruminfo1 = 26", 7),
            "exec GetPage @tblName = 'VInfo',@fldName ='infoId',@doCount = 0,@pageSize=100,@pageindex=3,"
            "@OrderType=1,@strWhere ='Foruminfo1 = 26',@UserId=7");
  // %1 and %2 in the clause must come through untouched; chained arg() calls would put later
  // values into them.
  EXPECT_EQ(InfoPageSql(true, 100, 0, " a %1 %2", 7),
            "exec GetPage @tblName = 'VInfo',@fldName ='InfoId',@doCount = 1,@pageSize=100,@pageindex=1,"
            "@OrderType=1,@strWhere =' a %1 %2',@UserId=7");
  EXPECT_EQ(InfoFindPageSql(false, "VInfoOld", 100, 0, "x"),
            "exec GetPage @tblName = 'VInfoOld',@fldName ='InfoId',@doCount = 0,@pageSize=100,@pageindex=1,"
            "@OrderType=1,@strWhere ='x'");
  EXPECT_EQ(InfoFindPageSql(true, "VInfo", 100, 4, "x"),
            "exec GetPage @tblName = 'VInfo',@fldName ='infoId',@doCount = 1,@pageSize=100,@pageindex=5,"
            "@OrderType=1,@strWhere ='x'");
  EXPECT_EQ(NewInfoSql(12, "Foruminfo1 = 26"), "exec GetNewInfo @UserId = 12,@WhereStr ='Foruminfo1 = 26'");
  EXPECT_EQ(PageLabel(1, 3, 250), QStringLiteral("第1/3页,共250条"));
}

TEST(InfoSqlTest, KeywordApostrophesAreDoubledForBothLiterals) {
  EXPECT_EQ(KeywordLike("钢材"), QStringLiteral(" and Info like ''%钢材%''"));
  // The clause is meant to sit inside another quoted literal, so an apostrophe in the keyword is
  // doubled twice, 1 to 2 to 4, while the quotes around the pattern are doubled once.
  EXPECT_EQ(KeywordLike("O'Neil"), " and Info like ''%O''''Neil%''");
  EXPECT_EQ(QuoteLevels("a'b", 1), "a''b");
}

TEST(InfoSqlTest, FindTableByCaption) {
  EXPECT_EQ(FindTableFor(QStringLiteral("我的发布")), "VInfoFind");
  EXPECT_EQ(FindTableFor(QStringLiteral("我的接收")), "VInfoFind");
  EXPECT_EQ(FindTableFor(QStringLiteral("我的搜索")), "VInfo");
  EXPECT_EQ(FindTableFor(QStringLiteral("历史信息")), "VInfoOld");
  EXPECT_EQ(FindTableFor(QStringLiteral("高级搜索")), "VInfoOld");
}
