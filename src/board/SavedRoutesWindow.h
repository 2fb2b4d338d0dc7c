#pragma once
// The windows of the saved routes ("我的路线": save the current choice under
// a name, open, rename, delete, alerts on or off) and of the hidden companies
// ("屏蔽的公司": list, unhide).  Both work through TRoutes.
#include <QWidget>

class QLabel;
class QLineEdit;
class QListWidget;
class QTableWidget;
class QToolButton;

namespace vtl::board {

class TRoutes;

class TSavedRoutesWindow : public QWidget {
  Q_OBJECT

 public:
  TSavedRoutesWindow(TRoutes *Iroutes, QWidget *Iparent = nullptr);

  // Shows the window with the current choice and its suggested name.
  void ShowForSave();
  void ShowList();
  // The id of the selected route, 0 when none.
  qint64 SelectedId() const;
  void SelectRoute(qint64 Iid);

  QLabel *labCurrent = nullptr;
  QLineEdit *txtRouteName = nullptr;
  QToolButton *butRouteSave = nullptr;
  QTableWidget *gridRoutes = nullptr;
  QToolButton *butRouteOpen = nullptr;
  QToolButton *butRouteRename = nullptr;
  QToolButton *butRouteDel = nullptr;
  QToolButton *butClose = nullptr;

 private:
  void Fill();
  TRoutes *FRoutes;
  bool FFilling = false;
};

class THiddenCompaniesWindow : public QWidget {
  Q_OBJECT

 public:
  THiddenCompaniesWindow(TRoutes *Iroutes, QWidget *Iparent = nullptr);
  void ShowList();

  QLabel *labHideNum = nullptr;
  QListWidget *lstHideCorps = nullptr;
  QToolButton *butUnhide = nullptr;
  QToolButton *butClose = nullptr;

 private:
  void Fill();
  TRoutes *FRoutes;
};

}  // namespace vtl::board
