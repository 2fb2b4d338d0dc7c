#pragma once
// Links a dataset to the things that show it: bound widgets and grid models
// connect to the signals and follow the current row.
#include <QObject>

#include "platform/data/DataSet.h"

namespace vtl {

class TDataSource : public QObject {
  Q_OBJECT
 public:
  explicit TDataSource(QObject *parent = nullptr);
  ~TDataSource() override;

  TDataSet *DataSet() const { return FDataSet; }
  void SetDataSet(TDataSet *ds);
  TDataSetState State() const { return FDataSet ? FDataSet->State() : dsInactive; }
  // A disabled source passes nothing on.
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool on);

 signals:
  // Rows, fields or the filter changed.  IfirstNew >= 0 says that only rows
  // were added, at the end of the visible rows from that row on, and every
  // earlier row is as it was; -1 asks listeners to reload everything.
  void DataChanged(int IfirstNew);
  // A value of the current row changed in the edit buffer (field may be null
  // when the whole row changed).
  void RecordChanged(vtl::TField *field);
  // The current row moved.
  void CurrentChanged();
  void StateChanged();

 private:
  friend class TDataSet;
  void Detach() { FDataSet = nullptr; }

  TDataSet *FDataSet = nullptr;
  bool FEnabled = true;
};

}  // namespace vtl
