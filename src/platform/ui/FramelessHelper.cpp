/*
 * Turns the mouse events of one window into moves, resizes and resize cursors, through an event
 * filter on the whole application. A left press is tested against the edge zones first and the
 * title widgets second, then offered to the window system; only when that declines do the drag
 * fields carry the drag through the later move and release events. Hovering with no button down
 * swaps the cursor of the widget under the mouse and remembers the former one.
 */
#include "platform/ui/FramelessHelper.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWindow>

namespace vtl::ui {

TFramelessHelper::TFramelessHelper(QWidget *Iwindow, int IzoneWidth)
    : QObject(Iwindow), FWindow(Iwindow), FZone(qMax(0, IzoneWidth)) {
  qApp->installEventFilter(this);
}

TFramelessHelper::~TFramelessHelper() { RestoreCursor(); }

void TFramelessHelper::AddTitleWidget(QWidget *Iwidget) {
  FTitles.emplace_back(Iwidget);
  Iwidget->setCursor(Qt::SizeAllCursor);
}

Qt::Edges TFramelessHelper::HitTest(const QPoint &Ipos, const QSize &Isize, int Izone) {
  const int x = Ipos.x(), y = Ipos.y(), w = Isize.width(), h = Isize.height();
  // For a 100 by 50 window and zone 20, the point (85, 5) is right (85 >= 80) and top, so it hits
  // the top-right corner; (85, 25) is right alone, as the bottom zone starts at 30.
  if (Izone <= 0 || x < 0 || y < 0 || x >= w || y >= h) return {};
  const bool left = x < Izone, right = x >= w - Izone, top = y < Izone, bottom = y >= h - Izone;
  if (left && top) return Qt::LeftEdge | Qt::TopEdge;
  if (right && bottom) return Qt::RightEdge | Qt::BottomEdge;
  if (right && top) return Qt::RightEdge | Qt::TopEdge;
  if (left && bottom) return Qt::LeftEdge | Qt::BottomEdge;
  if (top) return Qt::TopEdge;
  if (left) return Qt::LeftEdge;
  if (right) return Qt::RightEdge;
  if (bottom) return Qt::BottomEdge;
  return {};
}

Qt::CursorShape TFramelessHelper::CursorFor(Qt::Edges Iedges) {
  if (Iedges == (Qt::LeftEdge | Qt::TopEdge) || Iedges == (Qt::RightEdge | Qt::BottomEdge)) return Qt::SizeFDiagCursor;
  if (Iedges == (Qt::RightEdge | Qt::TopEdge) || Iedges == (Qt::LeftEdge | Qt::BottomEdge)) return Qt::SizeBDiagCursor;
  if (Iedges & (Qt::LeftEdge | Qt::RightEdge)) return Qt::SizeHorCursor;
  if (Iedges & (Qt::TopEdge | Qt::BottomEdge)) return Qt::SizeVerCursor;
  return Qt::ArrowCursor;
}

bool TFramelessHelper::IsTitle(const QWidget *Iw) const {
  for (const auto &t : FTitles)
    if (t == Iw) return true;
  return false;
}

bool TFramelessHelper::eventFilter(QObject *Iobj, QEvent *Ievent) {
  const QEvent::Type type = Ievent->type();
  if (type != QEvent::MouseMove && type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
      type != QEvent::MouseButtonDblClick)
    return false;
  auto *w = qobject_cast<QWidget *>(Iobj);
  // FWindow turns null when the window is destroyed; events for other windows, such as dialogs,
  // pass through untouched.
  if (!w || !FWindow || w->window() != FWindow) return false;
  auto *e = static_cast<QMouseEvent *>(Ievent);
  switch (type) {
    case QEvent::MouseButtonPress:
      return OnPress(w, e);
    case QEvent::MouseMove:
      return OnMove(w, e);
    case QEvent::MouseButtonRelease:
      // After a system move or resize FDragging is false, so the release goes on to the widget.
      if (!FDragging) return false;
      FDragging = false;
      return true;
    default:
      if (!IsTitle(w) || e->button() != Qt::LeftButton) return false;
      emit TitleDoubleClicked();
      return true;
  }
}

bool TFramelessHelper::OnPress(QWidget *Iw, QMouseEvent *Ie) {
  if (Ie->button() != Qt::LeftButton) return false;
  const QPoint global = Ie->globalPosition().toPoint();
  Qt::Edges edges;
  if (!FWindow->isMaximized() && (FOverChildren || Iw == FWindow))
    edges = HitTest(FWindow->mapFromGlobal(global), FWindow->size(), FZone);
  if (!edges && !IsTitle(Iw)) return false;
  QWindow *handle = FWindow->windowHandle();
  // Without a native handle, or when the platform refuses the request, the helper follows the
  // mouse itself.
  bool bySystem = handle && (edges ? handle->startSystemResize(edges) : handle->startSystemMove());
  if (!bySystem) {
    FDragging = true;
    FDragEdges = edges;
    FDragStart = global;
    FStartGeometry = FWindow->geometry();
  }
  return true;
}

bool TFramelessHelper::OnMove(QWidget *Iw, QMouseEvent *Ie) {
  if (FDragging) {
    if (Ie->buttons() & Qt::LeftButton) {
      FollowMouse(Ie->globalPosition().toPoint());
      return true;
    }
    FDragging = false;  // the release went elsewhere
  }
  if (Ie->buttons() != Qt::NoButton) return false;
  Qt::Edges edges;
  if (!FWindow->isMaximized() && (FOverChildren || Iw == FWindow))
    edges = HitTest(FWindow->mapFromGlobal(Ie->globalPosition().toPoint()), FWindow->size(), FZone);
  if (edges)
    ShowCursor(Iw, edges);
  else
    RestoreCursor();
  return false;
}

void TFramelessHelper::FollowMouse(const QPoint &Iglobal) {
  const QPoint d = Iglobal - FDragStart;
  QRect g = FStartGeometry;
  if (!FDragEdges) {
    // move() counts a window frame and geometry() does not; the two agree here because the window
    // has none.
    FWindow->move(g.topLeft() + d);
    return;
  }
  // At least one pixel stays between opposite zones: zone 20 gives a minimum of 41.
  const int minW = qMax(FWindow->minimumWidth(), 2 * FZone + 1);
  const int minH = qMax(FWindow->minimumHeight(), 2 * FZone + 1);
  // QRect's right() is left + width - 1, hence the ones. With left 100, right 299 and minW 41,
  // left stops at 259, which leaves exactly 41 pixels and keeps the right edge still.
  if (FDragEdges & Qt::LeftEdge) g.setLeft(qMin(g.left() + d.x(), g.right() + 1 - minW));
  if (FDragEdges & Qt::RightEdge) g.setRight(qMax(g.right() + d.x(), g.left() + minW - 1));
  if (FDragEdges & Qt::TopEdge) g.setTop(qMin(g.top() + d.y(), g.bottom() + 1 - minH));
  if (FDragEdges & Qt::BottomEdge) g.setBottom(qMax(g.bottom() + d.y(), g.top() + minH - 1));
  FWindow->setGeometry(g);
}

void TFramelessHelper::ShowCursor(QWidget *Iw, Qt::Edges Iedges) {
  // Saved only on entering another widget; saving on each move would record the resize cursor as
  // the old one.
  if (FCursorWidget != Iw) {
    RestoreCursor();
    FCursorWidget = Iw;
    FCursorWasSet = Iw->testAttribute(Qt::WA_SetCursor);
    FOldCursor = Iw->cursor();
  }
  Iw->setCursor(CursorFor(Iedges));
}

void TFramelessHelper::RestoreCursor() {
  if (!FCursorWidget) return;
  // A widget without a cursor of its own must go back to inheriting its parent's, so setting the
  // old shape would be wrong there.
  if (FCursorWasSet)
    FCursorWidget->setCursor(FOldCursor);
  else
    FCursorWidget->unsetCursor();
  FCursorWidget = nullptr;
}

}  // namespace vtl::ui
