/*
 * Checks the place picker that the publishing window opens: which labels a province produces,
 * where they are laid out, and what a click on one writes back. A test opens the departure or
 * destination page, chooses a province in that page's combo box and then inspects the labels on
 * the canvas. A click takes the label's Hint as the place's full path; if the local place list
 * knows the path, the picker hides and the publishing window shows it, otherwise the picker stays
 * open. Wheel scrolling, the fixed window size and access through screen readers are covered too.
 */
#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <QWheelEvent>

#include "PublishFixture.h"

using namespace vtl;
using namespace vtl::board::test;
using vtl::test::WaitFor;

namespace {

// Adds to the publishing fixture the steps for filling a picker page and for sorting its labels by
// kind.
class AddrPickerTest : public TPublishFixture {
 protected:
  // Opens a page as the publishing window does and builds Iprovince on it.
  TAddrCanvas *Build(bool Ideparture, const QString &Iprovince) {
    FPicker->show();
    FPicker->ShowPage(Ideparture);
    // Ideparture has to select the page and the combo box alike: cbChuFa belongs to departures,
    // cbMuDi to destinations.
    Choose(Ideparture ? FPicker->cbChuFa : FPicker->cbMuDi, Iprovince);
    return FPicker->Canvas();
  }
  // The result keeps the canvas's order and points into its label list, so it must not be used
  // once the page has been rebuilt.
  std::vector<const TAddrLabel *> OfKind(const TAddrCanvas *Icanvas, TAddrLabel::TKind Ikind) {
    std::vector<const TAddrLabel *> out;
    for (const TAddrLabel &l : Icanvas->Labels())
      if (l.Kind == Ikind) out.push_back(&l);
    return out;
  }
  // Looks for the full path in the local list of that side, the same kind of lookup that decides
  // whether a click counts.
  bool IsPlace(bool Ideparture, const QString &Ipath) {
    TLocalQuery &q = Ideparture ? GDataModule->Q_LoopDeparture : GDataModule->Q_LoopDestination;
    return q.Locate(QStringLiteral("AddrFullName"), Ipath);
  }
};

TEST_F(AddrPickerTest, ProvinceListsLeaveOutAll) {
  // Both pages are shown once so that both province lists are filled before they are compared.
  FPicker->ShowPage(true);
  FPicker->ShowPage(false);
  for (QComboBox *c : {FPicker->cbChuFa, FPicker->cbMuDi}) {
    EXPECT_GT(c->count(), 10);
    EXPECT_EQ(c->findText(QStringLiteral("全部")), -1);
    EXPECT_EQ(c->maxVisibleItems(), 28);
  }
  EXPECT_GE(FPicker->cbChuFa->findText(QStringLiteral("河北")), 0);
  EXPECT_GE(FPicker->cbMuDi->findText(QStringLiteral("日本")), 0);
  EXPECT_GE(FPicker->cbMuDi->findText(QStringLiteral("上海")), 0);
  // Foreign countries are offered as destinations but not as departures.
  EXPECT_EQ(FPicker->cbChuFa->findText(QStringLiteral("日本")), -1);
}

TEST_F(AddrPickerTest, MunicipalityShowsOneCityLabelAndItsDistricts) {
  TAddrCanvas *canvas = Build(true, QStringLiteral("北京"));
  EXPECT_EQ(FPicker->labChuFa->text(), QStringLiteral("北京"));
  const auto cities = OfKind(canvas, TAddrLabel::City);
  ASSERT_EQ(cities.size(), 1u);
  // The caption carries a trailing blank while the hint does not, so paths are compared with the
  // hint.
  EXPECT_EQ(cities[0]->Caption, QStringLiteral("北京 "));
  EXPECT_EQ(cities[0]->Hint, QStringLiteral("北京"));
  EXPECT_EQ(cities[0]->Geometry.topLeft(), QPoint(25, 30));
  const auto counties = OfKind(canvas, TAddrLabel::County);
  ASSERT_EQ(counties.size(), 16u);
  EXPECT_EQ(counties[0]->Caption, QStringLiteral("东城"));
  EXPECT_EQ(counties[0]->Hint, QStringLiteral("北京-东城"));
  EXPECT_EQ(counties[0]->Geometry.left(), 75);  // two-character city names: the column starts at 75
  EXPECT_EQ(counties[0]->Geometry.top(), 30);
  // Each next name starts 9 pixels after the last one's left edge plus its width.
  EXPECT_EQ(counties[1]->Geometry.left(), counties[0]->Geometry.left() + 9 + counties[0]->Geometry.width());
  for (const TAddrLabel *l : counties) EXPECT_TRUE(IsPlace(true, l->Hint)) << l->Hint.toStdString();
  EXPECT_EQ(GAddrButtonCount, 18);  // 17 labels, the next free slot
}

TEST_F(AddrPickerTest, ProvinceLabelsFollowTheRowsAndWrap) {
  TAddrCanvas *canvas = Build(true, QStringLiteral("河北"));
  const auto cities = OfKind(canvas, TAddrLabel::City), counties = OfKind(canvas, TAddrLabel::County);
  ASSERT_GT(cities.size(), 5u);
  ASSERT_GT(counties.size(), 100u);
  int longest = 0;
  for (const TAddrLabel *c : cities) {
    const QString city = c->Caption.trimmed();
    longest = std::max<int>(longest, city.size());
    EXPECT_EQ(c->Hint, QStringLiteral("河北-") + city);
    EXPECT_EQ(c->Geometry.left(), 25);
    // City rows are 28 pixels apart and start at 30, so the tops are 30, 58, 86 and so on, with
    // rows left out where counties wrap.
    EXPECT_EQ((c->Geometry.top() - 30) % 28, 0);
  }
  // The left edge of the county column grows with the longest city name. Two characters give 58,
  // raised to 75; three give 83; five give 133, which is over 130 and becomes 113.
  int w = std::max(75, 25 * longest + 8);
  if (w > 130) w -= 20;
  bool wrapped = false;
  for (const TAddrLabel *l : counties) {
    EXPECT_GE(l->Geometry.left(), w);
    EXPECT_TRUE(l->Hint.startsWith(QStringLiteral("河北-"))) << l->Hint.toStdString();
    EXPECT_TRUE(IsPlace(true, l->Hint)) << l->Hint.toStdString();
    wrapped = wrapped || l->Geometry.left() == w;
  }
  EXPECT_TRUE(wrapped);
  // No two labels overlap, and the inner box reaches below the last one.
  for (size_t i = 1; i < canvas->Labels().size(); ++i)
    EXPECT_FALSE(canvas->Labels()[i].Geometry.intersects(canvas->Labels()[i - 1].Geometry)) << i;
  EXPECT_GE(canvas->height(), canvas->Labels().back().Geometry.top() + 50);
}

TEST_F(AddrPickerTest, ForeignCountryLabelIsIgnoredAndItsCitiesChosen) {
  TAddrCanvas *canvas = Build(false, QStringLiteral("日本"));
  const auto cities = OfKind(canvas, TAddrLabel::City);
  ASSERT_EQ(cities.size(), 1u);
  EXPECT_EQ(cities[0]->Hint, QStringLiteral("日本-日本"));
  const auto counties = OfKind(canvas, TAddrLabel::County);
  ASSERT_FALSE(counties.empty());
  EXPECT_EQ(counties[0]->Hint, QStringLiteral("日本-东京"));
  // The country's own label: its path is no place, the picker stays.
  ASSERT_TRUE(ClickLabel(canvas, LabelWithHint(canvas, QStringLiteral("日本-日本"))));
  EXPECT_TRUE(FPicker->isVisible());
  // The picker's own text box takes the clicked path even though nothing is chosen; the publishing
  // window keeps its old text.
  EXPECT_EQ(FPicker->txtAddrMuDi->text(), QStringLiteral("日本-日本"));
  EXPECT_EQ(FInfo->LookupDestination->text(), QStringLiteral("全部"));
  // A city is chosen and written back.
  ASSERT_TRUE(ClickLabel(canvas, LabelWithHint(canvas, QStringLiteral("日本-东京"))));
  EXPECT_TRUE(WaitFor([this] { return !FPicker->isVisible(); }));
  EXPECT_EQ(FInfo->LookupDestination->text(), QStringLiteral("日本-东京"));
  EXPECT_EQ(FInfo->txtAddrMuDi->text(), QStringLiteral("日本-东京"));
}

TEST_F(AddrPickerTest, ChoicesThroughThePublishWindowsButtons) {
  const struct {
    bool departure;
    const char *province, *path;
  } cases[] = {
      {true, "河北", nullptr},  // the first county of the province
      {true, "北京", "北京-海淀"},
      {false, "上海", "上海-浦东新区"},
      {false, "日本", "日本"},  // the province label chooses the country
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.province);
    QString path = c.path ? QString::fromUtf8(c.path) : QString();
    // A null path stands for the first county label. It is looked up on the departure page, so
    // such a case must have departure set to true.
    if (path.isEmpty()) {
      FPicker->ShowPage(true);
      Choose(FPicker->cbChuFa, QString::fromUtf8(c.province));
      path = OfKind(FPicker->Canvas(), TAddrLabel::County).front()->Hint;
    }
    PickPlace(c.departure, QString::fromUtf8(c.province), path);
    EXPECT_EQ((c.departure ? FInfo->LookupDeparture : FInfo->LookupDestination)->text(), path);
    EXPECT_EQ((c.departure ? FInfo->txtAddrChuFa : FInfo->txtAddrMuDi)->text(), path);
  }
}

