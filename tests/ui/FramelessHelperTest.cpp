// Hit zones, hover cursors, edge resize and title drag of frameless windows.
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>

#include "QtTestEnv.h"
#include "platform/ui/FramelessHelper.h"

using namespace vtl::ui;

namespace {

// A corner is the combination of its two edges, and a point outside the zones has no edge at all.
constexpr Qt::Edges None{};
constexpr Qt::Edges TL = Qt::TopEdge | Qt::LeftEdge;
constexpr Qt::Edges TR = Qt::TopEdge | Qt::RightEdge;
constexpr Qt::Edges BL = Qt::BottomEdge | Qt::LeftEdge;
constexpr Qt::Edges BR = Qt::BottomEdge | Qt::RightEdge;

// sendEvent delivers straight to Iw before it returns, whatever widget lies on top at that point.
// The global position uses the window's place at the time of the call, so the same local point
// maps elsewhere once a drag has moved the window.
void Send(QWidget *Iw, QEvent::Type Itype, QPoint Ilocal, Qt::MouseButton Ibutton, Qt::MouseButtons Ibuttons) {
  QMouseEvent e(Itype, QPointF(Ilocal), QPointF(Iw->mapToGlobal(Ilocal)), Ibutton, Ibuttons, Qt::NoModifier);
  QApplication::sendEvent(Iw, &e);
}
void Hover(QWidget *Iw, QPoint Ip) { Send(Iw, QEvent::MouseMove, Ip, Qt::NoButton, Qt::NoButton); }
void Press(QWidget *Iw, QPoint Ip) { Send(Iw, QEvent::MouseButtonPress, Ip, Qt::LeftButton, Qt::LeftButton); }
// In a move event the held button appears only in the set of buttons, which is all that tells a
// drag from a hover.
void Drag(QWidget *Iw, QPoint Ip) { Send(Iw, QEvent::MouseMove, Ip, Qt::NoButton, Qt::LeftButton); }
// The released button is the cause of the event and so no longer belongs to the held ones.
void Release(QWidget *Iw, QPoint Ip) { Send(Iw, QEvent::MouseButtonRelease, Ip, Qt::LeftButton, Qt::NoButton); }

struct TFrameless : testing::Test {
  QWidget win;
  QLabel *title = new QLabel(QStringLiteral("  Vantrel"), &win);
  QPushButton *button = new QPushButton(QStringLiteral("关闭"), &win);
  TFramelessHelper *helper = nullptr;
  void SetUp() override {
    win.setWindowFlag(Qt::FramelessWindowHint);
    title->setGeometry(0, 0, 300, 32);
    // Covers x 250 to 299 and y 150 to 199, which fills the window's bottom-right corner. The test
    // of the wide zone relies on this.
    button->setGeometry(250, 150, 50, 50);
    // The expected rectangles in the tests below are counted from this position and size.
    win.setGeometry(100, 100, 300, 200);
    win.show();
    helper = new TFramelessHelper(&win, 1);
    helper->AddTitleWidget(title);
  }
};

}  // namespace

TEST(FramelessHitTest, OnePixelFrameOfTheBaseWindow) {
  // Pixels run from 0 to 99 and from 0 to 49, so x 100 and y 50 already lie outside and give no
  // edge, as does -1. With a width of 1 each corner is a single pixel: x 99 in the top row is a
  // corner, x 98 only the top edge.
  const QSize s(100, 50);
  struct Case {
    QPoint p;
    Qt::Edges want;
  };
  const Case cases[] = {
      {{0, 0}, TL},
      {{99, 49}, BR},
      {{99, 0}, TR},
      {{0, 49}, BL},
      {{1, 0}, Qt::TopEdge},
      {{98, 0}, Qt::TopEdge},
      {{0, 1}, Qt::LeftEdge},
      {{0, 48}, Qt::LeftEdge},
      {{99, 1}, Qt::RightEdge},
      {{1, 49}, Qt::BottomEdge},
      {{1, 1}, None},
      {{50, 25}, None},
      {{98, 48}, None},
      {{100, 0}, None},
      {{-1, 0}, None},
      {{0, 50}, None},
  };
  for (const auto &c : cases) EXPECT_EQ(TFramelessHelper::HitTest(c.p, s, 1), c.want) << c.p.x() << "," << c.p.y();
}

TEST(FramelessHitTest, TwentyPixelZonesOfTheMainWindow) {
  // With a width of 20 the zones cover x 0 to 19 and 780 to 799, y 0 to 19 and 580 to 599. The
  // cases stand on both sides of each limit.
  const QSize s(800, 600);
  struct Case {
    QPoint p;
    Qt::Edges want;
  };
  const Case cases[] = {
      {{0, 0}, TL},
      {{19, 19}, TL},
      {{780, 580}, BR},
      {{799, 599}, BR},
      {{780, 19}, TR},
      {{19, 580}, BL},
      {{20, 0}, Qt::TopEdge},
      {{779, 19}, Qt::TopEdge},
      {{0, 20}, Qt::LeftEdge},
      {{19, 579}, Qt::LeftEdge},
      {{780, 20}, Qt::RightEdge},
      {{20, 599}, Qt::BottomEdge},
      {{20, 20}, None},
      {{779, 579}, None},
  };
  for (const auto &c : cases) EXPECT_EQ(TFramelessHelper::HitTest(c.p, s, 20), c.want) << c.p.x() << "," << c.p.y();
  // A window narrower than two zones: the corner rows come first.
  EXPECT_EQ(TFramelessHelper::HitTest({10, 5}, QSize(30, 30), 20), TL);
  // In a window of 30 pixels the left zone is 0 to 19 and the right one 10 to 29. The point (10,5)
  // lies in both and counts as left, while 25 is past the left and top zones and so gives bottom
  // right.
  EXPECT_EQ(TFramelessHelper::HitTest({25, 25}, QSize(30, 30), 20), BR);
}

