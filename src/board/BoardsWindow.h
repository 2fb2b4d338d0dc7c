#pragma once
// The board maintenance window ("版块管理"): the board tree of the server
// table WL_Foruminfo, with add (top-level and sub-boards), rename, reorder
// and delete.  Clients pick the changes up at their next log-in.  Created
// once at start-up and shown modally by the main window's settings menu.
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

class TBoardsWindow : public TBaseWindow {
  Q_OBJECT

 public:
  explicit TBoardsWindow(QWidget *Iparent = nullptr);

  void FormShow() override;
  void readForuminfo();
  void butAppForuminfo1Click();  // 新增大版块
  void butAppForuminfo2Click();  // 新增小版块
  void butEditClick();
  void ButDelForuminfoClick();
  void butSaveClick();
  void butCancelClick();
  void LookupForuminfoClick();

  QStackedWidget *PgeForuminfo = nullptr;
  QTreeView *DBTreeForuminfo = nullptr;
  ui::TDataSetTreeModel *TreeModel = nullptr;
  QPushButton *butAppForuminfo1 = nullptr;
  QPushButton *butAppForuminfo2 = nullptr;
  QPushButton *ButDelForuminfo = nullptr;
  QPushButton *butEdit = nullptr;
  QPushButton *butClose = nullptr;
  ui::TDBLookupCombo *LookupForuminfo = nullptr;
  QLabel *LabPForuminfo = nullptr;
  QLineEdit *txtForuminfo = nullptr;
  QLineEdit *txtShunXu = nullptr;
  QPushButton *butSave = nullptr;
  QPushButton *butCancel = nullptr;

  // The values the next save works with.
  int ParentID = -1, ForuminfoID = 0, ForuminfoLevel = 1;

 protected:
  void hideEvent(QHideEvent *Ievent) override;

 private:
  int SelectedId() const;
  void ShowEditPage(bool IwithParent);
  QString FNameAtStart;
};

extern TBoardsWindow *GBoardsWindow;

}  // namespace vtl
