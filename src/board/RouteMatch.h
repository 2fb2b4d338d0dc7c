#pragma once
// Saved routes ("我的路线") and the matching of new listings against them.
// A route is a board / departure / destination / keyword choice of the main
// list; a listing matches when every part the route names is equal (ids) or
// contained (keyword).  Pure values and functions, so that the rules run
// without windows and the poll's matching can be measured on its own.
#include <QSet>
#include <QString>
#include <vector>

namespace vtl {
class TDataSet;
}

namespace vtl::board {

struct TRoute {
  qint64 Id = 0;
  QString Name;
  int Board[3] = {0, 0, 0};                           // Foruminfo1..3, 0: any
  int Departure[3] = {0, 0, 0};                       // departure1..3, 0: any
  int Destination[4] = {0, 0, 0, 0};                  // destination1..4, 0: any
  QString Keyword;                                    // contained in Info, empty: any
  bool Alert = true;                                  // announce new listings on this route
  QString BoardText, DepartureText, DestinationText;  // as the main window described them
};

// The fields of one listing that a route looks at.
struct TListingKey {
  qint64 InfoId = 0;
  qint64 Publisher = 0;
  int Board[3] = {0, 0, 0};
  int Departure[3] = {0, 0, 0};
  int Destination[4] = {0, 0, 0, 0};
  QString Info;
};

bool RouteMatches(const TRoute &Iroute, const TListingKey &Ilisting);

// The route fragments of a main-list condition: the ids that follow
// "Foruminfo1 = ", "departure2 = " and the like (0 where it names none).
void RouteFromWhere(const QString &Iwhere, TRoute &Oroute);

// The list condition of a route, in the form the main list's fragments use.
QString RouteWhere(const TRoute &Iroute);

// One listing announced for one route.
struct TRouteHit {
  qint64 InfoId = 0;
  int Route = 0;  // index into the matcher's routes
  QString DepartureName, DestinationName;
};

// Matches the rows of a poll against the routes whose alert is on.  Rows of
// Iown (the member himself) and of hidden publishers never match; each
// listing gives at most one hit, for the first route it matches.
class TRouteMatcher {
 public:
  void SetRoutes(std::vector<TRoute> Iroutes);
  const std::vector<TRoute> &Routes() const { return FRoutes; }
  std::vector<TRouteHit> Match(const TDataSet &Irows, qint64 Iown, const QSet<qint64> &Ihidden) const;

 private:
  std::vector<TRoute> FRoutes;
  std::vector<int> FAlerting;  // indexes of the routes whose alert is on
};

// "新货源：" + route name + "：" + departure + " → " + destination.
QString HitText(const QString &Iroute, const QString &Ideparture, const QString &Idestination);

}  // namespace vtl::board
