/*
 * Converts routes to and from SQL condition text and finds the rows of a poll that fall on a saved
 * route. Ids are read out of a condition by column name; the same name tables build a condition
 * again and locate the columns of a data set. The matcher must be given its routes first and notes
 * which of them alert; a later match walks the rows against that list. A hit carries an index into
 * the routes set last, so replacing the routes makes older hits meaningless.
 */
#include "board/RouteMatch.h"

#include <QRegularExpression>

#include "platform/data/DataSet.h"

namespace vtl::board {

namespace {

const char *const kBoardFields[3] = {"Foruminfo1", "Foruminfo2", "Foruminfo3"};
const char *const kDepartureFields[3] = {"departure1", "departure2", "departure3"};
const char *const kDestinationFields[4] = {"destination1", "destination2", "destination3", "destination4"};

// A 0 in Iwant accepts any id: {2, 0, 7} fits {2, 5, 7} but not {2, 5, 8}. Arrays of different
// lengths do not compile.
template <size_t N>
bool Same(const int (&Iwant)[N], const int (&Ihave)[N]) {
  for (size_t i = 0; i < N; ++i)
    if (Iwant[i] != 0 && Iwant[i] != Ihave[i]) return false;
  return true;
}

// Gives the first number assigned to the field: " and departure2 = 15" yields 15 for departure2.
// The result is 0 when the field is absent or the number does not fit an int. Each field's pattern
// is built once and then kept in the cache.
int IdAfter(const QString &Iwhere, const char *Ifield) {
  static QHash<QString, QRegularExpression> cache;
  const QString name = QLatin1String(Ifield);
  auto it = cache.find(name);
  if (it == cache.end())
    it = cache.insert(name, QRegularExpression(QStringLiteral("\\b%1\\s*=\\s*(\\d+)").arg(name),
                                               QRegularExpression::CaseInsensitiveOption));
  const QRegularExpressionMatch m = it->match(Iwhere);
  return m.hasMatch() ? m.captured(1).toInt() : 0;
}

}  // namespace

bool RouteMatches(const TRoute &Iroute, const TListingKey &Ilisting) {
  return Same(Iroute.Board, Ilisting.Board) && Same(Iroute.Departure, Ilisting.Departure) &&
         Same(Iroute.Destination, Ilisting.Destination) &&
         (Iroute.Keyword.isEmpty() || Ilisting.Info.contains(Iroute.Keyword, Qt::CaseInsensitive));
}

// Overwrites all ten ids, also with 0, and leaves the name, keyword and texts of Oroute as they
// were.
void RouteFromWhere(const QString &Iwhere, TRoute &Oroute) {
  for (int i = 0; i < 3; ++i) Oroute.Board[i] = IdAfter(Iwhere, kBoardFields[i]);
  for (int i = 0; i < 3; ++i) Oroute.Departure[i] = IdAfter(Iwhere, kDepartureFields[i]);
  for (int i = 0; i < 4; ++i) Oroute.Destination[i] = IdAfter(Iwhere, kDestinationFields[i]);
}

// Board {2, 0, 0} with departure {0, 15, 0} gives " and Foruminfo1 = 2 and departure2 = 15", which
// RouteFromWhere can read back. The keyword is not part of it.
QString RouteWhere(const TRoute &Iroute) {
  QString out;
  const auto add = [&out](const char *Ifield, int Iid) {
    if (Iid != 0) out += QStringLiteral(" and %1 = %2").arg(QLatin1String(Ifield)).arg(Iid);
  };
  for (int i = 0; i < 3; ++i) add(kBoardFields[i], Iroute.Board[i]);
  for (int i = 0; i < 3; ++i) add(kDepartureFields[i], Iroute.Departure[i]);
  for (int i = 0; i < 4; ++i) add(kDestinationFields[i], Iroute.Destination[i]);
  return out;
}

void TRouteMatcher::SetRoutes(std::vector<TRoute> Iroutes) {
  FRoutes = std::move(Iroutes);
  // The indexes refer to FRoutes, so they are rebuilt whenever it is replaced.
  FAlerting.clear();
  for (size_t i = 0; i < FRoutes.size(); ++i)
    if (FRoutes[i].Alert) FAlerting.push_back(int(i));
}

std::vector<TRouteHit> TRouteMatcher::Match(const TDataSet &Irows, qint64 Iown, const QSet<qint64> &Ihidden) const {
  std::vector<TRouteHit> hits;
  if (FAlerting.empty() || !Irows.Active()) return hits;
  const int id = Irows.FieldIndex(QStringLiteral("InfoId"));
  const int publisher = Irows.FieldIndex(QStringLiteral("publisherUserId"));
  const int info = Irows.FieldIndex(QStringLiteral("Info"));
  const int departureName = Irows.FieldIndex(QStringLiteral("DepartureName"));
  const int destinationName = Irows.FieldIndex(QStringLiteral("DestinationName"));
  int board[3], departure[3], destination[4];
  for (int i = 0; i < 3; ++i) board[i] = Irows.FieldIndex(QLatin1String(kBoardFields[i]));
  for (int i = 0; i < 3; ++i) departure[i] = Irows.FieldIndex(QLatin1String(kDepartureFields[i]));
  for (int i = 0; i < 4; ++i) destination[i] = Irows.FieldIndex(QLatin1String(kDestinationFields[i]));
  // A hit is identified by its InfoId, so without that column there is nothing to report.
  if (id < 0) return hits;
  // A missing column reads as 0, which then fits only routes that leave that part open.
  const auto intAt = [&Irows](int Irow, int Icol) { return Icol < 0 ? 0 : Irows.CellValue(Irow, Icol).toInt(); };
  // One key serves all rows; its Info may hold an earlier row's text until haveInfo is set for the
  // current row.
  TListingKey key;
  for (int r = 0; r < Irows.RecordCount(); ++r) {
    key.Publisher = publisher < 0 ? 0 : Irows.CellValue(r, publisher).toLongLong();
    if (key.Publisher == Iown || Ihidden.contains(key.Publisher)) continue;
    for (int i = 0; i < 3; ++i) key.Board[i] = intAt(r, board[i]);
    for (int i = 0; i < 3; ++i) key.Departure[i] = intAt(r, departure[i]);
    for (int i = 0; i < 4; ++i) key.Destination[i] = intAt(r, destination[i]);
    bool haveInfo = false;  // the text is read only for a route with a keyword
    for (int at : FAlerting) {
      const TRoute &route = FRoutes[size_t(at)];
      if (!Same(route.Board, key.Board) || !Same(route.Departure, key.Departure) ||
          !Same(route.Destination, key.Destination))
        continue;
      if (!route.Keyword.isEmpty()) {
        if (!haveInfo) key.Info = info < 0 ? QString() : Irows.CellValue(r, info).toString();
        haveInfo = true;
        if (!key.Info.contains(route.Keyword, Qt::CaseInsensitive)) continue;
      }
      hits.push_back({Irows.CellValue(r, id).toLongLong(), at,
                      departureName < 0 ? QString() : Irows.CellValue(r, departureName).toString(),
                      destinationName < 0 ? QString() : Irows.CellValue(r, destinationName).toString()});
      // FAlerting is in ascending order, so the earliest alerting route wins.
      break;
    }
  }
  return hits;
}

QString HitText(const QString &Iroute, const QString &Ideparture, const QString &Idestination) {
  return QStringLiteral("新货源：") + Iroute + QStringLiteral("：") + Ideparture + QStringLiteral(" → ") + Idestination;
}

}  // namespace vtl::board
