/*
 * Lets the user pick a departure or destination by drawing the place names of one province as
 * clickable text. ShowPage selects the page and fills its chooser; a choice there runs
 * butDemoClick, which reads the rows and lays out city and county labels on the canvas. A click or
 * a screen reader's press sends a label index back, and Choose passes that label's path to the
 * publishing window and closes. Page-dependent methods ask DeparturePage, so the page must be set
 * before they run, and the two fill steps share the query Q_Temp.
 */
#include "board/PlacePicker.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolTip>
#include <QWheelEvent>
#include <map>

#include "board/PublishWindow.h"
#include "local/DataModule.h"
#include "platform/core/SqlText.h"
#include "platform/ui/Guard.h"
#include "session/SessionState.h"

namespace vtl {

TPlacePicker *GPlacePicker = nullptr;

namespace {

const QString kChina = QStringLiteral("中国");
const QString kAll = QStringLiteral("全部");
// Lines lie 28 pixels apart. The first starts at 30, below the province label, which begins at 2
// and is set up 24 high.
constexpr int kRowHeight = 28;
constexpr int kFirstTop = 30;
constexpr int kWrapAt = 600;

// For these four the county path leaves out the city, which would repeat the province name.
bool IsMunicipality(const QString &Iname) {
  return Iname == QStringLiteral("北京") || Iname == QStringLiteral("上海") || Iname == QStringLiteral("天津") ||
         Iname == QStringLiteral("重庆");
}

// ---- screen reader view of the canvas: one child per place name ----

class TAccessibleAddrLabel : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  TAccessibleAddrLabel(TAddrCanvas *Icanvas, int Iindex) : FCanvas(Icanvas), FIndex(Iindex) {}

  // The pointer turns null when the canvas is destroyed, and the index can run past the end after
  // ClearLabels. The methods that read a label test this first.
  bool isValid() const override { return FCanvas && FIndex < int(FCanvas->Labels().size()); }
  // A label is a plain record and not a QObject, so there is no object to return.
  QObject *object() const override { return nullptr; }
  QWindow *window() const override { return FCanvas ? FCanvas->window()->windowHandle() : nullptr; }
  QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(FCanvas.data()); }
  QAccessibleInterface *child(int) const override { return nullptr; }
  QAccessibleInterface *childAt(int, int) const override { return nullptr; }
  QAccessibleInterface *focusChild() const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface *) const override { return -1; }
  void setText(QAccessible::Text, const QString &) override {}
  QAccessible::Role role() const override { return QAccessible::Link; }
  QString text(QAccessible::Text Itype) const override {
    if (!isValid()) return {};
    const TAddrLabel &l = FCanvas->Labels()[size_t(FIndex)];
    // The full path is the name, since a county name alone may occur in several cities. The
    // caption goes out trimmed because city captions carry a trailing space.
    if (Itype == QAccessible::Name) return l.Hint;
    if (Itype == QAccessible::Description) return l.Caption.trimmed();
    return {};
  }
  QAccessible::State state() const override {
    QAccessible::State s;
    s.invalid = !isValid();
    s.linked = true;
    return s;
  }
  QRect rect() const override {
    if (!isValid()) return {};
    const QRect r = FCanvas->Labels()[size_t(FIndex)].Geometry;
    // Label rectangles are in canvas coordinates, while accessibility clients expect screen
    // coordinates.
    return QRect(FCanvas->mapToGlobal(r.topLeft()), r.size());
  }
  void *interface_cast(QAccessible::InterfaceType Itype) override {
    return Itype == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
  }
  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString &Iname) override {
    // Takes the same way as a mouse click, so both end in LabelClicked.
    if (Iname == pressAction() && isValid()) FCanvas->Activate(FIndex);
  }
  QStringList keyBindingsForAction(const QString &) const override { return {}; }

 private:
  QPointer<TAddrCanvas> FCanvas;
  int FIndex;
};

// Presents the painted labels as children of the canvas. Child objects are made on first request
// and kept by index, as the labels are not widgets that Qt could describe by itself.
class TAccessibleAddrCanvas : public QAccessibleWidget {
 public:
  explicit TAccessibleAddrCanvas(TAddrCanvas *Icanvas) : QAccessibleWidget(Icanvas, QAccessible::Pane) {}
  ~TAccessibleAddrCanvas() override { Forget(); }

