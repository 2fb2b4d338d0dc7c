#pragma once
// The place picker: one province (or foreign country) at a time as a page of
// clickable place names read from the local flat place list WL_AddrList; a
// click returns the place's full path to the publishing window.  Created
// once at start-up and shown modally by the publishing window.
//
// A province may hold several hundred names, so the names are not widgets:
// one canvas per page keeps them as drawn items (position, caption, path),
// paints them, hit-tests clicks and gives each to screen readers as a child.
#include <QFont>
#include <QRect>
#include <QString>
#include <QWidget>
#include <vector>

#include "platform/ui/BaseWindow.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QScrollArea;
class QStackedWidget;

namespace vtl {

class TPublishWindow;

// One place name on a page.
struct TAddrLabel {
  enum TKind { City, County };
  TKind Kind = County;
  QRect Geometry;  // on the canvas
  QString Caption;
  QString Hint;  // the place's path
};

// The inner box of a page: draws its place names and reports clicks.
class TAddrCanvas : public QWidget {
  Q_OBJECT

 public:
  explicit TAddrCanvas(QWidget *Iparent = nullptr);

  const std::vector<TAddrLabel> &Labels() const { return FLabels; }
  // Adds a label sized to its caption; returns its index.
  int AddLabel(TAddrLabel::TKind Ikind, int Ileft, int Itop, const QString &Icaption, const QString &Ihint);
  void ClearLabels();
  int LabelAt(const QPoint &Ipos) const;  // -1 when none
  // The label clicked through a reader's press action or a mouse click.
  void Activate(int Iindex);

 signals:
  void LabelClicked(int Iindex);

 protected:
  void paintEvent(QPaintEvent *Ievent) override;
  void mousePressEvent(QMouseEvent *Ievent) override;
  void mouseMoveEvent(QMouseEvent *Ievent) override;
  bool event(QEvent *Ievent) override;

 private:
  std::vector<TAddrLabel> FLabels;
  QFont FCityFont, FCountyFont;
  int FCityHeight = 0, FCountyHeight = 0;
};

class TPlacePicker : public TBaseWindow {
  Q_OBJECT

 public:
  explicit TPlacePicker(QWidget *Iparent = nullptr);

  static constexpr int kMaxLabels = 1500;
  static constexpr int kDeparturePage = 2;
  static constexpr int kDestinationPage = 3;

  void FormShow() override;
  // Builds the current page's place labels for its chosen province.
  void butDemoClick();
  // The publishing window's opening step for a page: select it and build it
  // when the province list is there, otherwise fill the province list.
  void ShowPage(bool Ideparture);
  // Where a choice is written; the process-wide publishing window when unset.
  void SetTarget(TPublishWindow *Itarget) { FTarget = Itarget; }
  // A click on label Iindex of the current page (departure or destination).
  void LabelChuFaClick(int Iindex);
  void LabelMuDiClick(int Iindex);
  // The province label's click: its path is the province (or country).
  void ProvinceClick();

  bool DeparturePage() const;
  TAddrCanvas *Canvas() const;
  QScrollArea *OuterBox() const;

  QStackedWidget *pgMain = nullptr;
  QComboBox *cbChuFa = nullptr;
  QComboBox *cbMuDi = nullptr;
  QLineEdit *txtAddr = nullptr;
  QLineEdit *txtAddrMuDi = nullptr;
  QScrollArea *FDepartureScroll = nullptr;
  QScrollArea *FDestinationScroll = nullptr;
  TAddrCanvas *FDepartureCanvas = nullptr;
  TAddrCanvas *FDestinationCanvas = nullptr;
  QLabel *labChuFa = nullptr;
  QLabel *labMuDi = nullptr;

  // Layout cursor of the last build.
  int ButLeft = 64, ButTop = 47, ButW = 10, ButRow = 1;

 protected:
  bool eventFilter(QObject *Iwatched, QEvent *Ievent) override;

 private:
  void BuildPage(bool Ideparture);
  void FillProvinces(bool Ideparture);
  void Choose(const QString &Ipath);
  void Scroll(int Inotches);

  TPublishWindow *FTarget = nullptr;
};

extern TPlacePicker *GPlacePicker;

}  // namespace vtl
