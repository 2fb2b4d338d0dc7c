/*
 * Reads and writes the saved routes and hidden companies through prepared statements on a
 * connection the store only borrows. Each statement is bound to a member id, so one member's calls
 * leave the rows of others alone. Nothing is cached here: a caller that keeps a copy has to read
 * again after a change. One helper turns the hidden companies into a condition for the listing
 * queries.
 */
#include "board/RouteStore.h"

#include <QStringList>

#include "local/LocalConnection.h"

namespace vtl::board {

namespace {

// Routes reads the columns by position and AddRoute binds them in this same order, so a change
// here must be made in both. ID has to stay first, because AddRoute cuts it off.
const QString kRouteColumns = QStringLiteral(
    "ID, RouteName, Foruminfo1, Foruminfo2, Foruminfo3, departure1, departure2, departure3, destination1,"
    " destination2, destination3, destination4, KeyWord, IsAlert, ForuminfoText, DepartureName, DestinationName");

}  // namespace

std::vector<TRoute> TRouteStore::Routes(int Imember) const {
  TLocalStatement st(
      FConn, QStringLiteral("SELECT ") + kRouteColumns + QStringLiteral(" FROM WL_Route WHERE UserId = ? ORDER BY ID"));
  st.Bind(1, Imember);
  std::vector<TRoute> out;
  while (st.Step()) {
    TRoute r;
    int c = 0;
    r.Id = st.Column(c++).toLongLong();
    r.Name = st.Column(c++).toString();
    for (int &v : r.Board) v = st.Column(c++).toInt();
    for (int &v : r.Departure) v = st.Column(c++).toInt();
    for (int &v : r.Destination) v = st.Column(c++).toInt();
    r.Keyword = st.Column(c++).toString();
    r.Alert = st.Column(c++).toInt() != 0;
    r.BoardText = st.Column(c++).toString();
    r.DepartureText = st.Column(c++).toString();
    r.DestinationText = st.Column(c++).toString();
    out.push_back(std::move(r));
  }
  return out;
}

// mid(4) drops "ID, ", so the database assigns the id. The 16 remaining columns and UserId make
// the 17 placeholders, bound in column order.
qint64 TRouteStore::AddRoute(int Imember, const TRoute &Iroute) {
  TLocalStatement st(FConn, QStringLiteral("INSERT INTO WL_Route(UserId, ") + kRouteColumns.mid(4) +
                                QStringLiteral(") VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"));
  int c = 1;
  st.Bind(c++, Imember);
  st.Bind(c++, Iroute.Name);
  for (int v : Iroute.Board) st.Bind(c++, v);
  for (int v : Iroute.Departure) st.Bind(c++, v);
  for (int v : Iroute.Destination) st.Bind(c++, v);
  st.Bind(c++, Iroute.Keyword);
  st.Bind(c++, Iroute.Alert ? 1 : 0);
  st.Bind(c++, Iroute.BoardText);
  st.Bind(c++, Iroute.DepartureText);
  st.Bind(c++, Iroute.DestinationText);
  st.Exec();
  return FConn.LastInsertRowId();
}

// Requires both member and id to fit; an id that belongs to another member changes no row.
void TRouteStore::RenameRoute(int Imember, qint64 Iid, const QString &Iname) {
  TLocalStatement st(FConn, QStringLiteral("UPDATE WL_Route SET RouteName = ? WHERE UserId = ? AND ID = ?"));
  st.Bind(1, Iname);
  st.Bind(2, Imember);
  st.Bind(3, Iid);
  st.Exec();
}

void TRouteStore::SetAlert(int Imember, qint64 Iid, bool Ion) {
  TLocalStatement st(FConn, QStringLiteral("UPDATE WL_Route SET IsAlert = ? WHERE UserId = ? AND ID = ?"));
  st.Bind(1, Ion ? 1 : 0);
  st.Bind(2, Imember);
  st.Bind(3, Iid);
  st.Exec();
}

void TRouteStore::DeleteRoute(int Imember, qint64 Iid) {
  TLocalStatement st(FConn, QStringLiteral("DELETE FROM WL_Route WHERE UserId = ? AND ID = ?"));
  st.Bind(1, Imember);
  st.Bind(2, Iid);
  st.Exec();
}

std::vector<THiddenCorp> TRouteStore::Hidden(int Imember) const {
  TLocalStatement st(FConn,
                     QStringLiteral("SELECT HideUserId, corporatename FROM WL_HideCorp WHERE UserId = ? ORDER BY ID"));
  st.Bind(1, Imember);
  std::vector<THiddenCorp> out;
  while (st.Step()) out.push_back({st.Column(0).toLongLong(), st.Column(1).toString()});
  return out;
}

// Duplicates are found by reading the member's list first. The kMaxHidden limit is not checked
// here but by the caller.
bool TRouteStore::Hide(int Imember, const THiddenCorp &Icorp) {
  for (const THiddenCorp &h : Hidden(Imember))
    if (h.UserId == Icorp.UserId) return false;
  TLocalStatement st(FConn,
                     QStringLiteral("INSERT INTO WL_HideCorp(UserId, HideUserId, corporatename) VALUES (?, ?, ?)"));
  st.Bind(1, Imember);
  st.Bind(2, Icorp.UserId);
  st.Bind(3, Icorp.CorpName);
  st.Exec();
  return true;
}

void TRouteStore::Unhide(int Imember, qint64 IuserId) {
  TLocalStatement st(FConn, QStringLiteral("DELETE FROM WL_HideCorp WHERE UserId = ? AND HideUserId = ?"));
  st.Bind(1, Imember);
  st.Bind(2, IuserId);
  st.Exec();
}

// Begins with " and", so it can only follow another condition. An empty list gives no text at all
// instead of an empty "not in ()". The ids are numbers and need no quoting.
QString HiddenWhere(const std::vector<THiddenCorp> &Ihidden) {
  if (Ihidden.empty()) return {};
  QStringList ids;
  for (const THiddenCorp &h : Ihidden) ids << QString::number(h.UserId);
  return QStringLiteral(" and publisherUserId not in (") + ids.join(QLatin1Char(',')) + QLatin1Char(')');
}

}  // namespace vtl::board
