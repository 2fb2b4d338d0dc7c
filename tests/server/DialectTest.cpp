// The dialect rewriter, the statement planner, the condition check and the
// date normaliser, as pure functions.
#include <gtest/gtest.h>

#include "db/DateText.h"
#include "db/DbConnection.h"
#include "proc/Condition.h"
#include "proc/ProcArgs.h"
#include "proc/ProcedureTable.h"
#include "protocol/GetPage.h"
#include "sql/SqlDialect.h"

using namespace vtl::server;

// One statement as a client sends it and the exact text the rewriter must return, spacing
// included.
struct TRewriteCase {
  const char *In;
  const char *Out;
};

// The rewrite removes "top N" and one space after it, so "top 1  [ID]" with two spaces leaves one
// extra space behind. The LIMIT goes to the end of the select that owned the top, which for a
// subquery is before its closing parenthesis. A plus sign becomes || only where a text literal
// takes part, so "a + 1" stays arithmetic. Literals keep words such as True, [x] and top 1
// untouched, while getdate() outside the literal in the same statement is still replaced.
TEST(ServerRewrite, ProducesSqlite) {
  const TRewriteCase cases[] = {
      TRewriteCase{"Select top 1  [ID],[UserName] From WL_UserInfo",
                   "Select  \"ID\",\"UserName\" From WL_UserInfo LIMIT 1"},
      TRewriteCase{"Select Top 1 adId From WL_AD Order by AdId Desc",
                   "Select adId From WL_AD Order by AdId Desc LIMIT 1"},
      TRewriteCase{"select distinct top (5) a from t", "select distinct a from t LIMIT 5"},
      TRewriteCase{"select a from t where b in (select top 2 c from u order by c)",
                   "select a from t where b in (select c from u order by c LIMIT 2)"},
      TRewriteCase{"Delete WL_Friends Where  FriendsID = 3", "Delete FROM WL_Friends Where  FriendsID = 3"},
      TRewriteCase{"delete from wl_vip where VIPID=5", "delete from wl_vip where VIPID=5"},
      TRewriteCase{"Update wl_userinfo Set IsOnline=False,Fee=True where UserId=2",
                   "Update wl_userinfo Set IsOnline=0,Fee=1 where UserId=2"},
      TRewriteCase{"update t set a = 'True, False and [x] + top 1' where b = getdate()",
                   "update t set a = 'True, False and [x] + top 1' where b = datetime('now', 'localtime')"},
      TRewriteCase{"select 'a' + Name + 'b' from t", "select 'a' || Name || 'b' from t"},
      TRewriteCase{"select a + 1 from t", "select a + 1 from t"},
      TRewriteCase{"select isnull(a, 0), len(b) from t where c = N'中文'",
                   "select ifnull(a, 0), length(b) from t where c = '中文'"},
      TRewriteCase{"update WL_UserPic set Pic=:Pbob where UserId=5", "update WL_UserPic set Pic=:Pbob where UserId=5"}};
  // The table holds Chinese text, so both sides are decoded as UTF-8; Latin-1 would make one
  // character of each byte.
  for (const TRewriteCase &c : cases) EXPECT_EQ(RewriteSql(QString::fromUtf8(c.In)), QString::fromUtf8(c.Out)) << c.In;
}

// Keywords match in either case. These switches have nothing to run, but the planner must still
// recognise them so that a client sending them gets no error.
TEST(ServerPlan, SwitchesAreNoOps) {
  for (const char *s : {"set identity_insert WL_Friends on", "set IDENTITY_INSERT WL_UserInfo OFF",
                        "DISABLE TRIGGER GetFriendsId ON WL_Friends", "enable TRIGGER GetFriendsId ON WL_Friends"})
    EXPECT_EQ(PlanStatement(QString::fromLatin1(s)).Kind, EStatementKind::NoOp) << s;
}

