/*
 * Keeps an in-memory set of read listing ids in step with a local query, rebuilding the whole set
 * whenever the query's data or state changes.
 */
#include "board/ReadMarks.h"

#include "local/LocalQuery.h"

namespace vtl::board {

TReadMarks::TReadMarks(QObject *Iparent) : QObject(Iparent) {
  connect(&FSource, &TDataSource::DataChanged, this, &TReadMarks::Rebuild);
  connect(&FSource, &TDataSource::StateChanged, this, &TReadMarks::Rebuild);
}

TReadMarks::~TReadMarks() {
  // Disconnected first, so that detaching the data set cannot call Rebuild on an object being
  // destroyed.
  FSource.disconnect(this);
  FSource.SetDataSet(nullptr);
}

void TReadMarks::SetQuery(TLocalQuery *Iquery) {
  FQuery = Iquery;
  FSource.SetDataSet(Iquery);
  Rebuild();
}

void TReadMarks::Reload(int IuserId, qint64 IlowId, qint64 IhighId) {
  if (!FQuery) return;
  FQuery->SetSQL(QStringLiteral("Select * from InfoReaded Where UserId = ") + QString::number(IuserId) +
                 QStringLiteral(" and infoid >= ") + QString::number(IlowId) + QStringLiteral(" and infoId <= ") +
                 QString::number(IhighId));
  FQuery->Open();
  Rebuild();
}

bool TReadMarks::Active() const { return FQuery && FQuery->Active(); }

bool TReadMarks::Contains(qint64 IinfoId) const { return FIds.contains(IinfoId); }

void TReadMarks::Rebuild() {
  // Cleared before the test, so a closed query or a missing InfoId column leaves no old marks;
  // Changed is emitted either way.
  FIds.clear();
  if (Active()) {
    const int col = FQuery->FieldIndex(QStringLiteral("InfoId"));
    if (col >= 0)
      for (const TRecord &r : FQuery->AllRecords()) FIds.insert(r.Values[size_t(col)].toLongLong());
  }
  emit Changed();
}

}  // namespace vtl::board
