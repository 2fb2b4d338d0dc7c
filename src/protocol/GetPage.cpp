/*
 * Writes a GetPage call as one line of SQL text and gives the argument names for reading one.
 * GetPageSql spells the names itself, so a renamed argument has to change in both functions.
 */
#include "protocol/GetPage.h"

namespace vtl::proc {

const char *GetPageArgName(TGetPageArg Iarg) {
  switch (Iarg) {
    case TGetPageArg::TblName:
      return "tblName";
    case TGetPageArg::FldName:
      return "fldName";
    case TGetPageArg::DoCount:
      return "doCount";
    case TGetPageArg::PageSize:
      return "pageSize";
    case TGetPageArg::PageIndex:
      return "pageindex";
    case TGetPageArg::OrderType:
      return "OrderType";
    case TGetPageArg::StrWhere:
      return "strWhere";
    case TGetPageArg::UserId:
      return "UserId";
  }
  // Reached only with a value outside the enum.
  return "";
}

// A PageIndex0 of 2 becomes @pageindex=3.
QString GetPageSql(const TGetPageCall &Icall) {
  QString sql = QStringLiteral("exec GetPage @tblName = '") + Icall.Table + QStringLiteral("',@fldName ='") +
                Icall.KeyField + QStringLiteral("',@doCount = ") + QString::number(Icall.DoCount ? 1 : 0) +
                QStringLiteral(",@pageSize=") + QString::number(Icall.PageSize) + QStringLiteral(",@pageindex=") +
                QString::number(Icall.PageIndex0 + 1) + QStringLiteral(",@OrderType=1,@strWhere ='") + Icall.Where +
                QLatin1Char('\'');
  // Tests presence, not value: a UserId of 0 is still written.
  if (Icall.UserId) sql += QStringLiteral(",@UserId=") + QString::number(*Icall.UserId);
  return sql;
}

}  // namespace vtl::proc