// A switch is skipped only for a target the planner knows. Trigger and table are checked as a
// pair: GetFriendsId is accepted on WL_Friends above but refused on WL_info here. An
// identity_insert value other than on or off is refused too.
TEST(ServerPlan, UnknownSwitchTargetsAreRefused) {
  for (const char *s :
       {"set identity_insert sqlite_master on", "set identity_insert VInfo on", "DISABLE TRIGGER Other ON WL_Friends",
        "DISABLE TRIGGER GetFriendsId ON WL_info", "set identity_insert WL_Friends maybe"})
    EXPECT_THROW(PlanStatement(QString::fromLatin1(s)), ESqlError) << s;
}

TEST(ServerPlan, ExecCallsAreParsed) {
  // Spacing around the equals signs varies on purpose, and the condition is a literal that itself
  // contains doubled apostrophes.
  const TStatementPlan p = PlanStatement(
      QStringLiteral("exec GetPage @tblName = 'VInfo',@fldName ='infoId',@doCount = 0,@pageSize=100,@pageindex=2,"
                     "@OrderType=1,@strWhere =' Info like ''%钢%''',@UserId=-3"));
  // The checks below read p.Call, which has a meaning only for a procedure plan, so the test stops
  // here on another kind.
  ASSERT_EQ(p.Kind, EStatementKind::Proc);
  EXPECT_EQ(p.Call.Name, QStringLiteral("GetPage"));
  // Arguments are looked up without the @ and without regard to case: @tblName answers to
  // "tblname".
  EXPECT_EQ(p.Call.Arg(QStringLiteral("tblname")).toString(), QStringLiteral("VInfo"));
  EXPECT_EQ(p.Call.Arg(QStringLiteral("pageindex")).toLongLong(), 2);
  // Two apostrophes inside the literal become one, and the leading space survives because the
  // value is not trimmed.
  EXPECT_EQ(p.Call.Arg(QStringLiteral("strWhere")).toString(), QStringLiteral(" Info like '%钢%'"));
  // The minus sign belongs to the value and must not be taken as an operator after the equals
  // sign.
  EXPECT_EQ(p.Call.Arg(QStringLiteral("UserId")).toLongLong(), -3);
  // The long keyword "execute" and the "dbo." prefix are both accepted, and the prefix is not part
  // of the call's name.
  const TStatementPlan q = PlanStatement(QStringLiteral("execute dbo.GetUserInfo 'ab''c'"));
  EXPECT_EQ(q.Call.Name, QStringLiteral("GetUserInfo"));
  // The argument was sent without a name, so it is found through the fallback position 0.
  EXPECT_EQ(q.Call.Arg(QStringLiteral("UserName"), 0).toString(), QStringLiteral("ab'c"));
}

// The cases cover a missing procedure name, a parameter without a value, a stray token after a
// value, a top without a number, and a literal, bracket or comment left open. Only the exception
// type is checked here, not the message.
TEST(ServerPlan, BrokenStatementsRaise) {
  for (const char *s : {"exec", "exec GetPage @a", "exec GetPage @a = 1 2", "select 'open", "select [open",
                        "select top x from t", "select /* open"})
    EXPECT_THROW(PlanStatement(QString::fromLatin1(s)), ESqlError) << s;
}

struct TConditionCase {
  const char *In;
  const char *Out;
};

// Joining words go only from the two ends; an "and" between two comparisons or inside a literal
// stays. Blank input gives empty text rather than an error, and bracketed names get double quotes
// as in the rewriter.
TEST(ServerCondition, StripsJoiningWords) {
  const TConditionCase cases[] = {
      TConditionCase{"", ""},
      TConditionCase{"   ", ""},
      TConditionCase{" and ReceiverUserId = 0 ", "ReceiverUserId = 0"},
      TConditionCase{"where a = 1 and", "a = 1"},
      TConditionCase{"AND  departure1 = 5 and ReceiverUserId = 0", "departure1 = 5 and ReceiverUserId = 0"},
      TConditionCase{"  Foruminfo1 = 26 and Info like '%and%'", "Foruminfo1 = 26 and Info like '%and%'"},
      TConditionCase{"[sex] =1", "\"sex\" =1"}};
  for (const TConditionCase &c : cases)
    EXPECT_EQ(PrepareCondition(QString::fromUtf8(c.In)), QString::fromUtf8(c.Out)) << c.In;
}

