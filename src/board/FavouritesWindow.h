#pragma once
// The favourites organiser ("整理我的收藏"): the member's kept listings by
// title, with "删除" and "关闭"; closing it rebuilds the favourites menu.
#include "platform/ui/BaseWindow.h"

class QPushButton;
class QTableView;

namespace vtl {

namespace ui {
class TDataSetTableModel;
}

class TFavouritesWindow : public TBaseWindow {
  Q_OBJECT

 public:
  explicit TFavouritesWindow(QWidget *Iparent = nullptr);

  void FormShow() override;
  void butDelClick();
  void CloseClick() { close(); }

  QTableView *FFavouriteGrid = nullptr;
  ui::TDataSetTableModel *Model = nullptr;
  QPushButton *butDel = nullptr;
  QPushButton *FClose = nullptr;

 protected:
  void closeEvent(QCloseEvent *Ievent) override;
};

extern TFavouritesWindow *GFavouritesWindow;

}  // namespace vtl
