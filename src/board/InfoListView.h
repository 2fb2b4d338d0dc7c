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
  QToolButton *FFirstPage = nullptr;     // 第一页
  QToolButton *FPreviousPage = nullptr;  // 上一页
  QToolButton *FNextPage = nullptr;      // 下一页
  QToolButton *FLastPage = nullptr;      // 最后一页
  TInfoGridModel *InfoModel = nullptr;
  TInfoGrid *FInfoGrid = nullptr;

  // Search panel.
  QFrame *PanInfoFind = nullptr;
  QLabel *panFindOldtxt = nullptr;
  QWidget *PanFindWhere = nullptr;  // holds the search conditions' controls
  QToolButton *FFindFirstPage = nullptr;
  QToolButton *FFindPreviousPage = nullptr;
  QToolButton *FFindNextPage = nullptr;
  QToolButton *FFindLastPage = nullptr;
  QToolButton *FCloseFind = nullptr;  // 关闭历史信息
  QLabel *LabInfoFindNum = nullptr;
  TInfoGridModel *InfoFindModel = nullptr;
  TInfoGrid *FFindGrid = nullptr;

  // Status bar below both lists.
  QLabel *imgReadInfo = nullptr;
  QLabel *FPageLabel = nullptr;
  QToolButton *FBottomFirstPage = nullptr;
  QToolButton *FBottomPreviousPage = nullptr;
  QToolButton *FBottomNextPage = nullptr;
  QToolButton *FBottomLastPage = nullptr;

  // The four moves of each bar in the order first, prior, next, last.
  std::array<QToolButton *, 4> MainButtons() const { return {FFirstPage, FPreviousPage, FNextPage, FLastPage}; }
  std::array<QToolButton *, 4> FindButtons() const {
    return {FFindFirstPage, FFindPreviousPage, FFindNextPage, FFindLastPage};
  }
  std::array<QToolButton *, 4> SharedButtons() const {
    return {FBottomFirstPage, FBottomPreviousPage, FBottomNextPage, FBottomLastPage};
  }

 private:
  QWidget *BuildMainBar();
  QFrame *BuildFindPanel();
  QWidget *BuildStatusBar();
  std::array<QToolButton *, 4> PageButtons(QWidget *Ibar, const char *const Inames[4]);

  QTimer *FBusyTimer = nullptr;
  int FBusyFrame = 0;
};

}  // namespace vtl::board