// Counting parentheses is not enough: "1=1) or (1=1" has one of each, but its depth runs 0, -1, 0,
// so it would close a parenthesis placed around it. Depth must therefore never fall below zero,
// and must end at zero.
TEST(ServerCondition, RefusesWhatIsNotOneCondition) {
  for (const char *s : {"1=1; delete from WL_info", "1=1) or (1=1", "(1=1", "1=1 -- rest", "a = /* x */ 1",
                        "UserId = @x", "1=1)) union select * from WL_UserInfo where ((1=1"})
    EXPECT_THROW(PrepareCondition(QString::fromLatin1(s)), ESqlError) << s;
}

TEST(ServerCondition, RefusesParametersOutsideLiterals) {
  // Every form SQLite reads as a numbered or named parameter.
  for (const char *s : {"InfoId > ?", "InfoId > ?1", "InfoId > ?12", "UserId = :x", "UserId = :1", "UserId = @x",
                        "UserId = @1", "UserId = $x", "UserId = $1", "UserId = #x", "UserId = #1", "UserId=?",
                        "UserId in (1, ?2)", "Info like '%a%' and UserId = $x", "UserId = 1 and ? = 1"}) {
    // A try block instead of EXPECT_THROW, because the message matters as well: a refusal for some
    // other reason must not pass as the parameter check.
    try {
      PrepareCondition(QString::fromLatin1(s));
      // Reached only if nothing was thrown. It records the failure without throwing, so the
      // remaining forms are still tried.
      ADD_FAILURE() << "accepted: " << s;
    } catch (const ESqlError &e) {
      EXPECT_TRUE(e.Message().contains(QLatin1String("parameter"))) << s << ": " << e.what();
    }
  }
  // The same characters inside a literal or a quoted name are plain text.
  const TConditionCase kept[] = {TConditionCase{"Info like '%?%'", "Info like '%?%'"},
                                 TConditionCase{"Info = ':x @y $z #w ?1'", "Info = ':x @y $z #w ?1'"},
                                 TConditionCase{"[a?b] = 1", "\"a?b\" = 1"}};
  for (const TConditionCase &c : kept)
    EXPECT_EQ(PrepareCondition(QString::fromUtf8(c.In)), QString::fromUtf8(c.Out)) << c.In;
}

// Parts are padded to fixed width, a missing time becomes midnight, and fractions are cut off, not
// rounded: 23:59:59.123 stays at second 59. Text already in the final form comes back unchanged,
// so normalising twice does no harm.
TEST(ServerDateText, Normalises) {
  const std::pair<const char *, const char *> cases[] = {{"2026-12-15 08:05", "2026-12-15 08:05:00"},
                                                         {"2026/1/5", "2026-01-05 00:00:00"},
                                                         {"2026-1-5 8:5:9", "2026-01-05 08:05:09"},
                                                         {"2026-12-15T23:59:59.123", "2026-12-15 23:59:59"},
                                                         {"2026-12-15 08:05:00", "2026-12-15 08:05:00"}};
  for (const auto &[in, out] : cases)
    EXPECT_EQ(NormalizeDateText(QString::fromLatin1(in)), QString::fromLatin1(out)) << in;
  // Bad input is reported as a null string. An empty string that is not null would fail this
  // check.
  for (const char *bad : {"", "abc", "2026-13-01", "2026-12-15 25:00", "15.12.2026"})
    EXPECT_TRUE(NormalizeDateText(QString::fromLatin1(bad)).isNull()) << bad;
}

