// The condition fragments of the board bar, the place trees, the keyword
// filter and the search panel, without windows or a server.
#include <gtest/gtest.h>

#include <QDate>

#include "board/BoardBar.h"
#include "board/BoardWhere.h"
#include "support/Printers.h"

namespace vtl::board {
namespace {

// I2 to I5 go into Ids[0] to Ids[3], and 0 means that the level is absent. The digit in a column
// name such as departure1 is the index plus one.
TPlaceRow Place(const QString &Iname, const QString &Ifull, int I2, int I3 = 0, int I4 = 0, int I5 = 0) {
  TPlaceRow r;
  r.Name = Iname;
  r.FullName = Ifull;
  r.Ids[0] = I2, r.Ids[1] = I3, r.Ids[2] = I4, r.Ids[3] = I5;
  return r;
}

// One row of the place tree with the texts expected from it. The expected strings are UTF-8, hence
// the fromUtf8 calls.
struct TPlaceCase {
  const char *Name;
  TPlaceRow Row;
  const char *Departure;
  const char *Destination;
  const char *DepartureText;
};

// The first case has the id 2 and still gives no condition, because it is the entry for all
// places. In the last case the 0 is skipped without renumbering: 40 stays level 2, and 50 appears
// as destination4 but not among the departure conditions.
TEST(BoardWhere, PlaceFragmentsSkipEmptyLevelsAndAll) {
  const TPlaceCase cases[] = {
      {"全部", Place(QStringLiteral("全部"), QString(), 2), "", "", "出发地：全部"},
      {"province", Place(QStringLiteral("河北"), QStringLiteral("河北"), 40), " and departure1 = 40",
       " and destination1 = 40", "出发地：河北"},
      {"county", Place(QStringLiteral("正定"), QStringLiteral("河北-石家庄-正定"), 40, 41, 50),
       " and departure1 = 40 and departure2 = 41 and departure3 = 50",
       " and destination1 = 40 and destination2 = 41 and destination3 = 50", "出发地：河北-石家庄-正定"},
      // A Chinese destination has no country level; level 5 only counts there.
      {"destination county", Place(QStringLiteral("正定"), QStringLiteral("河北-石家庄-正定"), 0, 40, 41, 50),
       " and departure2 = 40 and departure3 = 41", " and destination2 = 40 and destination3 = 41 and destination4 = 50",
       "出发地：河北-石家庄-正定"},
  };
  for (const TPlaceCase &c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(DepartureWhere(c.Row), QString::fromUtf8(c.Departure));
    EXPECT_EQ(DestinationWhere(c.Row), QString::fromUtf8(c.Destination));
    EXPECT_EQ(PlaceText(QStringLiteral("出发地"), c.Row), QString::fromUtf8(c.DepartureText));
  }
}

TEST(BoardWhere, KeywordsThePlaceDescriptionOrBlanksAreRefused) {
  EXPECT_TRUE(KeywordAcceptable(QStringLiteral("钢材")));
  // Quotes and percent signs are allowed in a keyword; PanelWhere has to escape the quote.
  EXPECT_TRUE(KeywordAcceptable(QStringLiteral("O'Neil 5%")));
  EXPECT_FALSE(KeywordAcceptable(QString()));
  EXPECT_FALSE(KeywordAcceptable(QStringLiteral("   ")));
  // The search box may still hold the description of the chosen places, which must not be searched
  // for as a keyword.
  EXPECT_FALSE(KeywordAcceptable(QStringLiteral("出发地：全部  目的地：全部")));
  EXPECT_FALSE(KeywordAcceptable(QStringLiteral("目的地")));
}

TEST(BoardWhere, BoardFragments) {
  // Level 1 starts a condition and so has no "and"; levels 2 and 3 begin with it and can be
  // appended directly.
  EXPECT_EQ(FirstLevelWhere(26), QStringLiteral("  Foruminfo1 = 26"));
  EXPECT_EQ(LevelWhere(1, 26), QStringLiteral(" Foruminfo1 = 26"));
  EXPECT_EQ(LevelWhere(2, 27), QStringLiteral(" and Foruminfo2 = 27"));
  EXPECT_EQ(LevelWhere(3, 33), QStringLiteral(" and Foruminfo3 = 33"));
  EXPECT_EQ(LevelText(1, QStringLiteral("陆运")), QStringLiteral("当前版块：陆运"));
  EXPECT_EQ(LevelText(3, QStringLiteral("高栏车")), QStringLiteral("-高栏车"));
}

TEST(BoardWhere, PeriodStartDates) {
  // From this day the periods cross a 28-day February and the turn of the year. Thirty days back
  // is 30 January, whereas one calendar month back would be 1 February.
  const QDate today(2026, 3, 1);
  const struct {
    const char *Period;
    QDate Start;
  } cases[] = {
      {"1天前", QDate(2026, 2, 28)},  {"3天前", QDate(2026, 2, 26)},   {"7天前", QDate(2026, 2, 22)},
      {"30天前", QDate(2026, 1, 30)}, {"60天前", QDate(2025, 12, 31)}, {"90天前", QDate(2025, 12, 1)},
      {"所有时间", QDate()},
  };
  ASSERT_EQ(PeriodItems().size(), 7);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Period);
    // The entry for all time has no start and gives a null date.
    EXPECT_EQ(PeriodStart(QString::fromUtf8(c.Period), today), c.Start);
  }
}

