/*
 * Turns a listing's place ids into readable endpoints and writes them into a script line of the
 * map page. RouteEndpoints builds the two texts, RouteQueryName turns each into a search name, and
 * RouteStatement quotes both for the script. BuildRoutePage joins the last two steps and puts the
 * line into the template.
 */
#include "board/RouteMap.h"

#include <QStringList>

namespace vtl::board {

namespace {

// One side of the route: the first level is the province or municipality,
// the second the city or district, the third the county.
QString Endpoint(qint64 Ilevel1, qint64 Ilevel2, qint64 Ilevel3, const TPlaceName &Iname) {
  QString out;
  if (Ilevel1 != 0) out = Iname(Ilevel1);
  if (IsMunicipality(out)) out += QStringLiteral("市");
  if (Ilevel2 != 0) {
    out += QStringLiteral(",") + Iname(Ilevel2);
    // Tests the whole text so far, so a municipality at level one decides the suffix. 北京 with 朝阳
    // gives 北京市,朝阳区, while 广东 with 深圳 gives 广东,深圳市.
    if (IsMunicipality(out))
      out += QStringLiteral("区");
    else if (!out.endsWith(QStringLiteral("市")))
      out += QStringLiteral("市");
  }
  if (Ilevel3 != 0) out += QStringLiteral(",") + Iname(Ilevel3);
  return out;
}

QString WithoutBlanks(QString Itext) {
  Itext.remove(QLatin1Char(' '));
  Itext.remove(QChar(0x3000));  // the full-width blank of Chinese input
  return Itext.trimmed();
}

// A script string's content: nothing in it can end the string, the line or
// the page's script element.
QString ScriptString(const QString &Itext) {
  QString out;
  out.reserve(Itext.size() + 8);
  for (const QChar c : Itext) {
    switch (c.unicode()) {
      case '\\':
        out += QStringLiteral("\\\\");
        break;
      case '"':
        out += QStringLiteral("\\\"");
        break;
      case '<':
        // The script still reads this as <, but a </script> in a name no longer closes the
        // element.
        out += QStringLiteral("\\x3c");
        break;
      case '\n':
        out += QStringLiteral("\\n");
        break;
      case '\r':
        out += QStringLiteral("\\r");
        break;
      // Older JavaScript treats this character and the next one as line ends, which would break
      // the string.
      case 0x2028:
        out += QStringLiteral("\\u2028");
        break;
      case 0x2029:
        out += QStringLiteral("\\u2029");
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace

bool IsMunicipality(const QString &Itext) {
  for (const char *name : {"北京", "上海", "重庆", "天津"})
    if (Itext.contains(QString::fromUtf8(name))) return true;
  return false;
}

TRouteEnds RouteEndpoints(const TRouteRow &Irow, const TPlaceName &IdepartureName, const TPlaceName &IdestinationName) {
  TRouteEnds ends;
  ends.Start = Endpoint(Irow.departure1, Irow.departure2, Irow.departure3, IdepartureName);
  ends.End = Endpoint(Irow.destination2, Irow.destination3, Irow.destination4, IdestinationName);
  // When the last two destination ids are equal, both ends switch to the listing's stored names,
  // so 广东-深圳 becomes 广东,深圳.
  if (Irow.destination3 == Irow.destination4 && Irow.destination3 != 0) {
    ends.Start = Irow.DepartureName;
    ends.End = Irow.DestinationName;
    ends.Start.replace(QLatin1Char('-'), QLatin1Char(','));
    ends.End.replace(QLatin1Char('-'), QLatin1Char(','));
  }
  ends.Start = WithoutBlanks(ends.Start);
  ends.End = WithoutBlanks(ends.End);
  return ends;
}

QString RouteQueryName(const QString &Iendpoint) {
  QString out = Iendpoint.trimmed() + QStringLiteral("政府");
  // A match replaces the whole text: 北京市,朝阳区政府 becomes 北京. 重庆 is not in this list and keeps its
  // full name with the suffix.
  for (const char *name : {"上海", "北京", "天津"})
    if (out.contains(QString::fromUtf8(name))) out = QString::fromUtf8(name);
  return out;
}

QString RouteStatement(const QString &IqueryStart, const QString &IqueryEnd) {
  // The statement stops after "routePolicy = ", so the next template line has to complete it.
  return QStringLiteral("    var start = \"") + ScriptString(IqueryStart) + QStringLiteral("\" ,end = \"") +
         ScriptString(IqueryEnd) + QStringLiteral("\",routePolicy = ");
}

bool BuildRoutePage(const QString &Itemplate, const QString &IchuFa, const QString &ImuDi, QString &Opage,
                    QString &Oerror) {
  const QString eol = Itemplate.contains(QStringLiteral("\r\n")) ? QStringLiteral("\r\n") : QStringLiteral("\n");
  QStringList lines = Itemplate.split(eol);
  // A final line end leaves an empty last item; dropping it keeps the count true and avoids an
  // extra blank line after the join.
  if (lines.size() > 1 && lines.last().isEmpty()) lines.removeLast();
  // At least 23 lines are needed: the replaced one at index 21 and the one that continues it.
  if (lines.size() <= kRouteLine + 1) {
    Oerror = QStringLiteral("地图模板文件DiTu.txt不完整（只有%1行），无法生成路线页面。").arg(lines.size());
    return false;
  }
  lines[kRouteLine] = RouteStatement(RouteQueryName(IchuFa), RouteQueryName(ImuDi));
  Opage = lines.join(eol) + eol;
  return true;
}

}  // namespace vtl::board