// Every GetPage call the clients make is read back by the server as it was
// meant: the same source, key, paging numbers and condition.
TEST(ServerPageArgs, ReadsWhatTheClientsWrite) {
  // Stands in for the column lookup, so PageArgs runs without a database. It gives the same names
  // for whatever source is asked, and these include the key fields used below once case is
  // ignored.
  const auto columns = [](const QString &) {
    return QStringList{QStringLiteral("InfoId"), QStringLiteral("UserID"), QStringLiteral("bargainID")};
  };
  // Where is written as it stands inside the SQL literal, with apostrophes already doubled:
  // ''%it''''s%'' must arrive as '%it''s%'. The condition with %1 and %2 must come back as it is,
  // which filling a template by successive QString::arg calls could spoil.
  const vtl::proc::TGetPageCall calls[] = {
      {QStringLiteral("VInfo"), QStringLiteral("infoId"), false, 100, 0,
       QStringLiteral("Foruminfo1 = 26 and Info like ''%it''''s%''"), 7},
      {QStringLiteral("VInfoOld"), QStringLiteral("InfoId"), true, 50, 0, QStringLiteral(" a %1 %2"), std::nullopt},
      {QStringLiteral("WL_UserInfo"), QStringLiteral("UserID"), false, 100, 4, QString(), std::nullopt},
      {QStringLiteral("VSendBargain"), QStringLiteral("bargainID"), true, 100, 0,
       QStringLiteral(" SendUserId = 3 Or receiveUserId = 3"), std::nullopt}};
  for (const vtl::proc::TGetPageCall &c : calls) {
    const QString sql = vtl::proc::GetPageSql(c);
    const TStatementPlan plan = PlanStatement(sql);
    ASSERT_EQ(plan.Kind, EStatementKind::Proc) << sql.toStdString();
    const TPageArgs a = PageArgs(plan.Call, columns);
    EXPECT_EQ(a.Source, c.Table);
    // Case is ignored because the client may write infoId where the column list has InfoId.
    EXPECT_EQ(a.Field.toLower(), c.KeyField.toLower());
    EXPECT_EQ(a.DoCount, c.DoCount ? 1 : 0);
    EXPECT_EQ(a.PageSize, c.PageSize);
    // Clients count pages from 0 and the procedure from 1, so PageIndex0 4 is read back as 5.
    EXPECT_EQ(a.PageIndex, c.PageIndex0 + 1);
    EXPECT_EQ(a.OrderType, 1);
    // The condition arrives with its apostrophes undoubled once, as the
    // procedure's text argument.
    EXPECT_EQ(a.Condition, QString(c.Where).replace(QStringLiteral("''"), QStringLiteral("'"))) << sql.toStdString();
    // UserId is optional, and this tests whether it is present, not its value. Only the first
    // call, with VInfo, a member, no count and page 0, expects true.
    EXPECT_EQ(IsFirstPageForMember(plan.Call),
              c.Table == QLatin1String("VInfo") && c.UserId && !c.DoCount && c.PageIndex0 == 0);
  }
}

// The three answers are separate: GetNewInfo is not a plain read, yet it leaves results unchanged
// and moves the base.
struct TProcedureKindCase {
  const char *Sql;
  bool OnlyReads;
  bool LeavesResultsUnchanged;
  bool MovesNewInfoBase;
};

