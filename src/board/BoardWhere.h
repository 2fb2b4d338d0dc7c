#pragma once
// The condition fragments the board bar, the place trees, the keyword
// filter and the search panel build for the listing reads.  Pure functions
// over a place row or plain values, so that the rules can be tested
// without windows or a server.
#include <QDate>
#include <QString>
#include <QStringList>

namespace vtl {
class TDataSet;
}

namespace vtl::board {

// A place row's values the conditions are made of.
struct TPlaceRow {
  QString Name;               // AddrName
  QString FullName;           // AddrFullName
  int Ids[4] = {0, 0, 0, 0};  // AddrID2 .. AddrID5
};

// The current row of a place query; an inactive or empty query gives "全部".
TPlaceRow CurrentPlace(const TDataSet &Iplaces);

// " and departure1 = 3 and departure2 = 40" for the place's levels 2 to 4
// (levels that are 0 are skipped); empty for "全部".
QString DepartureWhere(const TPlaceRow &Iplace);
// The same with " and destination1 = " .. " and destination4 = " over levels 2 to 5.
QString DestinationWhere(const TPlaceRow &Iplace);
// "出发地：" + full name, or "出发地：全部" (Iprefix "出发地" / "目的地").
QString PlaceText(const QString &Iprefix, const TPlaceRow &Iplace);

// A keyword the filter and the search accept: not blank, and not the place
// description the search box shows ("出发地" or "目的地" in it).
bool KeywordAcceptable(const QString &Ikeyword);

// The board fragments of a first-level choice ("  Foruminfo1 = 26") and of
// the three levels after a second- or third-level choice.
QString FirstLevelWhere(int Iid);
QString LevelWhere(int Ilevel, int Iid);              // " Foruminfo1 = ", " and Foruminfo2 = ", " and Foruminfo3 = "
QString LevelText(int Ilevel, const QString &Iname);  // "当前版块：" + name, "-" + name

// Period selector: the items in order, and the start date of a period
// ending on Itoday (a null date for "所有时间").
QStringList PeriodItems();
QDate PeriodStart(const QString &Iperiod, const QDate &Itoday);

// The search panel's state, as its controls show it.
struct TPanelInput {
  QString Period;                          // an item of PeriodItems()
  QString StartText, EndText;              // the date boxes' texts (yyyy-MM-dd), may be blank
  QString BoardText[3];                    // the three board pickers' texts
  int BoardId[3] = {0, 0, 0};              // ForuminfoID of the pickers' rows
  QString DepartureText, DestinationText;  // the place pickers' texts
  TPlaceRow Departure, Destination;        // their rows
  QString Keyword;
};

struct TPanelWhere {
  QString Where;  // OldFindWhereStr
  QString Text;   // OldFindWhereText
};

TPanelWhere PanelWhere(const TPanelInput &Iin);

}  // namespace vtl::board
