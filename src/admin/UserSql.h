#pragma once
// The texts the member windows send: the member list's GetPage calls and
// conditions, the record reads of the member window and the name checks.
// Pure functions, so that the rules can be tested without a server.
#include <QString>

#include "platform/core/SqlText.h"

namespace vtl::admin {

// Rows per page of the member list.
constexpr int kUserPageSize = 100;

// The member columns the member window reads after the key column.
QString UserTableField();

using vtl::QuoteLevels;
using vtl::SqlLiteral;

// The list condition with the active-member test: "(" + where + ") and
// (sex =1)", or "sex =1" for an empty condition.
QString ActiveWhere(const QString &IwhereStr);
// "exec GetPage @tblName = 'WL_UserInfo',..." for a page (IdoCount false) or
// the count; Icondition goes into @strWhere as given.
QString UserPageSql(bool IdoCount, int IpageSize, int IpageIndex0, const QString &Icondition);
// Members whose UserName or corporatename contains Itext; the condition
// travels inside @strWhere, so the typed text is quoted for both levels.
// Empty for an empty text.
QString FindWhere(const QString &Itext);
// Members by log-in time range and online hours (the statistics page).
QString StatWhere(const QString &IbeginDate, const QString &IendDate, const QString &IbeginTimes,
                  const QString &IendTimes);
// The statistics page's "显示在线会员" condition.
QString OnlineWhere();
QString DeleteUserSql(int IuserId);

// The record reads of the member window: registration, a new member, one
// member by id (edit, card, own profile).
QString RegistrationReadSql();
QString NewMemberReadSql();
QString MemberReadSql(int IuserId);

// The value part of the name check's GetCount on WL_UserInfo.UserName: the
// name as a literal, and for an existing record (IownUserId > 0) the test
// that leaves the record itself out.
QString NameCheckValue(const QString &IuserName, int IownUserId);

// The statistics panel's caption from the session counters.
QString TotalUsersCaption(const QString &IinfoNum, const QString &IinfoOldNum, const QString &IregNum);

}  // namespace vtl::admin
