/*
 * Runs JetToSqlite over a table of statements, comparing each result with the exact SQLite text
 * expected. The rewrites covered are TOP n to a LIMIT n at the end of the same select, true and
 * false to 1 and 0, and a bare AUTOINCREMENT column to an integer primary key. Other rows must
 * come back unchanged.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "LocalFixture.h"
#include "local/LocalSql.h"

using namespace vtl;

namespace {

struct TRewriteCase {
  const char *jet;
  const char *sqlite;
};
// A case prints as the statement it rewrites.
[[maybe_unused]] void PrintTo(const TRewriteCase &Icase, std::ostream *Ios) { *Ios << Icase.jet; }

class JetToSqliteTest : public ::testing::TestWithParam<TRewriteCase> {};

TEST_P(JetToSqliteTest, Rewrites) {
  EXPECT_EQ(JetToSqlite(QString::fromUtf8(GetParam().jet)), QString::fromUtf8(GetParam().sqlite));
}

// Spacing and letter case count in the comparison. In the nested case the inner TOP 2 becomes
// LIMIT 2 before the closing bracket and the outer TOP 1 becomes LIMIT 1 at the very end; a final
// semicolon stays behind the LIMIT. A top without a number, or with nothing after the number, is
// left as it is.
const TRewriteCase kCases[] = {
    {"SELECT TOP 1 TOPICID FROM CHATLOGS ORDER BY TOPICID DESC",
     "SELECT TOPICID FROM CHATLOGS ORDER BY TOPICID DESC LIMIT 1"},
    {"Select Top 1 adId From WL_AD Order by AdId Desc", "Select adId From WL_AD Order by AdId Desc LIMIT 1"},
    {"SELECT DISTINCT TOP 3 a FROM t;  ", "SELECT DISTINCT a FROM t LIMIT 3;  "},
    {"select * from t where x in (select top 2 id from u order by id) and b = true",
     "select * from t where x in (select id from u order by id LIMIT 2) and b = 1"},
    {"Select * from  WL_Addr  Where  AddrLevel = 2 and AddrType = true  order by 编号",
     "Select * from  WL_Addr  Where  AddrLevel = 2 and AddrType = 1  order by 编号"},
    {"Select * from  WL_Addr Where AddrType = False and ParentID <> -1  order by ParentID,编号",
     "Select * from  WL_Addr Where AddrType = 0 and ParentID <> -1  order by ParentID,编号"},
    {"CREATE TABLE X(ID AUTOINCREMENT,a VARCHAR(50))",
     "CREATE TABLE X(ID INTEGER PRIMARY KEY AUTOINCREMENT,a VARCHAR(50))"},
    // Literals, quoted names, comments and longer words keep their text.
    {"select 'TOP 5 true ''false''' from t where trueValue = 1 and [true] = \"false\"",
     "select 'TOP 5 true ''false''' from t where trueValue = 1 and [true] = \"false\""},
    {"select a from t -- top 1 true\n", "select a from t -- top 1 true\n"},
    {"select top from t where t.true = 1", "select top from t where t.true = 1"},
    {"CREATE TABLE X(ID INTEGER PRIMARY KEY AUTOINCREMENT)", "CREATE TABLE X(ID INTEGER PRIMARY KEY AUTOINCREMENT)"},
    {"select * from t where s = 'unterminated", "select * from t where s = 'unterminated"},
    {"select top 1 a from (select top 2 b from t)", "select a from (select b from t LIMIT 2) LIMIT 1"},
    {")) select top 2 a from t", ")) select a from t LIMIT 2"},
    {"select top 3", "select top 3"},
    {"/* top 1 true", "/* top 1 true"},
    {"", ""},
};

// Without a name generator the tests are numbered by position, so a row inserted in the middle
// renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Table, JetToSqliteTest, ::testing::ValuesIn(kCases));

}  // namespace
