#pragma once
// Moving and resizing a window without a system frame: a drag on a title
// widget moves it, a press within the hit zone of an edge or corner resizes
// it, and hovering there shows the matching cursor.  The base window uses a
// one-pixel zone, the main window a 20-pixel one.
//
// The helper watches the application's mouse events for its window, so
// child widgets need no mouse tracking.  The window system moves and resizes
// when it can; elsewhere (offscreen, some window managers) the helper follows
// the mouse itself.
#include <QCursor>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <vector>

class QMouseEvent;

namespace vtl::ui {

class TFramelessHelper : public QObject {
  Q_OBJECT

 public:
  explicit TFramelessHelper(QWidget *Iwindow, int IzoneWidth = 1);
  ~TFramelessHelper() override;

  void SetZoneWidth(int Iwidth) { FZone = qMax(0, Iwidth); }
  int ZoneWidth() const { return FZone; }
  // When false, the zones act only where the window itself is under the
  // mouse, not over its child widgets (a wide zone must not take clicks from
  // the buttons near the edge).  Default true.
  void SetOverChildren(bool Ion) { FOverChildren = Ion; }
  // A press on Iwidget drags the window; a double-click emits
  // TitleDoubleClicked.  The widget shows the size-all cursor.
  void AddTitleWidget(QWidget *Iwidget);

  // The edges a point falls on, by the first matching row: top-left,
  // bottom-right, top-right, bottom-left corner, then top, left, right,
  // bottom edge; right and bottom bounds exclusive.  No edges elsewhere.
  static Qt::Edges HitTest(const QPoint &Ipos, const QSize &Isize, int Izone);
  static Qt::CursorShape CursorFor(Qt::Edges Iedges);

 signals:
  void TitleDoubleClicked();

 protected:
  bool eventFilter(QObject *Iobj, QEvent *Ievent) override;

 private:
  bool IsTitle(const QWidget *Iw) const;
  bool OnPress(QWidget *Iw, QMouseEvent *Ie);
  bool OnMove(QWidget *Iw, QMouseEvent *Ie);
  void FollowMouse(const QPoint &Iglobal);
  void ShowCursor(QWidget *Iw, Qt::Edges Iedges);
  void RestoreCursor();

  QPointer<QWidget> FWindow;
  int FZone;
  bool FOverChildren = true;
  std::vector<QPointer<QWidget>> FTitles;
  // A move or resize the helper follows itself.
  bool FDragging = false;
  Qt::Edges FDragEdges;
  QPoint FDragStart;
  QRect FStartGeometry;
  // The widget whose cursor shows a resize shape, and what it had before.
  QPointer<QWidget> FCursorWidget;
  bool FCursorWasSet = false;
  QCursor FOldCursor;
};

}  // namespace vtl::ui
