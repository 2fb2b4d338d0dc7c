#pragma once
// The member's saved routes and hidden companies in the local database
// (tables WL_Route and WL_HideCorp), one set per member id.
#include <QString>
#include <vector>

#include "board/RouteMatch.h"

namespace vtl {
class TLocalConnection;
}

namespace vtl::board {

struct THiddenCorp {
  qint64 UserId = 0;
  QString CorpName;
};

class TRouteStore {
 public:
  static constexpr int kMaxHidden = 200;

  explicit TRouteStore(TLocalConnection &Iconn) : FConn(Iconn) {}

  std::vector<TRoute> Routes(int Imember) const;
  qint64 AddRoute(int Imember, const TRoute &Iroute);  // the new route's id
  void RenameRoute(int Imember, qint64 Iid, const QString &Iname);
  void SetAlert(int Imember, qint64 Iid, bool Ion);
  void DeleteRoute(int Imember, qint64 Iid);

  std::vector<THiddenCorp> Hidden(int Imember) const;
  // False when the company is hidden already.
  bool Hide(int Imember, const THiddenCorp &Icorp);
  void Unhide(int Imember, qint64 IuserId);

 private:
  TLocalConnection &FConn;
};

// " and publisherUserId not in (3,9)" for the hidden companies; empty for none.
QString HiddenWhere(const std::vector<THiddenCorp> &Ihidden);

}  // namespace vtl::board