TEST(BoardWhere, PanelConditionAndDescription) {
  TPanelInput in;
  in.Period = QStringLiteral("7天前");
  in.StartText = QStringLiteral("2026-02-22");
  in.EndText = QStringLiteral("2026-03-01");
  in.BoardText[0] = QStringLiteral("陆运");
  in.BoardId[0] = 26;
  in.BoardText[1] = QStringLiteral("整车");
  in.BoardId[1] = 27;
  in.DepartureText = QStringLiteral("河北-石家庄");
  in.Departure = Place(QStringLiteral("石家庄"), QStringLiteral("河北-石家庄"), 40, 41);
  in.DestinationText = QStringLiteral("全部");
  // The id 7 must not reach the condition, since the entry means all places.
  in.Destination = Place(QStringLiteral("全部"), QString(), 7);
  in.Keyword = QStringLiteral("O'Neil");
  const TPanelWhere w = PanelWhere(in);
  // Quotes are doubled because the condition travels inside another quoted SQL string. The
  // keyword's own quote is doubled for its literal and again for the outer string, so one becomes
  // four. The end time 23:59:59 takes in the whole last day.
  EXPECT_EQ(w.Where, QStringLiteral("  (publishTime between  ''2026-02-22 00:00:00'' and ''2026-03-01 23:59:59'')"
                                    " and Foruminfo1 = 26 and Foruminfo2 = 27"
                                    " and departure1 = 40 and departure2 = 41 and Info like ''%O''''Neil%''"));
  // The description is for reading, so the keyword appears in it with its single quote.
  EXPECT_EQ(w.Text, QStringLiteral(
                        "从【河北-石家庄】到【全部】\r\n从【2026-02-22】到【2026-03-01】 \r\n陆运 整车,关键字:O'Neil"));

  TPanelInput all;
  all.Period = QStringLiteral("所有时间");
  all.DepartureText = QStringLiteral("出发地");
  all.DestinationText = QStringLiteral("目的地");
  // A place row is set, but DepartureText still holds the box's prompt, so no departure condition
  // may come out.
  all.Departure = Place(QStringLiteral("北京"), QStringLiteral("北京"), 3);
  EXPECT_EQ(PanelWhere(all).Where, QStringLiteral("  publishTime >= ''1900-01-01 00:00:00''"));
}

TEST(BoardBar, PrivilegeIsAPlainSubstringTest) {
  // The blanks around the board name are ignored in the comparison.
  EXPECT_TRUE(BoardAllowed(QStringLiteral(" 陆运 "), QStringLiteral("海运;陆运;空运")));
  EXPECT_FALSE(BoardAllowed(QStringLiteral("空运"), QStringLiteral("陆运")));
  // A name inside a longer name is admitted.
  EXPECT_TRUE(BoardAllowed(QStringLiteral("海运"), QStringLiteral("国际海运快线")));
}

}  // namespace
}  // namespace vtl::board
