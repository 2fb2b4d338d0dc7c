#pragma once
// The query facade every window reaches the data server through: it owns a
// TDataClient and adds a shared scratch dataset, a count helper, formatted
// execution and a batch list. GQueryFacade holds the one instance.
//
// Formatted forms take the format's arguments as a QVariantList and follow
// the platform's Format: %s, %d and the other usual placeholders, "%%" for a
// literal percent sign (ExecAnSql always formats, so a literal percent sign
// must be doubled even without arguments).
//
// Errors are not caught (except by ConnetToSvr): a server refusal reaches
// the caller as vtl::ERemoteError with the server's message.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <memory>

#include "remote/DataClient.h"

namespace vtl {
class TClientDataSet;
}

namespace vtl::remote {

class TQueryFacade {
 public:
  explicit TQueryFacade(int Iport);
  ~TQueryFacade();
  TQueryFacade(const TQueryFacade &) = delete;
  TQueryFacade &operator=(const TQueryFacade &) = delete;

  // Log-in with account and password; ISvrPort -1 means the port given
  // to the constructor. A host name is resolved first.
  bool ReConnSvr(const QString &ISvrIP, int ISvrPort, const QString &Iacc, const QString &iPsd);
  // The session key the member's log-in answered with (see TDataClient).
  void SetSessionKey(const QString &Ikey);
  // Log-in with an empty account and password; failures give false.
  bool ConnetToSvr(const QString &ISvrIP, int ISvrPort);

  void MyQuery(TClientDataSet *IQry, const QString &ISqlStr);
  void MyQueryInfo(TClientDataSet *IQry, const QString &ISqlStr);
  void MyQueryInfoNew(TClientDataSet *IQry, const QString &ISqlStr);
  void MyQueryInfoFind(TClientDataSet *IQry, const QString &ISqlStr);

  TClientDataSet *OpenDataset(TClientDataSet *IQry, const QString &ISql);
  // Into the shared FPublic (one thread at a time).
  TClientDataSet *OpenDataset(const QString &ISql);
  TClientDataSet *OpenDataset(TClientDataSet *IQry, const QString &Ifmt, const QVariantList &Iargs);
  TClientDataSet *OpenDataset(const QString &Ifmt, const QVariantList &Iargs);
  TClientDataSet *OpenDatasetInfo(TClientDataSet *IQry, const QString &ISql);
  TClientDataSet *OpenDatasetInfoNew(TClientDataSet *IQry, const QString &ISql);
  TClientDataSet *OpenDatasetInfoFind(TClientDataSet *IQry, const QString &ISql);
  // "Select * from " + table.
  TClientDataSet *OpenTable(const QString &ItabName, TClientDataSet *IQry);

  // The client's ExeSQl; its result is dropped.
  void MyExec(const QString &ISqlStr);
  void ExecAnSql(const QString &Ifmt, const QVariantList &Iargs = {});
  // The same with one leading argument that is not used.
  void ExecAnSql(const QVariant &Iunused, const QString &Ifmt, const QVariantList &Iargs);

  // Rows where IFieldName equals Ivalue, the value's text put in as it
  // is (the caller supplies any quotes).
  int GetCount(const QString &ItabName, const QString &IFieldName, const QString &Ivalue);

  void UpdatePic(int UserId, const QByteArray *LblobStream);
  void UpdateGGPic(int AdId, const QByteArray *LblobStream);

  // Collects a non-empty statement for the next BathExec.
  bool AddBathExecSql(const QString &Isql);
  bool AddBathExecSql(const QString &Ifmt, const QVariantList &Iargs);
  // Sends the collected statements; they are kept when the server
  // refuses them and dropped otherwise. 0 for an empty list.
  int BathExec();
  int BathExecSqls(const QStringList &IsqlList);

  const QStringList &BatchList() const { return FsqlBatchlst; }

  std::unique_ptr<TClientDataSet> FPublic;
  QStringList FsqlBatchlst;
  QString FLastSql;
  std::unique_ptr<TDataClient> FDataClient;

 private:
  int FPort;
};

// The process-wide facade; the log-in sequence creates and replaces it.
extern std::unique_ptr<TQueryFacade> GQueryFacade;

}  // namespace vtl::remote
