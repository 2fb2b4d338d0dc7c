// The member list's texts: conditions, quoting, the GetPage calls and the
// page count of the paged lists.
#include <gtest/gtest.h>

#include "admin/UserSql.h"
#include "platform/core/Paging.h"
#include "support/Printers.h"

namespace vtl::admin {
namespace {

TEST(UserSqlTest, ActiveMembersOnly) {
  EXPECT_EQ(ActiveWhere(QString()), QStringLiteral("sex =1"));
  // Both parts need their parentheses. The search condition contains an "or", and since "and"
  // binds tighter, its first half would otherwise escape the sex =1 limit.
  EXPECT_EQ(ActiveWhere(QStringLiteral(" isOnline = 1")), QStringLiteral("( isOnline = 1) and (sex =1)"));
}

TEST(UserSqlTest, PageAndCountCalls) {
  // The page is counted from 0 by the caller and from 1 by the procedure, so 2 becomes 3.
  EXPECT_EQ(UserPageSql(false, 100, 2, QStringLiteral("sex =1")),
            QStringLiteral("exec GetPage @tblName = 'WL_UserInfo',@fldName ='UserID',@doCount = 0,@pageSize=100,"
                           "@pageindex=3,@OrderType=1,@strWhere ='sex =1'"));
  // The condition holds %3, which QString::arg would take for a place marker. It must come out
  // unchanged.
  EXPECT_EQ(UserPageSql(true, 100, 0, QStringLiteral("a%3")),
            QStringLiteral("exec GetPage @tblName = 'WL_UserInfo',@fldName ='UserID',@doCount = 1,@pageSize=100,"
                           "@pageindex=1,@OrderType=1,@strWhere ='a%3'"));
}

TEST(UserSqlTest, FindQuotesTheTypedTextForBothLevels) {
  EXPECT_TRUE(FindWhere(QString()).isEmpty());
  // The typed quote is doubled for the inner literal, giving o''b, and again for the outer
  // @strWhere literal, giving o''''b. The quotes around the pattern are doubled only once.
  EXPECT_EQ(FindWhere(QStringLiteral("o'b")),
            QStringLiteral("UserName like ''%o''''b%'' or corporatename like ''%o''''b%''"));
}

TEST(UserSqlTest, StatisticsCondition) {
  // The dates are literals within a literal and get doubled quotes, while the hours go in as bare
  // numbers.
  EXPECT_EQ(StatWhere(QStringLiteral("2026-12-01 00:00:00"), QStringLiteral("2026-12-15 23:59:59"), QStringLiteral("0"),
                      QStringLiteral("100")),
            QStringLiteral("  (LastLoginTime between  ''2026-12-01 00:00:00'' and ''2026-12-15 23:59:59'')  and "
                           "(onlineTimes between  0  and  100)"));
}

TEST(UserSqlTest, RecordReadsAndNameCheck) {
  EXPECT_TRUE(RegistrationReadSql().startsWith(QStringLiteral("Select top 1  [ID],[UserName],[Password],")));
  EXPECT_TRUE(RegistrationReadSql().endsWith(QStringLiteral("[IsAdmin] From WL_UserInfo")));
  EXPECT_TRUE(MemberReadSql(7).startsWith(QStringLiteral("select  [UserId],[UserName],")));
  EXPECT_TRUE(MemberReadSql(7).endsWith(QStringLiteral("[IsAdmin]  from WL_Userinfo Where UserId = 7")));
  // Id 0 adds no exclusion. Any other id, such as 12, leaves out the member's own row, so an
  // unchanged name does not clash with itself.
  EXPECT_EQ(NameCheckValue(QStringLiteral("o'b"), 0), QStringLiteral("'o''b'"));
  EXPECT_EQ(NameCheckValue(QStringLiteral("abc"), 12), QStringLiteral("'abc' and UserId <> 12"));
  EXPECT_EQ(DeleteUserSql(5), QStringLiteral("Delete WL_UserInfo Where  UserId =5"));
}

TEST(UserSqlTest, PagesHoldRows) {
  // The values sit on both sides of each page border: 100 rows fit one page and 101 need two. An
  // empty list still counts as one page.
  const std::pair<qint64, int> cases[] = {{0, 1}, {1, 1}, {100, 1}, {101, 2}, {200, 2}, {201, 3}};
  for (const auto &[total, pages] : cases) EXPECT_EQ(PageCount(total, kUserPageSize), pages) << total;
  EXPECT_EQ(vtl::PageOfPages(1, 2), QStringLiteral("第1/2页"));
}

}  // namespace
}  // namespace vtl::admin
