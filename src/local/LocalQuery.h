#pragma once
// A query on the local database: the SQL text in the Jet dialect, parameters
// (filled from a master data source's current row when the names match),
// the rows in memory, and edits, appends and deletes written back to the
// table the rows came from, by rowid, with bound values.
#include <QHash>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <memory>
#include <vector>

#include "platform/data/DataSet.h"

namespace vtl {

class TDataSource;
class TLocalConnection;
class TLocalStatement;

class TLocalQuery : public TDataSet {
 public:
  explicit TLocalQuery(TLocalConnection *IConn = nullptr, const QString &Iname = QString());
  ~TLocalQuery() override;

  TLocalConnection *Connection() const { return FConn; }
  void SetConnection(TLocalConnection *IConn) { FConn = IConn; }

  // The statement as written; it runs with TOP n and true/false rewritten.
  const QString &SQL() const { return FSQL; }
  void SetSQL(const QString &Isql);  // closes the query first

  // The master whose current row fills parameters of the same name; the
  // query is re-opened when the master moves to a row with other values.
  TDataSource *DataSource() const { return FMaster.data(); }
  void SetDataSource(TDataSource *Imaster);

  // Parameters set by code (":name" without the colon); a master field of the
  // same name takes precedence.
  void SetParamValue(const QString &Iname, const QVariant &Ivalue);
  QVariant ParamValue(const QString &Iname) const;

  // Runs a statement without rows; returns the number of rows changed.
  int ExecSQL();
  int RowsAffected() const { return FRowsAffected; }
  // Runs the statement again and goes to the first row.
  void Requery();

  // The table edits are written to; empty when the rows cannot be edited.
  const QString &UpdateTable() const { return FTable; }

 protected:
  void DoOpen() override;
  void ApplyInsert(TRecord &Irec) override;
  void ApplyUpdate(const TRecord &IoldRec, TRecord &InewRec) override;
  void ApplyDelete(const TRecord &Irec) override;

 private:
  struct TColumn {
    QString origin;  // column of FTable; empty for an expression
    bool autoNumber = false;
  };
  TLocalConnection &Conn() const;
  QVariant ParamFor(const QString &Iname) const;
  QVariantHash BindParams(TLocalStatement &IStmt) const;
  std::unique_ptr<TLocalStatement> PrepareForEdits(const QString &Isql);
  void BuildFields(const TLocalStatement &IStmt, int Ifirst, const std::vector<std::vector<QVariant>> &Irows);
  std::vector<QVariant> Convert(std::vector<QVariant> Iraw) const;
  void Reread(TRecord &Irec);
  void CheckEditable() const;
  void MasterChanged();

  TLocalConnection *FConn;
  QString FSQL;
  QPointer<TDataSource> FMaster;
  std::unique_ptr<QObject> FMasterLink;  // owns the connections to the master's signals
  QVariantHash FParams;
  QVariantHash FOpenedWith;  // parameter values of the current rows
  QString FTable;
  std::vector<TColumn> FColumns;  // one per field
  int FRowsAffected = 0;
};

}  // namespace vtl
