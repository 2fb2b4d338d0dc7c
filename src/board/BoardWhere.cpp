/*
 * Turns the current place row, the board choice, the period and the keyword into pieces of an SQL
 * condition, along with the Chinese text that describes them. CurrentPlace copies a dataset row
 * into a TPlaceRow, and LevelsWhere turns that row's ids into conditions on numbered columns.
 * PanelWhere joins the pieces for the search panel and begins with the publish time, so that the
 * later ones can open with " and". No state is kept between calls.
 */
#include "board/BoardWhere.h"

#include "board/InfoSql.h"
#include "platform/data/DataSet.h"

namespace vtl::board {

namespace {

const QString kAll = QStringLiteral("全部");

int IntOf(const TDataSet &Iset, const char *Ifield) {
  const TField *f = Iset.FindField(QLatin1String(Ifield));
  return f && !f->IsNull() ? f->AsInteger() : 0;
}

QString TextOf(const TDataSet &Iset, const char *Ifield) {
  const TField *f = Iset.FindField(QLatin1String(Ifield));
  return f ? f->AsString() : QString();
}

// The column number follows the slot, not the count of levels in use: ids 3, 0, 40 with the column
// "departure" give " and departure1 = 3 and departure3 = 40".
QString LevelsWhere(const TPlaceRow &Iplace, const QString &Icolumn, int Ilevels) {
  if (Iplace.Name == kAll) return QString();
  QString out;
  for (int i = 0; i < Ilevels; ++i)
    if (Iplace.Ids[i] != 0)
      out += QStringLiteral(" and ") + Icolumn + QString::number(i + 1) + QStringLiteral(" = ") +
             QString::number(Iplace.Ids[i]);
  return out;
}

}  // namespace

TPlaceRow CurrentPlace(const TDataSet &Iplaces) {
  TPlaceRow r;
  if (!Iplaces.Active() || Iplaces.IsEmpty()) {
    r.Name = kAll;
    return r;
  }
  // LevelsWhere and PlaceText compare the name with kAll exactly, so padding around it would turn
  // "全部" into an ordinary place.
  r.Name = TextOf(Iplaces, "AddrName").trimmed();
  r.FullName = TextOf(Iplaces, "AddrFullName");
  const char *ids[4] = {"AddrID2", "AddrID3", "AddrID4", "AddrID5"};
  for (int i = 0; i < 4; ++i) r.Ids[i] = IntOf(Iplaces, ids[i]);
  return r;
}

QString DepartureWhere(const TPlaceRow &Iplace) { return LevelsWhere(Iplace, QStringLiteral("departure"), 3); }

QString DestinationWhere(const TPlaceRow &Iplace) { return LevelsWhere(Iplace, QStringLiteral("destination"), 4); }

QString PlaceText(const QString &Iprefix, const TPlaceRow &Iplace) {
  return Iprefix + QStringLiteral("：") + (Iplace.Name == kAll ? kAll : Iplace.FullName);
}

bool KeywordAcceptable(const QString &Ikeyword) {
  return !Ikeyword.trimmed().isEmpty() && !Ikeyword.contains(QStringLiteral("出发地")) &&
         !Ikeyword.contains(QStringLiteral("目的地"));
}

QString FirstLevelWhere(int Iid) { return QStringLiteral("  Foruminfo1 = ") + QString::number(Iid); }

QString LevelWhere(int Ilevel, int Iid) {
  return (Ilevel == 1 ? QStringLiteral(" Foruminfo") : QStringLiteral(" and Foruminfo")) + QString::number(Ilevel) +
         QStringLiteral(" = ") + QString::number(Iid);
}

QString LevelText(int Ilevel, const QString &Iname) {
  return (Ilevel == 1 ? QStringLiteral("当前版块：") : QStringLiteral("-")) + Iname;
}

QStringList PeriodItems() {
  return {QStringLiteral("1天前"),  QStringLiteral("3天前"),  QStringLiteral("7天前"),   QStringLiteral("30天前"),
          QStringLiteral("60天前"), QStringLiteral("90天前"), QStringLiteral("所有时间")};
}

// The position in PeriodItems picks the day count, so the two lists must keep the same order.
// "7天前" is at index 2 and goes back 7 days; index 6 and unknown texts give a null date.
QDate PeriodStart(const QString &Iperiod, const QDate &Itoday) {
  static const int days[6] = {1, 3, 7, 30, 60, 90};
  const int i = int(PeriodItems().indexOf(Iperiod));
  if (i < 0 || i >= 6) return QDate();
  return Itoday.addDays(-days[i]);
}

TPanelWhere PanelWhere(const TPanelInput &Iin) {
  TPanelWhere out;
  QStringList boards;
  for (const QString &b : Iin.BoardText) boards << b;
  out.Text = QStringLiteral("从【") + Iin.DepartureText + QStringLiteral("】到【") + Iin.DestinationText +
             QStringLiteral("】\r\n从【") + Iin.StartText + QStringLiteral("】到【") + Iin.EndText +
             QStringLiteral("】 \r\n") + boards.join(QLatin1Char(' ')).trimmed();
  // The quotes around the times are doubled, the form a quote takes inside an SQL string literal.
  if (Iin.Period == QStringLiteral("所有时间"))
    out.Where = QStringLiteral("  publishTime >= ''1900-01-01 00:00:00''");
  else
    out.Where = QStringLiteral("  (publishTime between  ''") + Iin.StartText + QStringLiteral(" 00:00:00'' and ''") +
                Iin.EndText + QStringLiteral(" 23:59:59'')");
  // LevelWhere leaves "and" off level 1, so it is put in front here: id 26 gives " and Foruminfo1
  // = 26".
  for (int i = 0; i < 3; ++i)
    if (!Iin.BoardText[i].isEmpty()) out.Where += LevelWhere(i + 1, Iin.BoardId[i]).prepend(i == 0 ? " and" : "");
  // Both "全部" and the bare label "出发地" mean that no departure was chosen.
  if (Iin.DepartureText != kAll && Iin.DepartureText != QStringLiteral("出发地"))
    out.Where += DepartureWhere(Iin.Departure);
  if (Iin.DestinationText != kAll && Iin.DestinationText != QStringLiteral("目的地"))
    out.Where += DestinationWhere(Iin.Destination);
  if (!Iin.Keyword.isEmpty()) {
    out.Where += KeywordLike(Iin.Keyword);
    out.Text += QStringLiteral(",关键字:") + Iin.Keyword;
  }
  return out;
}

}  // namespace vtl::board