// The two GetPage rows differ in @doCount, which shows that the arguments count as well as the
// name. An unknown procedure gets false for all three questions, the cautious answer, instead of
// an exception.
TEST(ServerProcedureTable, KnowsWhatEachProcedureMayChange) {
  const TProcedureKindCase cases[] = {
      {"exec GetPage @tblName = 'VInfo',@fldName = 'InfoId',@UserId = 3", true, true, true},
      {"exec getpage @tblName = 'VInfo',@fldName = 'InfoId',@doCount = 1,@UserId = 3", true, true, false},
      {"exec GetNewInfo @UserId = 1,@WhereStr = ''", false, true, true},
      {"exec GetIntiInfo", true, true, false},
      // A log-in keeps a session key: not a plain read.
      {"exec GetUserInfo @UserName = 'a'", false, true, false},
      {"exec UpdateUserInfo", false, false, false},
      {"exec UpdateInfoBargain @UserId = 1,@InfoId = 2,@bargain = 1", false, false, false},
      {"exec DelInfo @InfoId = 2", false, false, false},
      {"exec NoSuchProcedure", false, false, false},
  };
  for (const TProcedureKindCase &c : cases) {
    // Planning does not check that the procedure exists or has its arguments, so even
    // NoSuchProcedure yields a call to ask about.
    const TProcCall call = PlanStatement(QString::fromUtf8(c.Sql)).Call;
    EXPECT_EQ(OnlyReads(call), c.OnlyReads) << c.Sql;
    EXPECT_EQ(LeavesResultsUnchanged(call), c.LeavesResultsUnchanged) << c.Sql;
    EXPECT_EQ(MovesNewInfoBase(call), c.MovesNewInfoBase) << c.Sql;
  }
}

TEST(ServerProcedureTable, ReadsArgumentsByNameOrPosition) {
  // std::get throws if the call was read as another procedure's type, so this helper also checks
  // which type was chosen.
  const auto bargain = [](const char *Isql) {
    return std::get<TUpdateInfoBargainCall>(ReadProcedureCall(PlanStatement(QString::fromUtf8(Isql)).Call));
  };
  // Named arguments may come in another order and case. The bargain value 7 is read as the flag 1,
  // while the 0 further down stays 0.
  const TUpdateInfoBargainCall named = bargain("exec updateinfobargain @bargain = 7,@InfoId = 5,@UserId = 4");
  EXPECT_EQ(std::make_tuple(named.UserId, named.InfoId, named.Bargain), std::make_tuple(4, 5, 1));
  const TUpdateInfoBargainCall positional = bargain("exec UpdateInfoBargain 4, 5, 0");
  EXPECT_EQ(std::make_tuple(positional.UserId, positional.InfoId, positional.Bargain), std::make_tuple(4, 5, 0));
  const auto newInfo = std::get<TGetNewInfoCall>(
      ReadProcedureCall(PlanStatement(QStringLiteral("exec GetNewInfo @UserId = 9,@WhereStr = 'a = 1'")).Call));
  EXPECT_EQ(newInfo.UserId, 9);
  EXPECT_EQ(newInfo.WhereStr, QStringLiteral("a = 1"));
}

// Messages are compared whole. With both @UserId and @InfoId absent, the one named is @UserId, the
// first in positional order.
TEST(ServerProcedureTable, RefusalsNameWhatIsWrong) {
  const std::pair<const char *, const char *> cases[] = {
      {"exec NoSuchProcedure @x = 1", "Could not find stored procedure 'NoSuchProcedure'."},
      {"exec UpdateInfoBargain @bargain = 1",
       "Procedure 'UpdateInfoBargain' expects parameter '@UserId', which was not supplied."},
      {"exec UpdateInfoBargain @UserId = 1,@InfoId = 2",
       "Procedure 'UpdateInfoBargain' expects parameter '@bargain', which was not supplied."},
      {"exec DelInfo @InfoId = 'x'", "Error converting parameter '@InfoId' to int."},
      {"exec GetNewInfo @WhereStr = ''", "Procedure 'GetNewInfo' expects parameter '@UserId', which was not supplied."},
  };
  for (const auto &[sql, message] : cases) {
    try {
      ReadProcedureCall(PlanStatement(QString::fromUtf8(sql)).Call);
      ADD_FAILURE() << sql << " was accepted";
    } catch (const ESqlError &e) {
      EXPECT_STREQ(e.what(), message) << sql;
    }
  }
}