TEST_F(AddrPickerTest, PathMissingFromTheLocalListIsIgnored) {
  TAddrCanvas *canvas = Build(true, QStringLiteral("北京"));
  // A stale local copy: the place went away after the page was built.
  GDataModule->conn.ExecSQL(QStringLiteral("UPDATE WL_Addr SET AddrFullName = 'x' WHERE AddrFullName = '北京-东城'"));
  // Closing the query drops the rows it had loaded, so the click cannot be answered from before
  // the update.
  GDataModule->Q_LoopDeparture.Close();
  ASSERT_TRUE(ClickLabel(canvas, LabelWithHint(canvas, QStringLiteral("北京-东城"))));
  EXPECT_TRUE(FPicker->isVisible());
  EXPECT_EQ(FInfo->LookupDeparture->text(), QStringLiteral("全部"));
}

TEST_F(AddrPickerTest, KeepsItsSizeAcrossShowings) {
  // The departure caption comes twice, so the page is also measured after the destination page has
  // been shown.
  for (const char *caption : {"选择出发地", "选择目的地", "选择出发地"}) {
    GFormCaption = QString::fromUtf8(caption);
    Build(QString::fromUtf8(caption) == QStringLiteral("选择出发地"), QStringLiteral("北京"));
    // Gives pending layout events time to run before the size is read.
    vtl::test::Pause(50);
    EXPECT_EQ(FPicker->size(), QSize(793, 500)) << caption;
    FPicker->hide();
  }
}

