#pragma once
// The read marks of one list: a local query on InfoReaded for an id range,
// and a set of its ids so that drawing a cell asks a hash, not the query.
// Rows appended to the query (the detail window marks a listing as read)
// reach the set through the query's data source.
#include <QObject>
#include <QSet>
#include <memory>

#include "platform/data/DataSource.h"

namespace vtl {
class TLocalQuery;
}

namespace vtl::board {

class TReadMarks : public QObject {
  Q_OBJECT

 public:
  explicit TReadMarks(QObject *Iparent = nullptr);
  ~TReadMarks() override;

  // The query holding the marks (not owned); nullptr detaches.
  void SetQuery(TLocalQuery *Iquery);
  TLocalQuery *Query() const { return FQuery; }

  // Reopens the query for the user's marks with ids in [IlowId, IhighId].
  void Reload(int IuserId, qint64 IlowId, qint64 IhighId);
  bool Active() const;
  bool Contains(qint64 IinfoId) const;

 signals:
  void Changed();

 private:
  void Rebuild();

  TLocalQuery *FQuery = nullptr;
  TDataSource FSource;
  QSet<qint64> FIds;
};

}  // namespace vtl::board
