#include "remote/QueryFacade.h"

#include "platform/core/Dialogs.h"
#include "platform/core/LogCaught.h"
#include "platform/core/Utils.h"
#include "platform/data/ClientDataSet.h"
#include "remote/HostAddress.h"

namespace vtl::remote {

std::unique_ptr<TRmoHelper> GRmoHelper;

namespace {

// Dotted text stays; a host name becomes its first IPv4 address; a name
// that does not resolve is left as it is (the connect then fails).
QString ServerAddress(const QString &Iaddr) {
  QString addr = Iaddr;
  if (!IsIPv4(addr)) ResolveHostAddress(addr);
  return addr;
}

}  // namespace

TRmoHelper::TRmoHelper(int Iport)
    : FPublic(std::make_unique<TClientDataSet>()), FDataClient(std::make_unique<TRmoClient>()), FPort(Iport) {
  FDataClient->SetConnParam(QStringLiteral("127.0.0.1"), Iport);
}

TRmoHelper::~TRmoHelper() = default;

bool TRmoHelper::ReConnSvr(const QString &ISvrIP, int ISvrPort, const QString &Iacc, const QString &iPsd) {
  return FDataClient->ReConn(ServerAddress(ISvrIP), ISvrPort == -1 ? FPort : ISvrPort, Iacc, iPsd);
}

bool TRmoHelper::ConnetToSvr(const QString &ISvrIP, int ISvrPort) {
  try {
    return FDataClient->ConnToSvr(ServerAddress(ISvrIP), ISvrPort, QString(), QString());
  } catch (...) {
    LogCaught("data connection");
    return false;
  }
}

void TRmoHelper::MyQuery(TClientDataSet *IQry, const QString &ISqlStr) { FDataClient->OpenAndataSet(ISqlStr, IQry); }

void TRmoHelper::MyQueryInfo(TClientDataSet *IQry, const QString &ISqlStr) {
  FDataClient->OpenAndataSetInfo(ISqlStr, IQry);
}

void TRmoHelper::MyQueryInfoNew(TClientDataSet *IQry, const QString &ISqlStr) {
  FDataClient->OpenAndataSetInfoNew(ISqlStr, IQry);
}

void TRmoHelper::MyQueryInfoFind(TClientDataSet *IQry, const QString &ISqlStr) {
  FDataClient->OpenAndataSetInfoFind(ISqlStr, IQry);
}

TClientDataSet *TRmoHelper::OpenDataset(TClientDataSet *IQry, const QString &ISql) {
  MyQuery(IQry, ISql);
  return IQry;
}

TClientDataSet *TRmoHelper::OpenDataset(const QString &ISql) { return OpenDataset(FPublic.get(), ISql); }

TClientDataSet *TRmoHelper::OpenDataset(TClientDataSet *IQry, const QString &Ifmt, const QVariantList &Iargs) {
  return OpenDataset(IQry, FormatStr(Ifmt, Iargs));
}

TClientDataSet *TRmoHelper::OpenDataset(const QString &Ifmt, const QVariantList &Iargs) {
  return OpenDataset(FPublic.get(), FormatStr(Ifmt, Iargs));
}

TClientDataSet *TRmoHelper::OpenDatasetInfo(TClientDataSet *IQry, const QString &ISql) {
  MyQueryInfo(IQry, ISql);
  return IQry;
}

TClientDataSet *TRmoHelper::OpenDatasetInfoNew(TClientDataSet *IQry, const QString &ISql) {
  MyQueryInfoNew(IQry, ISql);
  return IQry;
}

TClientDataSet *TRmoHelper::OpenDatasetInfoFind(TClientDataSet *IQry, const QString &ISql) {
  MyQueryInfoFind(IQry, ISql);
  return IQry;
}

TClientDataSet *TRmoHelper::OpenTable(const QString &ItabName, TClientDataSet *IQry) {
  MyQuery(IQry, QStringLiteral("Select * from ") + ItabName + QLatin1Char(' '));
  return IQry;
}

void TRmoHelper::MyExec(const QString &ISqlStr) { FDataClient->ExeSQl(ISqlStr); }

void TRmoHelper::ExecAnSql(const QString &Ifmt, const QVariantList &Iargs) { MyExec(FormatStr(Ifmt, Iargs)); }

void TRmoHelper::ExecAnSql(const QVariant &, const QString &Ifmt, const QVariantList &Iargs) { ExecAnSql(Ifmt, Iargs); }

int TRmoHelper::GetCount(const QString &ItabName, const QString &IFieldName, const QString &Ivalue) {
  MyQuery(FPublic.get(), QStringLiteral("select Count(") + IFieldName + QStringLiteral(") as MyCount from ") +
                             ItabName + QStringLiteral(" where ") + IFieldName + QStringLiteral(" = ") + Ivalue);
  return FPublic->FieldByName(QStringLiteral("MyCount"))->AsInteger();
}

void TRmoHelper::UpdatePic(int UserId, const QByteArray *LblobStream) { FDataClient->UpdatePic(UserId, LblobStream); }

void TRmoHelper::UpdateGGPic(int AdId, const QByteArray *LblobStream) { FDataClient->UpdateGGPic(AdId, LblobStream); }

bool TRmoHelper::AddBathExecSql(const QString &Isql) {
  if (!Isql.isEmpty()) FsqlBatchlst.append(Isql);
  return true;
}

bool TRmoHelper::AddBathExecSql(const QString &Ifmt, const QVariantList &Iargs) {
  return AddBathExecSql(FormatStr(Ifmt, Iargs));
}

int TRmoHelper::BathExec() {
  if (FsqlBatchlst.isEmpty()) return 0;
  // A refusal raises before the list is emptied: the statements stay.
  const int r = FDataClient->BathExecSqls(FsqlBatchlst);
  FsqlBatchlst.clear();
  return r;
}

int TRmoHelper::BathExecSqls(const QStringList &IsqlList) { return FDataClient->BathExecSqls(IsqlList); }

}  // namespace vtl::remote
