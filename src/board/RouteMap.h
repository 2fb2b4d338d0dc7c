#pragma once
// The route map's texts: the two endpoints taken from a listing's place ids,
// the names sent to the map service, and the route page made from its
// template by replacing the template's 22nd line.
#include <QString>
#include <functional>

namespace vtl::board {

// The place fields of one listing row.
struct TRouteRow {
  qint64 departure1 = 0, departure2 = 0, departure3 = 0;
  qint64 destination1 = 0, destination2 = 0, destination3 = 0, destination4 = 0;
  QString DepartureName, DestinationName;
};

struct TRouteEnds {
  QString Start, End;
};

// The name of a place id in the local place list; empty when not found.
using TPlaceName = std::function<QString(qint64 IaddrId)>;

// True for a text naming one of the four municipalities.
bool IsMunicipality(const QString &Itext);

// The start and end of a listing's route.  The destination's first level
// (the country) is not used.
TRouteEnds RouteEndpoints(const TRouteRow &Irow, const TPlaceName &IdepartureName, const TPlaceName &IdestinationName);

// The name the map page looks up for an endpoint: the place's government
// office, or just the municipality's name for Shanghai, Beijing and Tianjin.
QString RouteQueryName(const QString &Iendpoint);

// The route page line that sets the two endpoints; each name is a closed
// script string whatever it holds.
QString RouteStatement(const QString &IqueryStart, const QString &IqueryEnd);

// The line of the template that RouteStatement replaces (0-based).
constexpr int kRouteLine = 21;

// The route page for two endpoints as typed.  False with a message when the
// template is too short to hold the route line.
bool BuildRoutePage(const QString &Itemplate, const QString &IchuFa, const QString &ImuDi, QString &Opage,
                    QString &Oerror);

}  // namespace vtl::board
