/*
 * Passes queries, statements, batches and pictures on to one owned TDataClient. The OpenDataset
 * forms end in MyQuery, after FormatStr when they take arguments, and those without a target
 * dataset load the shared FPublic, which GetCount overwrites too. Batch statements gather in
 * FsqlBatchlst until BathExec sends them. Both connect routines turn a host name into an address
 * before the client sees it.
 */
#include "remote/QueryFacade.h"

#include "platform/core/Dialogs.h"
#include "platform/core/LogCaught.h"
#include "platform/core/Utils.h"
#include "platform/data/ClientDataSet.h"
#include "remote/HostAddress.h"

namespace vtl::remote {

std::unique_ptr<TQueryFacade> GQueryFacade;

namespace {

// Dotted text stays; a host name becomes its first IPv4 address; a name
// that does not resolve is left as it is (the connect then fails).
QString ServerAddress(const QString &Iaddr) {
  QString addr = Iaddr;
  if (!IsIPv4(addr)) ResolveHostAddress(addr);
  return addr;
}

}  // namespace

TQueryFacade::TQueryFacade(int Iport)
    : FPublic(std::make_unique<TClientDataSet>()), FDataClient(std::make_unique<TDataClient>()), FPort(Iport) {
  // Only stores the address and port; no connection is opened until one of the connect routines is
  // called.
  FDataClient->SetConnParam(QStringLiteral("127.0.0.1"), Iport);
}

// Defined here because the header only forward-declares TClientDataSet, and the unique_ptr needs
// the complete type to delete it.
TQueryFacade::~TQueryFacade() = default;

bool TQueryFacade::ReConnSvr(const QString &ISvrIP, int ISvrPort, const QString &Iacc, const QString &iPsd) {
  // -1 is replaced before the client sees it, so it means the constructor's port and not the
  // client's last one.
  return FDataClient->ReConn(ServerAddress(ISvrIP), ISvrPort == -1 ? FPort : ISvrPort, Iacc, iPsd);
}

void TQueryFacade::SetSessionKey(const QString &Ikey) { FDataClient->SetSessionKey(Ikey); }

bool TQueryFacade::ConnetToSvr(const QString &ISvrIP, int ISvrPort) {
  try {
    return FDataClient->ConnToSvr(ServerAddress(ISvrIP), ISvrPort, QString(), QString());
  } catch (...) {
    LogCaught("data connection");
    return false;
  }
}

// The client's false result is dropped: when the session is down, IQry keeps its earlier contents
// and the caller is not told.
void TQueryFacade::MyQuery(TClientDataSet *IQry, const QString &ISqlStr) { FDataClient->OpenAndataSet(ISqlStr, IQry); }

void TQueryFacade::MyQueryInfo(TClientDataSet *IQry, const QString &ISqlStr) {
  FDataClient->OpenAndataSetInfo(ISqlStr, IQry);
}

void TQueryFacade::MyQueryInfoNew(TClientDataSet *IQry, const QString &ISqlStr) {
  FDataClient->OpenAndataSetInfoNew(ISqlStr, IQry);
}

void TQueryFacade::MyQueryInfoFind(TClientDataSet *IQry, const QString &ISqlStr) {
  FDataClient->OpenAndataSetInfoFind(ISqlStr, IQry);
}

// Returns IQry whether or not the query was sent, so the pointer is no sign of fresh rows.
TClientDataSet *TQueryFacade::OpenDataset(TClientDataSet *IQry, const QString &ISql) {
  MyQuery(IQry, ISql);
  return IQry;
}

// The facade keeps ownership of the returned dataset, and the next call that uses FPublic replaces
// its rows.
TClientDataSet *TQueryFacade::OpenDataset(const QString &ISql) { return OpenDataset(FPublic.get(), ISql); }

TClientDataSet *TQueryFacade::OpenDataset(TClientDataSet *IQry, const QString &Ifmt, const QVariantList &Iargs) {
  return OpenDataset(IQry, FormatStr(Ifmt, Iargs));
}

TClientDataSet *TQueryFacade::OpenDataset(const QString &Ifmt, const QVariantList &Iargs) {
  return OpenDataset(FPublic.get(), FormatStr(Ifmt, Iargs));
}

TClientDataSet *TQueryFacade::OpenDatasetInfo(TClientDataSet *IQry, const QString &ISql) {
  MyQueryInfo(IQry, ISql);
  return IQry;
}

TClientDataSet *TQueryFacade::OpenDatasetInfoNew(TClientDataSet *IQry, const QString &ISql) {
  MyQueryInfoNew(IQry, ISql);
  return IQry;
}

TClientDataSet *TQueryFacade::OpenDatasetInfoFind(TClientDataSet *IQry, const QString &ISql) {
  MyQueryInfoFind(IQry, ISql);
  return IQry;
}

TClientDataSet *TQueryFacade::OpenTable(const QString &ItabName, TClientDataSet *IQry) {
  MyQuery(IQry, QStringLiteral("Select * from ") + ItabName + QLatin1Char(' '));
  return IQry;
}

void TQueryFacade::MyExec(const QString &ISqlStr) { FDataClient->ExeSQl(ISqlStr); }

void TQueryFacade::ExecAnSql(const QString &Ifmt, const QVariantList &Iargs) { MyExec(FormatStr(Ifmt, Iargs)); }

void TQueryFacade::ExecAnSql(const QVariant &, const QString &Ifmt, const QVariantList &Iargs) {
  ExecAnSql(Ifmt, Iargs);
}

// For the arguments users, id and 5 the text is "select Count(id) as MyCount from users where id =
// 5". The answer is read from FPublic, so rows a caller still needs there are lost.
int TQueryFacade::GetCount(const QString &ItabName, const QString &IFieldName, const QString &Ivalue) {
  MyQuery(FPublic.get(), QStringLiteral("select Count(") + IFieldName + QStringLiteral(") as MyCount from ") +
                             ItabName + QStringLiteral(" where ") + IFieldName + QStringLiteral(" = ") + Ivalue);
  return FPublic->FieldByName(QStringLiteral("MyCount"))->AsInteger();
}

void TQueryFacade::UpdatePic(int UserId, const QByteArray *LblobStream) { FDataClient->UpdatePic(UserId, LblobStream); }

void TQueryFacade::UpdateGGPic(int AdId, const QByteArray *LblobStream) { FDataClient->UpdateGGPic(AdId, LblobStream); }

bool TQueryFacade::AddBathExecSql(const QString &Isql) {
  // Empty text is skipped, yet the result is still true.
  if (!Isql.isEmpty()) FsqlBatchlst.append(Isql);
  return true;
}

bool TQueryFacade::AddBathExecSql(const QString &Ifmt, const QVariantList &Iargs) {
  return AddBathExecSql(FormatStr(Ifmt, Iargs));
}

int TQueryFacade::BathExec() {
  if (FsqlBatchlst.isEmpty()) return 0;
  // A refusal raises before the list is emptied: the statements stay.
  const int r = FDataClient->BathExecSqls(FsqlBatchlst);
  // An exception of any kind skips this line and keeps the list; any returned number, whatever its
  // value, empties it.
  FsqlBatchlst.clear();
  return r;
}

// Bypasses FsqlBatchlst, so statements collected there stay for the next BathExec.
int TQueryFacade::BathExecSqls(const QStringList &IsqlList) { return FDataClient->BathExecSqls(IsqlList); }

}  // namespace vtl::remote
