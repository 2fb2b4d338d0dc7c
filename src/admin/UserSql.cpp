/*
 * Builds the SQL texts for listing, searching, reading, deleting and name-checking members in
 * WL_UserInfo. Nothing is executed here; each function returns a string for its caller to send.
 * Conditions such as FindWhere's can pass through ActiveWhere and then into UserPageSql, where
 * they become part of a quoted parameter, which is why their own quotes are written doubled.
 */
#include "admin/UserSql.h"

#include "protocol/GetPage.h"

namespace vtl::admin {

// The list has neither a key column nor a leading comma, so each read below puts its own key and a
// comma in front.
QString UserTableField() {
  return QStringLiteral(
      "[UserName],[Password],[corpNote],[corporatename],[contactperson],[contact],[mobile],[FAX],"
      "[Email],[address],[business],[Route1],[Route2],[Route3],[Foruminfo1],[Foruminfo2],[sex],"
      "[VipID],[InfoNum],[bargainNum],[onlineTimes] ,[IsOnline],[SvrIP],[LastLoginTime],"
      "[LastLogoutTime],[LastReadInfo],[VIPEndTime],[RegDate],[LeiJiJE] ,[Fee],[LoginIP],"
      "[LastOnlineTimes],[VipType] ,[AddrId] ,[IsAdmin]");
}

// The brackets matter because FindWhere joins its tests with "or": without them "and" would bind
// first and the sex test would cover just the last alternative.
QString ActiveWhere(const QString &IwhereStr) {
  if (IwhereStr.isEmpty()) return QStringLiteral("sex =1");
  return QLatin1Char('(') + IwhereStr + QStringLiteral(") and (sex =1)");
}

QString UserPageSql(bool IdoCount, int IpageSize, int IpageIndex0, const QString &Icondition) {
  return proc::GetPageSql({QStringLiteral("WL_UserInfo"), QStringLiteral("UserID"), IdoCount, IpageSize, IpageIndex0,
                           Icondition, std::nullopt});
}

QString FindWhere(const QString &Itext) {
  if (Itext.isEmpty()) return {};
  const QString t = QuoteLevels(Itext, 2);
  return QStringLiteral("UserName like ''%") + t + QStringLiteral("%'' or corporatename like ''%") + t +
         QStringLiteral("%''");
}

// Both ranges include their ends. Bounds 0 and 50 give "onlineTimes between  0  and  50" without
// quotes, while the dates stand in doubled ones.
QString StatWhere(const QString &IbeginDate, const QString &IendDate, const QString &IbeginTimes,
                  const QString &IendTimes) {
  return QStringLiteral("  (LastLoginTime between  ''") + IbeginDate + QStringLiteral("'' and ''") + IendDate +
         QStringLiteral("'')") + QStringLiteral("  and (onlineTimes between  ") + IbeginTimes +
         QStringLiteral("  and  ") + IendTimes + QLatin1Char(')');
}

QString OnlineWhere() { return QStringLiteral(" isOnline = 1"); }

QString DeleteUserSql(int IuserId) {
  return QStringLiteral("Delete WL_UserInfo Where  UserId =") + QString::number(IuserId);
}

QString RegistrationReadSql() {
  return QStringLiteral("Select top 1  [ID],") + UserTableField() + QStringLiteral(" From WL_UserInfo");
}

QString NewMemberReadSql() {
  return QStringLiteral("select top 1  [ID],") + UserTableField() + QStringLiteral(" from WL_Userinfo");
}

QString MemberReadSql(int IuserId) {
  return QStringLiteral("select  [UserId],") + UserTableField() + QStringLiteral("  from WL_Userinfo Where UserId = ") +
         QString::number(IuserId);
}

// For id 7 the literal is followed by " and UserId <> 7", so a member who keeps the name is not
// counted as a duplicate. With id 0 the literal stands alone.
QString NameCheckValue(const QString &IuserName, int IownUserId) {
  QString v = SqlLiteral(IuserName);
  if (IownUserId > 0) v += QStringLiteral(" and UserId <> ") + QString::number(IownUserId);
  return v;
}

QString TotalUsersCaption(const QString &IinfoNum, const QString &IinfoOldNum, const QString &IregNum) {
  return QStringLiteral("今日信息数") + IinfoNum + QStringLiteral(", 历史信息数") + IinfoOldNum +
         QStringLiteral(", 注册人数:") + IregNum;
}

}  // namespace vtl::admin
