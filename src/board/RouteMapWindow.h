#pragma once
// The route map window ("驾车导航地图"): the two endpoints of a listing's
// route, and the route page made from the template DiTu.txt beside the
// program, shown in a web view.  It is docked on the main window's whole
// client area; closing it returns to the board.
#include "platform/ui/BaseWindow.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace vtl {

class TClientDataSet;

namespace board {
class TWebView;
}

class TRouteMapWindow : public TBaseWindow {
  Q_OBJECT

 public:
  explicit TRouteMapWindow(QWidget *Iparent = nullptr);

  // The map button of a list row: the route of Iset's current row, docked
  // on the main window's whole client area.
  void ShowListingRoute(TClientDataSet &Iset);
  // Fills both endpoints and runs the route query.
  void ShowRoute(const QString &Istart, const QString &Iend);
  // "查询路线": writes DiTu.html for the typed endpoints and opens it; false
  // (after telling the user) when the template cannot be used.
  bool FindRouteClick();
  // "关闭".
  void butAdd100UserClick() { close(); }

  QLabel *FFromLabel = nullptr;  // 出发：
  QLabel *FToLabel = nullptr;    // 到达：
  QLineEdit *txtChuFa = nullptr;
  QLineEdit *txtMuDi = nullptr;
  QPushButton *FFindRoute = nullptr;     // 查询路线
  QPushButton *butAdd100User = nullptr;  // 关闭
  QLabel *labNote = nullptr;
  board::TWebView *WebB = nullptr;
  // The endpoints of the last route shown from a list.
  QString DiTuChuFa, DiTuMuDi;

 protected:
  void hideEvent(QHideEvent *Ievent) override;
};

extern TRouteMapWindow *GRouteMapWindow;

}  // namespace vtl