  int childCount() const override { return int(Canvas()->Labels().size()); }
  QAccessibleInterface *child(int Iindex) const override {
    if (Iindex < 0 || Iindex >= childCount()) return nullptr;
    // Children of an earlier layout are dropped before the lookup; otherwise an old child could be
    // handed out for a new label.
    Refresh();
    auto it = FChildren.find(Iindex);
    if (it == FChildren.end()) {
      auto *iface = new TAccessibleAddrLabel(Canvas(), Iindex);
      // Registering gives the object to Qt's accessibility cache, so the map keeps its id and
      // Forget must release it through that cache.
      it = FChildren.emplace(Iindex, QAccessible::registerAccessibleInterface(iface)).first;
    }
    return QAccessible::accessibleInterface(it->second);
  }
  // Finds children that were already handed out by child(); for others the answer is -1.
  int indexOfChild(const QAccessibleInterface *Ichild) const override {
    for (const auto &[index, id] : FChildren)
      if (QAccessible::accessibleInterface(id) == Ichild) return index;
    return -1;
  }
  QAccessibleInterface *childAt(int Ix, int Iy) const override {
    const int at = Canvas()->LabelAt(Canvas()->mapFromGlobal(QPoint(Ix, Iy)));
    return at < 0 ? nullptr : child(at);
  }

 private:
  TAddrCanvas *Canvas() const { return static_cast<TAddrCanvas *>(widget()); }
  // Labels are only appended between rebuilds; a rebuild drops the children.
  void Refresh() const {
    // The canvas raises its generation in ClearLabels. The stored value starts at -1 and the
    // canvas at 0, so the first call takes the number over.
    if (FGeneration == Canvas()->property("generation").toInt()) return;
    Forget();
    FGeneration = Canvas()->property("generation").toInt();
  }
  void Forget() const {
    for (const auto &[index, id] : FChildren) QAccessible::deleteAccessibleInterface(id);
    FChildren.clear();
  }
  // Mutable because Qt asks for children through const methods, which fill this map on demand.
  mutable std::map<int, QAccessible::Id> FChildren;
  mutable int FGeneration = -1;
};

QAccessibleInterface *CanvasFactory(const QString &, QObject *Iobject) {
  if (auto *c = qobject_cast<TAddrCanvas *>(Iobject)) return new TAccessibleAddrCanvas(c);
  // Returning nullptr lets Qt go on to its other factories for the remaining classes.
  return nullptr;
}

}  // namespace

// ---- canvas ----

TAddrCanvas::TAddrCanvas(QWidget *Iparent) : QWidget(Iparent) {
  // A static initialiser runs once, so the factory is installed with the first canvas and not
  // again for the second.
  static const bool installed = (QAccessible::installFactory(CanvasFactory), true);
  Q_UNUSED(installed);
  // Without tracking, move events arrive just while a button is held and the hand cursor would not
  // follow the pointer.
  setMouseTracking(true);
  setAutoFillBackground(true);
  FCityFont = QFont(QStringLiteral("微软雅黑"));
  FCityFont.setPointSize(12);
  FCityFont.setBold(true);
  FCountyFont = QFont(QStringLiteral("微软雅黑"));
  FCountyFont.setPointSize(10);
  FCityHeight = QFontMetrics(FCityFont).height();
  FCountyHeight = QFontMetrics(FCountyFont).height();
  setProperty("generation", 0);
}

// Measures the caption in the font it will be painted with, so that the clickable area fits the
// text. The returned index stays valid until ClearLabels. No repaint is asked for here; the caller
// does that once after the whole layout.
int TAddrCanvas::AddLabel(TAddrLabel::TKind Ikind, int Ileft, int Itop, const QString &Icaption, const QString &Ihint) {
  const bool city = Ikind == TAddrLabel::City;
  const int width = QFontMetrics(city ? FCityFont : FCountyFont).horizontalAdvance(Icaption);
  FLabels.push_back({Ikind, QRect(Ileft, Itop, width, city ? FCityHeight : FCountyHeight), Icaption, Ihint});
  return int(FLabels.size()) - 1;
}

void TAddrCanvas::ClearLabels() {
  FLabels.clear();
  // Tells the accessible view that its children no longer match the labels.
  setProperty("generation", property("generation").toInt() + 1);
  update();
}

// Where labels overlap, the one added first wins; -1 means no label at that point.
int TAddrCanvas::LabelAt(const QPoint &Ipos) const {
  for (size_t i = 0; i < FLabels.size(); ++i)
    if (FLabels[i].Geometry.contains(Ipos)) return int(i);
  return -1;
}

