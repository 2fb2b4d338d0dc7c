#pragma once
// The listing board's widgets inside the main window's first inner page:
// the main grid with its bar (board caption, search box, refresh and page
// buttons), the search panel with its own bar and grid, and the status bar
// below both with the page label, the shared page buttons and the busy
// picture.  The widgets only; TInfoList drives them.
#include <QWidget>
#include <array>

class QFrame;
class QLabel;
class QLineEdit;
class QTimer;
class QToolButton;

namespace vtl::board {

class TInfoGrid;
class TInfoGridModel;

class TInfoListView : public QWidget {
  Q_OBJECT

 public:
  explicit TInfoListView(QWidget *Iparent = nullptr);

  // The busy picture: shown and animated, or hidden and stopped.
  void SetBusy(bool Ion);
  bool Busy() const;

  // Main list bar.
  QLabel *panBanKuai = nullptr;
  QLineEdit *txtFindTxt = nullptr;
  QToolButton *ButNewInfo = nullptr;
  QToolButton *RzBitBtn11 = nullptr;  // 第一页
  QToolButton *RzBitBtn12 = nullptr;  // 上一页
  QToolButton *RzBitBtn18 = nullptr;  // 下一页
  QToolButton *RzBitBtn19 = nullptr;  // 最后一页
  TInfoGridModel *InfoModel = nullptr;
  TInfoGrid *cxGridInfo = nullptr;

  // Search panel.
  QFrame *PanInfoFind = nullptr;
  QLabel *panFindOldtxt = nullptr;
  QWidget *PanFindWhere = nullptr;  // holds the search conditions' controls
  QToolButton *RzBitBtn13 = nullptr;
  QToolButton *RzBitBtn14 = nullptr;
  QToolButton *RzBitBtn15 = nullptr;
  QToolButton *RzBitBtn16 = nullptr;
  QToolButton *RzBitBtn17 = nullptr;  // 关闭历史信息
  QLabel *LabInfoFindNum = nullptr;
  TInfoGridModel *InfoFindModel = nullptr;
  TInfoGrid *cxGridInfoFind = nullptr;

  // Status bar below both lists.
  QLabel *imgReadInfo = nullptr;
  QLabel *label3 = nullptr;
  QToolButton *RzBitBtn2 = nullptr;
  QToolButton *RzBitBtn3 = nullptr;
  QToolButton *RzBitBtn4 = nullptr;
  QToolButton *RzBitBtn5 = nullptr;

  // The four moves of each bar in the order first, prior, next, last.
  std::array<QToolButton *, 4> MainButtons() const { return {RzBitBtn11, RzBitBtn12, RzBitBtn18, RzBitBtn19}; }
  std::array<QToolButton *, 4> FindButtons() const { return {RzBitBtn13, RzBitBtn14, RzBitBtn15, RzBitBtn16}; }
  std::array<QToolButton *, 4> SharedButtons() const { return {RzBitBtn2, RzBitBtn3, RzBitBtn4, RzBitBtn5}; }

 private:
  QWidget *BuildMainBar();
  QFrame *BuildFindPanel();
  QWidget *BuildStatusBar();
  std::array<QToolButton *, 4> PageButtons(QWidget *Ibar, const char *const Inames[4]);

  QTimer *FBusyTimer = nullptr;
  int FBusyFrame = 0;
};

}  // namespace vtl::board
