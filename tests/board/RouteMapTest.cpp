// The route map's texts: endpoints from a listing's place ids, the names
// sent to the map service, and the route page's replaced line.
#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>
#include <map>

#include "board/RouteMap.h"
#include "support/Printers.h"

namespace vtl::board {
namespace {

const std::map<qint64, QString> kPlaces = {
    {1, QStringLiteral("北京")},     {2, QStringLiteral("朝阳")},   {3, QStringLiteral("河北")},
    {4, QStringLiteral("石家庄市")}, {5, QStringLiteral("正定县")}, {6, QStringLiteral("山东")},
    {7, QStringLiteral("济南")},     {8, QStringLiteral("历 城")},  {9, QStringLiteral("中国")},
    {10, QStringLiteral("重庆")},    {11, QStringLiteral("渝中")},
};

QString Name(qint64 Iid) {
  auto it = kPlaces.find(Iid);
  return it == kPlaces.end() ? QString() : it->second;
}

struct TEndsCase {
  const char *Name;
  TRouteRow Row;
  const char *Start;
  const char *End;
};

class RouteEnds : public ::testing::TestWithParam<TEndsCase> {};

TEST_P(RouteEnds, FollowTheLevels) {
  const TEndsCase &c = GetParam();
  const TRouteEnds ends = RouteEndpoints(c.Row, Name, Name);
  EXPECT_EQ(ends.Start, QString::fromUtf8(c.Start));
  EXPECT_EQ(ends.End, QString::fromUtf8(c.End));
}

TRouteRow Row(qint64 d1, qint64 d2, qint64 d3, qint64 e2, qint64 e3, qint64 e4, const char *Idep = "",
              const char *Idest = "") {
  TRouteRow r;
  r.departure1 = d1, r.departure2 = d2, r.departure3 = d3;
  r.destination1 = 9, r.destination2 = e2, r.destination3 = e3, r.destination4 = e4;
  r.DepartureName = QString::fromUtf8(Idep);
  r.DestinationName = QString::fromUtf8(Idest);
  return r;
}

INSTANTIATE_TEST_SUITE_P(Cases, RouteEnds,
                         ::testing::Values(
                             // A municipality and its district: 市, a comma, the district and 区.
                             TEndsCase{"Municipality", Row(1, 2, 0, 10, 11, 0), "北京市,朝阳区", "重庆市,渝中区"},
                             // A city whose name already ends in 市 gets no second one.
                             TEndsCase{"CityEndingInShi", Row(3, 4, 5, 6, 7, 0), "河北,石家庄市,正定县", "山东,济南市"},
                             // Blanks in names are removed; an unknown id adds an empty name.
                             TEndsCase{"BlanksAndUnknownIds", Row(6, 7, 8, 6, 99, 0), "山东,济南市,历城", "山东,市"},
                             // Only the province level.
                             TEndsCase{"ProvinceOnly", Row(6, 0, 0, 3, 0, 0), "山东", "河北"},
                             // Equal third and fourth destination ids: the listing's own names,
                             // commas for dashes.
                             TEndsCase{"EqualDestinationIds", Row(6, 7, 8, 3, 4, 4, "山东-济南-历城", "河北 - 石家庄"),
                                       "山东,济南,历城", "河北,石家庄"},
                             TEndsCase{"NothingSet", Row(0, 0, 0, 0, 0, 0), "", ""}),
                         vtl::test::TCaseName());

TEST(RouteQuery, MunicipalitiesShortenedButChongqingKept) {
  EXPECT_EQ(RouteQueryName(QStringLiteral("北京市,朝阳区")), QStringLiteral("北京"));
  EXPECT_EQ(RouteQueryName(QStringLiteral(" 上海市,浦东新区 ")), QStringLiteral("上海"));
  EXPECT_EQ(RouteQueryName(QStringLiteral("天津市")), QStringLiteral("天津"));
  EXPECT_EQ(RouteQueryName(QStringLiteral("重庆市,渝中区")), QStringLiteral("重庆市,渝中区政府"));
  EXPECT_EQ(RouteQueryName(QStringLiteral("山东,济南市")), QStringLiteral("山东,济南市政府"));
}

// Reads the script string literal that starts at Iat (on its opening quote)
// and returns its value; Iat moves past the closing quote.  A literal that
// is not closed on the line fails.
QString ReadLiteral(const QString &Iline, int &Iat) {
  EXPECT_EQ(Iline.at(Iat), QLatin1Char('"'));
  QString out;
  for (int i = Iat + 1; i < Iline.size(); ++i) {
    const QChar c = Iline.at(i);
    if (c == QLatin1Char('"')) {
      Iat = i + 1;
      return out;
    }
    if (c == QLatin1Char('\\')) {
      const QChar n = Iline.at(++i);
      if (n == QLatin1Char('x')) {
        out += QChar(Iline.mid(i + 1, 2).toUShort(nullptr, 16));
        i += 2;
      } else if (n == QLatin1Char('u')) {
        out += QChar(Iline.mid(i + 1, 4).toUShort(nullptr, 16));
        i += 4;
      } else if (n == QLatin1Char('n')) {
        out += QLatin1Char('\n');
      } else if (n == QLatin1Char('r')) {
        out += QLatin1Char('\r');
      } else {
        out += n;
      }
      continue;
    }
    if (c == QLatin1Char('<')) ADD_FAILURE() << "a raw < can end the page's script";
    out += c;
  }
  ADD_FAILURE() << "string not closed: " << Iline.toStdString();
  Iat = int(Iline.size());
  return out;
}

QString Template(int Ilines) {
  QStringList lines;
  for (int i = 1; i <= Ilines; ++i) lines << QStringLiteral("line %1").arg(i);
  return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

TEST(RoutePage, NamesStayInsideTheirStrings) {
  const QString start = QStringLiteral("河北\"; alert(1); var x = \"\\");
  const QString end = QStringLiteral("山东</script><script>alert(2)</script>\\\n济南");
  QString page, error;
  ASSERT_TRUE(BuildRoutePage(Template(30), start, end, page, error)) << error.toStdString();
  const QStringList lines = page.split(QLatin1Char('\n'));
  ASSERT_EQ(lines.size(), 31);  // 30 lines and the final line break
  EXPECT_EQ(lines.at(20), QStringLiteral("line 21"));
  EXPECT_EQ(lines.at(22), QStringLiteral("line 23"));
  const QString line = lines.at(kRouteLine);
  const QString head = QStringLiteral("    var start = ");
  ASSERT_TRUE(line.startsWith(head)) << line.toStdString();
  int at = int(head.size());
  EXPECT_EQ(ReadLiteral(line, at), RouteQueryName(start));
  const QString middle = QStringLiteral(" ,end = ");
  ASSERT_EQ(line.mid(at, middle.size()), middle);
  at += int(middle.size());
  EXPECT_EQ(ReadLiteral(line, at), RouteQueryName(end));
  EXPECT_EQ(line.mid(at), QStringLiteral(",routePolicy = "));
}

TEST(RoutePage, ShortTemplateRefusedWithAReason) {
  for (int lines : {0, 5, 21, 22}) {
    QString page, error;
    EXPECT_FALSE(BuildRoutePage(Template(lines), QStringLiteral("a"), QStringLiteral("b"), page, error)) << lines;
    EXPECT_TRUE(error.contains(QStringLiteral("DiTu.txt"))) << error.toStdString();
    EXPECT_TRUE(page.isEmpty());
  }
  QString page, error;
  EXPECT_TRUE(BuildRoutePage(Template(23), QStringLiteral("a"), QStringLiteral("b"), page, error));
}

TEST(RoutePage, ShippedTemplateCompletesTheStatement) {
  QFile file(QStringLiteral(VTL_SOURCE_DIR "/data/client/DiTu.txt"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QString tmpl = QString::fromUtf8(file.readAll());
  QString page, error;
  ASSERT_TRUE(BuildRoutePage(tmpl, QStringLiteral("北京市,朝阳区"), QStringLiteral("山东,济南市"), page, error));
  const QStringList lines = page.split(QLatin1Char('\n'));
  EXPECT_EQ(lines.at(kRouteLine), QStringLiteral("    var start = \"北京\" ,end = \"山东,济南市政府\",routePolicy = "));
  EXPECT_EQ(lines.at(kRouteLine + 1), QStringLiteral("\"driving\";"));
  // The page says why when the map service cannot be reached.
  EXPECT_TRUE(page.contains(QStringLiteral("无法连接地图服务")));
  EXPECT_FALSE(page.contains(QStringLiteral("//unpkg.com")));
  EXPECT_FALSE(page.contains(QStringLiteral("//cdn")));
}

}  // namespace
}  // namespace vtl::board
