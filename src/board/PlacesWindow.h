#pragma once
// The place maintenance window ("地区维护"): the departure or destination
// tree of the server table WL_Addr, with add, rename, reorder and delete.
// Clients pick the changes up at their next log-in.  Created once at
// start-up and shown modally by the main window's settings menu.
#include <QString>

#include "platform/ui/BaseWindow.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTreeView;

namespace vtl {

namespace ui {
class TDBLookupCombo;
class TDataSetTreeModel;
}  // namespace ui

class TPlacesWindow : public TBaseWindow {
  Q_OBJECT

 public:
  explicit TPlacesWindow(QWidget *Iparent = nullptr);

  void FormShow() override;
  void readAddr();
  void AddPlaceClick();     // 新增地区
  void EditPlaceClick();    // 修改地区
  void DeletePlaceClick();  // 删除地区
  void butSaveClick();
  void butCancelClick();
  void LookupAddrClick();
  void DBTreeAddrClick();

  // Which tree the window edits: 0 departure, 1 destination.
  int aAddrType = 0;

  QStackedWidget *Pge = nullptr;
  QTreeView *DBTreeAddr = nullptr;
  ui::TDataSetTreeModel *TreeModel = nullptr;
  QPushButton *butExpand = nullptr;
  QPushButton *butCollapse = nullptr;
  QPushButton *FAddPlace = nullptr;
  QPushButton *FDeletePlace = nullptr;
  QPushButton *FEditPlace = nullptr;
  QPushButton *butClose = nullptr;
  ui::TDBLookupCombo *LookupAddr = nullptr;
  QLabel *LabPAddr = nullptr;
  QLineEdit *txtAddr = nullptr;
  QLineEdit *txtShunXu = nullptr;
  QPushButton *butSave = nullptr;
  QPushButton *butCancel = nullptr;

  // The values the next save works with.
  int ParentID = -1, AddrID = -1, AddrLevel = 1;

 protected:
  void hideEvent(QHideEvent *Ievent) override;

 private:
  // The id of the place selected in the tree, or -1.
  int SelectedId() const;
  void ShowEditPage();
  QString FNameAtStart;
};

extern TPlacesWindow *GPlacesWindow;

}  // namespace vtl
