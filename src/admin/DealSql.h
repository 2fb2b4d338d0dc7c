#pragma once
// The texts of the deal list and its reply window: the GetPage calls over
// VSendBargain, the agree and refuse batches, the delete and the chat
// message of an answer.  Pure functions, so the rules are tested without a
// server.
#include <QString>
#include <QStringList>

namespace vtl::admin {

// Rows per page of the deal list.
constexpr int kDealPageSize = 100;

// The deals the member takes part in: sent or received.
QString DealWhere(int IuserId);
// "exec GetPage @tblName = 'VSendBargain',..." for a page (IdoCount false)
// or the count.
QString DealPageSql(bool IdoCount, int IpageSize, int IpageIndex0, const QString &IwhereStr);

// The batch of an agreement: the reply (trimmed, quoted) and state 2, then
// the listing's outcome through UpdateInfoBargain.
QStringList AgreeSqls(qint64 IbargainId, const QString &Ireply, int IuserId, qint64 IinfoId);
// The batch of a refusal: the fixed reply and state 1, then the outcome 0.
QStringList RefuseSqls(qint64 IbargainId, int IuserId, qint64 IinfoId);
QString DeleteDealSql(qint64 IbargainId);

// The chat text of an answer: the trimmed reply, or "不同意成交" for a
// refusal, followed by the pointer to the deal list.
QString AgreeMessage(const QString &Ireply);
QString RefuseMessage();

}  // namespace vtl::admin
