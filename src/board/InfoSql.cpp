/*
 * Builds the SQL texts of the listing board by joining strings and runs none of them. Condition
 * fragments such as the one from KeywordLike begin with "and"; CombineWhere joins two parts,
 * CleanWhere strips the loose ends, and the result travels as a quoted argument of a GetPage or
 * GetNewInfo call. Text inside such a condition must therefore have its apostrophes doubled before
 * it gets here.
 */
#include "board/InfoSql.h"

#include <QStringList>

#include "protocol/GetPage.h"

namespace vtl::board {

QString CleanWhere(const QString &Iwhere) {
  QString s = Iwhere.trimmed();
  if (s.isEmpty()) return s;
  // Each word is dropped at most once and in this order, so " and where A=1 and " becomes "A=1".
  if (s.startsWith(QLatin1String("and"))) s = s.mid(3).trimmed();
  if (s.startsWith(QLatin1String("where"))) s = s.mid(5).trimmed();
  if (s.endsWith(QLatin1String("and"))) s = s.left(s.size() - 3).trimmed();
  return s;
}

QString CombineWhere(const QString &IforuStr, const QString &IwhereStr) {
  if (IforuStr.isEmpty()) return IwhereStr;
  if (IwhereStr.isEmpty()) return IforuStr;
  return IforuStr + QLatin1Char(' ') + IwhereStr;
}

// One apostrophe in the keyword comes out as four. The leading " and" lets the fragment follow
// another condition; CleanWhere removes it when the fragment stands first.
QString KeywordLike(const QString &Ikeyword) {
  return QStringLiteral(" and Info like ''%") + QuoteLevels(Ikeyword, 2) + QStringLiteral("%''");
}

QString InfoPageSql(bool IdoCount, int IpageSize, int IpageIndex0, const QString &Iwhere, int IuserId) {
  // The page read names the key "infoId", the count read "InfoId".
  return proc::GetPageSql({QStringLiteral("VInfo"), IdoCount ? QStringLiteral("InfoId") : QStringLiteral("infoId"),
                           IdoCount, IpageSize, IpageIndex0, Iwhere, IuserId});
}

QString InfoFindPageSql(bool IdoCount, const QString &Itable, int IpageSize, int IpageIndex0, const QString &Iwhere) {
  // No user id is passed, unlike the main list's read.
  return proc::GetPageSql({Itable, IdoCount ? QStringLiteral("infoId") : QStringLiteral("InfoId"), IdoCount, IpageSize,
                           IpageIndex0, Iwhere, std::nullopt});
}

QString NewInfoSql(int IuserId, const QString &Iwhere) {
  return QStringLiteral("exec GetNewInfo @UserId = ") + QString::number(IuserId) + QStringLiteral(",@WhereStr ='") +
         Iwhere + QLatin1Char('\'');
}

QString FindTableFor(const QString &Icaption) {
  if (Icaption == QStringLiteral("我的发布") || Icaption == QStringLiteral("我的接收"))
    return QStringLiteral("VInfoFind");
  if (Icaption == QStringLiteral("我的搜索")) return QStringLiteral("VInfo");
  return QStringLiteral("VInfoOld");
}

QString InfoInsertSql(const TInfoRow &Ir) {
  auto num = [](int Iv) { return QString::number(Iv); };
  // The values must follow the column list below one by one, 25 on each side: ID 0 and an empty
  // GoodsName, then 3 + 4 + 3 numbers, then the 13 remaining values. A column added on one side
  // alone breaks the insert or shifts values into the wrong columns.
  QStringList values = {num(0), FormatLiteral(QString())};
  for (int v : Ir.Departure) values << num(v);
  for (int v : Ir.Destination) values << num(v);
  for (int v : Ir.Foruminfo) values << num(v);
  values << FormatLiteral(Ir.DepartureName) << FormatLiteral(Ir.DestinationName) << FormatLiteral(Ir.ForuminfoName)
         << FormatLiteral(Ir.Info) << num(Ir.Publisher) << num(Ir.Receiver) << FormatLiteral(Ir.ReceiverName)
         << FormatLiteral(QString()) << FormatLiteral(Ir.PublishTime) << FormatLiteral(Ir.InvalidTime)
         << num(Ir.AutoPublishNum) << num(Ir.AutoSendTime) << FormatLiteral(Ir.CreatTime);
  return QStringLiteral(
             "Insert into WL_info (ID,GoodsName,departure1,departure2,departure3,destination1,destination2,"
             "destination3,destination4,Foruminfo1,Foruminfo2,Foruminfo3,DepartureName,DestinationName,"
             "ForuminfoName,Info,publisherUserId,ReceiverUserId,ReceiverUserName,UpDataId,publishTime,"
             "invalidTime,AutoPublishNum,AutoSendTime,CreatTime) values (") +
         values.join(QLatin1Char(',')) + QLatin1Char(')');
}

}  // namespace vtl::board