void TAddrCanvas::Activate(int Iindex) { emit LabelClicked(Iindex); }

void TAddrCanvas::paintEvent(QPaintEvent *Ievent) {
  QPainter p(this);
  const QRect dirty = Ievent->rect();
  // One pass for each kind, so the font and pen are set twice in all rather than for each label.
  for (int kind : {TAddrLabel::City, TAddrLabel::County}) {
    const bool city = kind == TAddrLabel::City;
    p.setFont(city ? FCityFont : FCountyFont);
    p.setPen(city ? QColor(Qt::red) : QColor(0, 0, 128));
    for (const TAddrLabel &l : FLabels)
      if (l.Kind == kind && l.Geometry.intersects(dirty))
        p.drawText(l.Geometry, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, l.Caption);
  }
}

void TAddrCanvas::mousePressEvent(QMouseEvent *Ievent) {
  // Other mouse buttons count as a miss and go to the base class.
  const int at = Ievent->button() == Qt::LeftButton ? LabelAt(Ievent->position().toPoint()) : -1;
  if (at >= 0)
    Activate(at);
  else
    QWidget::mousePressEvent(Ievent);
}

void TAddrCanvas::mouseMoveEvent(QMouseEvent *Ievent) {
  setCursor(LabelAt(Ievent->position().toPoint()) >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
  QWidget::mouseMoveEvent(Ievent);
}

bool TAddrCanvas::event(QEvent *Ievent) {
  // County names show their path as a hint; city names do not.
  if (Ievent->type() == QEvent::ToolTip) {
    auto *help = static_cast<QHelpEvent *>(Ievent);
    const int at = LabelAt(help->pos());
    if (at >= 0 && FLabels[size_t(at)].Kind == TAddrLabel::County)
      QToolTip::showText(help->globalPos(), FLabels[size_t(at)].Hint, this);
    else
      QToolTip::hideText();
    // The event is consumed for a miss too, after any hint left from another label has been
    // hidden.
    return true;
  }
  return QWidget::event(Ievent);
}

// ---- picker ----

TPlacePicker::TPlacePicker(QWidget *Iparent) : TBaseWindow(Iparent) {
  setObjectName(QStringLiteral("FrmAddrList"));
  setWindowTitle(QStringLiteral("选择出发地/目的地"));
  // The controls sit at fixed places: the window keeps its size.
  setFixedSize(793, 500);
  pgMain = new QStackedWidget(ClientArea());
  pgMain->setObjectName(QStringLiteral("pgMain"));
  pgMain->setGeometry(0, 0, 791, 466);
  // The two grouped-grid pages are never shown; their places stay empty.
  for (int i = 0; i < 2; ++i) pgMain->addWidget(new QWidget(pgMain));
  // The empty pages hold indexes 0 and 1, so the departure page becomes 2 and the destination page
  // 3. Pages are chosen by index, so this order must stay.
  BuildPage(true);
  BuildPage(false);
}

void TPlacePicker::BuildPage(bool Ideparture) {
  auto *page = new QWidget(pgMain);
  page->setObjectName(Ideparture ? QStringLiteral("tabChuFa2") : QStringLiteral("tabMuDi2"));
  page->setAccessibleName(Ideparture ? QStringLiteral("出发地2") : QStringLiteral("目的地2"));
  auto *chooser = new QComboBox(page);
  chooser->setObjectName(Ideparture ? QStringLiteral("cbChuFa") : QStringLiteral("cbMuDi"));
  chooser->setPlaceholderText(Ideparture ? QStringLiteral("请选择省份") : QStringLiteral("请选择省份或洲"));
  chooser->setAccessibleName(chooser->placeholderText());
  chooser->setMaxVisibleItems(28);
  chooser->setGeometry(10, 6, 160, 26);
  auto *path = new QLineEdit(page);
  path->setObjectName(Ideparture ? QStringLiteral("txtAddr") : QStringLiteral("txtAddrMuDi"));
  path->setAccessibleName(QStringLiteral("所选地区"));
  path->setReadOnly(true);
  path->setGeometry(180, 6, 400, 26);
  auto *outer = new QScrollArea(page);
  outer->setObjectName(Ideparture ? QStringLiteral("TeScrollBox1") : QStringLiteral("TeScrollBox3"));
  outer->setAccessibleName(Ideparture ? QStringLiteral("出发地") : QStringLiteral("目的地"));
  outer->setGeometry(0, 38, 791, 428);
  // The canvas keeps its own size; butDemoClick sets its height after each layout, which gives the
  // scroll bar its range.
  outer->setWidgetResizable(false);
  outer->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto *canvas = new TAddrCanvas;
  canvas->setObjectName(Ideparture ? QStringLiteral("TeScrollBox2") : QStringLiteral("TeScrollBox4"));
  canvas->setAccessibleName(outer->accessibleName());
  canvas->resize(770, 428);
  QPalette pal = canvas->palette();
  pal.setColor(QPalette::Window, Qt::white);
  canvas->setPalette(pal);
  outer->setWidget(canvas);
  // Wheel events are caught at the viewport so that Scroll can set the step.
  outer->viewport()->installEventFilter(this);
  auto *province = new QLabel(canvas);
  province->setObjectName(Ideparture ? QStringLiteral("labChuFa") : QStringLiteral("labMuDi"));
  province->setGeometry(26, 2, 200, 24);
  province->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
  province->setCursor(Qt::PointingHandCursor);
  // A plain label has no click signal, so its presses are picked up in eventFilter.
  province->installEventFilter(this);
  pgMain->addWidget(page);
  if (Ideparture) {
    cbChuFa = chooser, txtAddr = path, FDepartureScroll = outer, FDepartureCanvas = canvas, labChuFa = province;
    ui::ConnectGuarded(canvas, &TAddrCanvas::LabelClicked, this, [this](int Ii) { LabelChuFaClick(Ii); });
  } else {
    cbMuDi = chooser, txtAddrMuDi = path, FDestinationScroll = outer, FDestinationCanvas = canvas, labMuDi = province;
    ui::ConnectGuarded(canvas, &TAddrCanvas::LabelClicked, this, [this](int Ii) { LabelMuDiClick(Ii); });
  }
  // The index itself is not needed: butDemoClick reads the chooser of the page that is showing.
  ui::ConnectGuarded(chooser, &QComboBox::currentIndexChanged, this, [this](auto &&...) { butDemoClick(); });
}

// Any page other than the destination page counts as departure, the two empty ones included.
bool TPlacePicker::DeparturePage() const { return pgMain->currentIndex() != kDestinationPage; }
TAddrCanvas *TPlacePicker::Canvas() const { return DeparturePage() ? FDepartureCanvas : FDestinationCanvas; }
QScrollArea *TPlacePicker::OuterBox() const { return DeparturePage() ? FDepartureScroll : FDestinationScroll; }

void TPlacePicker::FormShow() {
  TBaseWindow::FormShow();
  if (GDataModule) {
    for (TLocalQuery *q : {&GDataModule->Q_AddrChuFa, &GDataModule->Q_AddrMuDi})
      if (!q->Active()) q->Open();
  }
  // The starting place for a layout. The column edge w in butDemoClick is at least 75, so 64 never
  // equals w - 10 and is not taken for a freshly wrapped line.
  ButLeft = 64, ButTop = 47, ButW = 10, ButRow = 1;
  OuterBox()->setFocus();
}

// Departure takes the rows without a country and destination those with one. Grouping yields one
// row for each country and province pair.
void TPlacePicker::FillProvinces(bool Ideparture) {
  QComboBox *chooser = Ideparture ? cbChuFa : cbMuDi;
  TLocalQuery &q = GDataModule->Q_Temp;
  q.SetSQL(
      Ideparture
          ? QStringLiteral("Select ShengFen from WL_AddrList Where GuoJia is Null Group by GuoJia,ShengFen order by "
                           "GuoJia")
          : QStringLiteral("Select ShengFen from WL_AddrList Where GuoJia <> '' Group by GuoJia,ShengFen order by "
                           "GuoJia"));
  q.Open();
  // Clearing and filling can change the current index. Without the block that would start
  // butDemoClick, which reopens Q_Temp in the middle of this loop.
  QSignalBlocker block(chooser);
  chooser->clear();
  for (q.First(); !q.Eof(); q.Next()) {
    const QString name = q.FieldByName(QStringLiteral("ShengFen"))->AsString();
    if (name != kAll) chooser->addItem(name);
  }
  q.Close();
  // No choice is made for the user, so the placeholder text shows.
  chooser->setCurrentIndex(-1);
}

void TPlacePicker::ShowPage(bool Ideparture) {
  // Set first, because butDemoClick works on the page that is current.
  pgMain->setCurrentIndex(Ideparture ? kDeparturePage : kDestinationPage);
  if (!GDataModule) return;
  QComboBox *chooser = Ideparture ? cbChuFa : cbMuDi;
  // A filled chooser keeps its choice and just gets its labels laid out again. An empty one is
  // filled, and nothing is drawn until the user chooses.
  if (chooser->count() > 0)
    butDemoClick();
  else
    FillProvinces(Ideparture);
}

void TPlacePicker::butDemoClick() {
  const bool departure = DeparturePage();
  TAddrCanvas *canvas = Canvas();
  QComboBox *chooser = departure ? cbChuFa : cbMuDi;
  QLabel *province = departure ? labChuFa : labMuDi;
  // The old labels go before the checks below, so an empty choice leaves a blank canvas.
  canvas->ClearLabels();
  // Starts at 1, so it is always one ahead of the labels added, and the tests against kMaxLabels
  // allow exactly that many.
  GAddrButtonCount = 1;
  const QString chosen = chooser->currentText();
  province->setText(chosen);
  // ProvinceClick reads the path back from this tool tip.
  province->setToolTip(chosen);
  province->setAccessibleName(chosen);
  province->adjustSize();
  OuterBox()->verticalScrollBar()->setValue(0);
  if (chosen.isEmpty() || !GDataModule) return;

  TLocalQuery &q = GDataModule->Q_Temp;
  q.SetSQL(QStringLiteral("Select * from  WL_AddrList  Where  ShengFen = ") + SqlLiteral(chosen) +
           (departure ? QStringLiteral(" and  GuoJia is null  order by  ID")
                      : QStringLiteral(" and  GuoJia <>''  order by  ID")));
  q.Open();
  const int guoJia = q.FieldIndex(QStringLiteral("GuoJia")), shengFen = q.FieldIndex(QStringLiteral("ShengFen"));
  const int diShi = q.FieldIndex(QStringLiteral("DiShi")), xian2 = q.FieldIndex(QStringLiteral("Xian2"));
  const int rows = q.RecordCount();
  int w = 0;
  // The column where counties start is 25 pixels for each character of the longest city name plus
  // 8, at least 75, and 20 less when above 130. Two characters give 58 and so 75, three give 83,
  // five give 133 and so 113.
  for (int r = 0; r < rows; ++r) w = std::max(w, 25 * int(q.CellValue(r, diShi).toString().size()));
  w += 8;
  if (w < 75) w = 75;
  if (w > 130) w -= 20;

  ButRow = 0;
  for (int r = 0; r < rows && GAddrButtonCount <= kMaxLabels; ++r) {
    const QString country = q.CellValue(r, guoJia).toString(), prov = q.CellValue(r, shengFen).toString();
    const QString city = q.CellValue(r, diShi).toString();
    // Destination rows whose country is China get the same paths as departure rows.
    const bool foreign = !departure && country != kChina;
    int top;
    // ButLeft equals w - 10 when the previous city's last county caused a wrap and nothing
    // followed it. The city then takes that empty line: with ButRow 2 it gets top 58 and ButRow
    // falls to 1, where otherwise a blank line would remain.
    if (ButLeft == w - 10) {
      top = (ButRow - 1) * kRowHeight + kFirstTop;
      --ButRow;
    } else {
      top = ButRow * kRowHeight + kFirstTop;
    }
    // On the first row, ButLeft may still hold w - 10 from an earlier layout. The step back then
    // gives top 2 and ButRow -1; this restores 30 and 0.
    if (top < kFirstTop) {
      top = kFirstTop;
      ++ButRow;
    }
    ButLeft = 15, ButW = 10, ++ButRow;
    // A city named like its province is written once, as in 北京; others read 浙江-杭州. Abroad the
    // country takes the place of the province.
    QString hint = prov == city ? prov : prov + QLatin1Char('-') + city;
    if (foreign) hint = country + QLatin1Char('-') + city;
    canvas->AddLabel(TAddrLabel::City, ButLeft + ButW, top, city + QLatin1Char(' '), hint);
    ++GAddrButtonCount;
    ButLeft = w, ButTop = top, ButW = 0;
    // The counties stand in the columns from Xian2 to the last, and the first empty cell ends
    // them. A negative column index skips the loop.
    for (int c = xian2; c >= 0 && c < q.FieldCount() && GAddrButtonCount <= kMaxLabels; ++c) {
      const QString county = q.CellValue(r, c).toString();
      if (county.isEmpty()) break;
      QString path = prov;
      if (!city.isEmpty() && !IsMunicipality(city)) path += QLatin1Char('-') + city;
      path += QLatin1Char('-') + county;
      // Abroad the path is just country and county, without province or city.
      if (foreign) path = country + QLatin1Char('-') + county;
      const int at = canvas->AddLabel(TAddrLabel::County, ButLeft + ButW, ButTop, county, path);
      ++GAddrButtonCount;
      const QRect g = canvas->Labels()[size_t(at)].Geometry;
      // The next name starts at the left edge plus 9 plus the width, which leaves a gap of 9
      // pixels between names.
      ButLeft = g.left() + 9, ButTop = g.top(), ButW = g.width();
      // The test looks at where the last name began, so a name starting at 591 or beyond is the
      // last on its line. The next one starts at w again, one row lower.
      if (ButLeft >= kWrapAt) {
        ButLeft = w - 10, ButTop = ButRow * kRowHeight + kFirstTop, ButW = 10;
        ++ButRow;
      }
    }
  }
  q.Close();
  // Tops never decrease while labels are added, so the last label is the lowest. A last top of 842
  // gives a height of 892; short layouts fill the viewport.
  const int bottom = canvas->Labels().empty() ? 0 : canvas->Labels().back().Geometry.top();
  canvas->resize(canvas->width(), std::max(OuterBox()->viewport()->height(), bottom + 50));
  canvas->update();
}

void TPlacePicker::LabelChuFaClick(int Iindex) {
  // The index comes in through a signal, so it is checked against the present labels.
  if (Iindex < 0 || Iindex >= int(FDepartureCanvas->Labels().size())) return;
  Choose(FDepartureCanvas->Labels()[size_t(Iindex)].Hint);
}

void TPlacePicker::LabelMuDiClick(int Iindex) {
  if (Iindex < 0 || Iindex >= int(FDestinationCanvas->Labels().size())) return;
  Choose(FDestinationCanvas->Labels()[size_t(Iindex)].Hint);
}

// Before a province is chosen the tool tip is empty, and Choose then stops early.
void TPlacePicker::ProvinceClick() { Choose((DeparturePage() ? labChuFa : labMuDi)->toolTip()); }

void TPlacePicker::Choose(const QString &Ipath) {
  const bool departure = DeparturePage();
  (departure ? txtAddr : txtAddrMuDi)->setText(Ipath);
  // The path is already shown in the page's own field at this point, even if it cannot be used.
  if (!GDataModule || Ipath.isEmpty()) return;
  TLocalQuery &places = departure ? GDataModule->Q_LoopDeparture : GDataModule->Q_LoopDestination;
  if (!places.Active()) places.Open();
  // A path without a matching AddrFullName changes nothing in the publishing window and leaves the
  // picker open for another choice.
  if (!places.Locate(QStringLiteral("AddrFullName"), Ipath)) return;
  // A target set for this picker goes before the global publishing window. With neither, the
  // picker still closes.
  TPublishWindow *target = FTarget ? FTarget : GPublishWindow;
  if (target) {
    (departure ? target->LookupDeparture : target->LookupDestination)->setText(Ipath);
    (departure ? target->txtAddrChuFa : target->txtAddrMuDi)->setText(Ipath);
  }
  close();
}

void TPlacePicker::Scroll(int Inotches) {
  QScrollBar *bar = OuterBox()->verticalScrollBar();
  // Five pixels for each notch; the scroll bar itself limits the value to its range.
  bar->setValue(bar->value() + 5 * Inotches);
}

bool TPlacePicker::eventFilter(QObject *Iwatched, QEvent *Ievent) {
  if (Ievent->type() == QEvent::Wheel &&
      (Iwatched == FDepartureScroll->viewport() || Iwatched == FDestinationScroll->viewport())) {
    const int delta = static_cast<QWheelEvent *>(Ievent)->angleDelta().y();
    // A purely horizontal wheel movement has no vertical delta and is passed on. Otherwise 120
    // units make one notch: -240 moves two notches down, and a small delta such as 30 still counts
    // as one.
    if (delta == 0) return false;
    // Down (a negative delta) moves on, up moves back.
    Scroll(delta < 0 ? std::max(1, -delta / 120) : -std::max(1, delta / 120));
    return true;
  }
  if (Ievent->type() == QEvent::MouseButtonPress && (Iwatched == labChuFa || Iwatched == labMuDi)) {
    // Posted instead of called here, since Choose can close the window while the press is still
    // being delivered.
    ui::PostGuarded(this, [this] { ProvinceClick(); });
    return true;
  }
  return TBaseWindow::eventFilter(Iwatched, Ievent);
}

}  // namespace vtl
