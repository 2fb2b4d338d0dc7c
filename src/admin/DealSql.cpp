/*
 * Builds the SQL and chat texts for the deal list and for answers to deal requests, without
 * running any of them. An answer gives two statements in a fixed order, the WL_bargain row first
 * and then the outcome call from OutcomeSql, and the caller has to run both.
 */
#include "admin/DealSql.h"

#include "platform/core/SqlText.h"
#include "protocol/GetPage.h"

namespace vtl::admin {

namespace {

const QString kSeeDeals = QStringLiteral(",请单击[我的成交]查看详细信息");

QString OutcomeSql(int IuserId, qint64 IinfoId, int Ibargain) {
  return QStringLiteral("exec UpdateInfoBargain @UserId = ") + QString::number(IuserId) +
         QStringLiteral(",@InfoId = ") + QString::number(IinfoId) + QStringLiteral(",@bargain = ") +
         QString::number(Ibargain);
}

}  // namespace

QString DealWhere(int IuserId) {
  // The same id fills both sides, so member 7 gives " SendUserId = 7 Or receiveUserId = 7".
  const QString id = QString::number(IuserId);
  return QStringLiteral(" SendUserId = ") + id + QStringLiteral(" Or receiveUserId = ") + id;
}

QString DealPageSql(bool IdoCount, int IpageSize, int IpageIndex0, const QString &IwhereStr) {
  return proc::GetPageSql({QStringLiteral("VSendBargain"), QStringLiteral("bargainID"), IdoCount, IpageSize,
                           IpageIndex0, IwhereStr, std::nullopt});
}

QStringList AgreeSqls(qint64 IbargainId, const QString &Ireply, int IuserId, qint64 IinfoId) {
  // The reply is free text, so it goes through SqlLiteral; the ids are integers and are simply
  // written out. State 2 goes with outcome 1 here, state 1 with outcome 0 in RefuseSqls.
  return {QStringLiteral("Update WL_bargain set ReceiveNote = ") + SqlLiteral(Ireply.trimmed()) +
              QStringLiteral(" ,state = 2 Where bargainID = ") + QString::number(IbargainId),
          OutcomeSql(IuserId, IinfoId, 1)};
}

QStringList RefuseSqls(qint64 IbargainId, int IuserId, qint64 IinfoId) {
  return {QStringLiteral("Update WL_bargain set ReceiveNote = '不同意成交' ,state = 1 Where bargainID = ") +
              QString::number(IbargainId),
          OutcomeSql(IuserId, IinfoId, 0)};
}

QString DeleteDealSql(qint64 IbargainId) {
  return QStringLiteral("delete from WL_bargain Where bargainID = ") + QString::number(IbargainId);
}

QString AgreeMessage(const QString &Ireply) { return Ireply.trimmed() + kSeeDeals; }

QString RefuseMessage() { return QStringLiteral("不同意成交") + kSeeDeals; }

}  // namespace vtl::admin