TEST(FramelessHitTest, Cursors) {
  EXPECT_EQ(TFramelessHelper::CursorFor(TL), Qt::SizeFDiagCursor);
  EXPECT_EQ(TFramelessHelper::CursorFor(BR), Qt::SizeFDiagCursor);
  EXPECT_EQ(TFramelessHelper::CursorFor(TR), Qt::SizeBDiagCursor);
  EXPECT_EQ(TFramelessHelper::CursorFor(BL), Qt::SizeBDiagCursor);
  EXPECT_EQ(TFramelessHelper::CursorFor(Qt::TopEdge), Qt::SizeVerCursor);
  EXPECT_EQ(TFramelessHelper::CursorFor(Qt::LeftEdge), Qt::SizeHorCursor);
}

TEST_F(TFrameless, HoverShowsResizeCursorsAndRestores) {
  // AddTitleWidget has given the title a move cursor, and that is the one to restore after a
  // resize cursor.
  EXPECT_EQ(title->cursor().shape(), Qt::SizeAllCursor);
  Hover(title, {5, 0});  // outermost pixel row over the title
  EXPECT_EQ(title->cursor().shape(), Qt::SizeVerCursor);
  Hover(title, {0, 0});
  EXPECT_EQ(title->cursor().shape(), Qt::SizeFDiagCursor);
  Hover(title, {5, 5});
  EXPECT_EQ(title->cursor().shape(), Qt::SizeAllCursor);  // its own cursor is back
  // Column 299 is the last of the 300 pixels, so it is the right edge.
  Hover(&win, {299, 100});
  EXPECT_EQ(win.cursor().shape(), Qt::SizeHorCursor);
  Hover(&win, {150, 100});
  EXPECT_EQ(win.cursor().shape(), Qt::ArrowCursor);
}

TEST_F(TFrameless, EdgePressResizesTheWindow) {
  // The button covers this corner, but the event is sent to the window directly.
  Press(&win, {299, 199});  // bottom-right corner
  Drag(&win, {329, 239});
  Release(&win, {329, 239});
  // The drag goes 30 to the right and 40 down, so 300 by 200 becomes 330 by 240 and the position
  // stays.
  EXPECT_EQ(win.geometry(), QRect(100, 100, 330, 240));
  Press(&win, {0, 100});  // left edge: the right edge stays
  Drag(&win, {-20, 100});
  // After the drag the window starts at x 80, so this point now maps to 60 on the screen. The
  // release must end the resize without applying that position.
  Release(&win, {-20, 100});
  // Moving the left edge by 20 changes both position and width: 100 + 330 and 80 + 350 both put
  // the right side at 430.
  EXPECT_EQ(win.geometry(), QRect(80, 100, 350, 240));
}

TEST_F(TFrameless, ResizeKeepsTheMinimumSize) {
  win.setMinimumSize(120, 80);
  Press(&win, {299, 199});
  // Far beyond the opposite corner, which would make the size negative. The result stops at the
  // minimum, and the top-left corner must not be pushed away.
  Drag(&win, {-500, -500});
  Release(&win, {-500, -500});
  EXPECT_EQ(win.size(), QSize(120, 80));
  EXPECT_EQ(win.pos(), QPoint(100, 100));
}

TEST_F(TFrameless, TitleDragMovesAndDoubleClickSignals) {
  QSignalSpy dbl(helper, &TFramelessHelper::TitleDoubleClicked);
  Press(title, {50, 10});
  Drag(title, {80, 30});
  Release(title, {80, 30});
  // The title moves the window by the pointer's way, 30 and 20, and leaves the size alone.
  EXPECT_EQ(win.geometry(), QRect(130, 120, 300, 200));
  Send(title, QEvent::MouseButtonDblClick, {50, 10}, Qt::LeftButton, Qt::LeftButton);
  EXPECT_EQ(dbl.count(), 1);
  // A press on an ordinary child does not move the window.
  QSignalSpy clicked(button, &QPushButton::clicked);
  // Point (10,10) of the button is (260,160) in the window, outside the one-pixel zone, so the
  // press belongs to the button.
  Press(button, {10, 10});
  Release(button, {10, 10});
  EXPECT_EQ(clicked.count(), 1);
  EXPECT_EQ(win.pos(), QPoint(130, 120));
}

TEST_F(TFrameless, WideZoneCanLeaveChildrenAlone) {
  helper->SetZoneWidth(20);
  // Tells the helper to leave presses on child widgets to them, even where they lie within the
  // zone.
  helper->SetOverChildren(false);
  QSignalSpy clicked(button, &QPushButton::clicked);
  // This is (295,195) in the window, inside the 20-pixel corner, and yet the button has to get its
  // click and the size stays.
  Press(button, {45, 45});  // within 20 pixels of the bottom-right corner
  Release(button, {45, 45});
  EXPECT_EQ(clicked.count(), 1);
  EXPECT_EQ(win.size(), QSize(300, 200));
  // x 285 is in the right zone from 280 and y 10 in the top zone up to 19, hence the top-right
  // cursor.
  Hover(&win, {285, 10});  // the window's own area still resizes
  EXPECT_EQ(win.cursor().shape(), Qt::SizeBDiagCursor);
}
