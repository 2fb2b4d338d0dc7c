/*
 * Keeps the link two-way: a change of dataset, also on destruction, leaves the old dataset's list
 * and joins the new one before signalling, so listeners see the new state.
 */
#include "platform/data/DataSource.h"

#include <algorithm>

namespace vtl {

TDataSource::TDataSource(QObject *parent) : QObject(parent) {}

TDataSource::~TDataSource() { SetDataSet(nullptr); }

void TDataSource::SetDataSet(TDataSet *ds) {
  if (ds == FDataSet) return;
  if (FDataSet) std::erase(FDataSet->FSources, this);
  FDataSet = ds;
  if (ds) ds->FSources.push_back(this);
  emit StateChanged();
  emit DataChanged(-1);
}

void TDataSource::SetEnabled(bool on) {
  if (FEnabled == on) return;
  FEnabled = on;
  emit StateChanged();
  emit DataChanged(-1);
}

}  // namespace vtl