TEST_F(AddrPickerTest, WheelMovesTheOuterBoxFiveUnitsANotch) {
  Build(true, QStringLiteral("河北"));
  QScrollBar *bar = FPicker->FDepartureScroll->verticalScrollBar();
  // Leaves enough room that the expected position 10 is not cut off by the end of the range.
  ASSERT_GT(bar->maximum(), 20);
  QWidget *viewport = FPicker->FDepartureScroll->viewport();
  // Qt counts 120 for one wheel notch, and a negative value scrolls down. sendEvent delivers at
  // once, so the bar can be read without a wait.
  auto wheel = [&](int Idelta) {
    QWheelEvent e(QPointF(50, 50), viewport->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, Idelta), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &e);
  };
  wheel(-120);
  wheel(-120);
  // Two notches down at 5 units each make 10; one notch back up leaves 5.
  EXPECT_EQ(bar->value(), 10);
  wheel(120);
  EXPECT_EQ(bar->value(), 5);
}

TEST_F(AddrPickerTest, ReadersHearEveryLabelByItsPath) {
  TAddrCanvas *canvas = Build(true, QStringLiteral("北京"));
  QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(canvas);
  ASSERT_NE(iface, nullptr);
  ASSERT_EQ(iface->childCount(), int(canvas->Labels().size()));
  for (int i = 0; i < iface->childCount(); ++i)
    EXPECT_EQ(iface->child(i)->text(QAccessible::Name), canvas->Labels()[size_t(i)].Hint);
  EXPECT_EQ(FPicker->labChuFa->accessibleName(), QStringLiteral("北京"));
  // A reader's press chooses like a click.
  const int at = LabelWithHint(canvas, QStringLiteral("北京-海淀"));
  iface->child(at)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_TRUE(WaitFor([this] { return !FPicker->isVisible(); }));
  EXPECT_EQ(FInfo->LookupDeparture->text(), QStringLiteral("北京-海淀"));
  // A rebuilt page gives its new labels.
  Build(true, QStringLiteral("河北"));
  // canvas is still the pointer from the first Build: the test relies on the departure page
  // keeping its canvas when another province is chosen.
  iface = QAccessible::queryAccessibleInterface(canvas);
  EXPECT_EQ(iface->childCount(), int(canvas->Labels().size()));
  EXPECT_TRUE(iface->child(0)->text(QAccessible::Name).startsWith(QStringLiteral("河北")));
}

}  // namespace
