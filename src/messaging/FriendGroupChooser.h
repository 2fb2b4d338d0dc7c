#pragma once
// The group chooser "请选择好友分组": files the member held in CDS_VUserInfo
// as a friend into the group chosen in the tree of the member's groups.
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/ui/BaseWindow.h"

class QLabel;
class QPushButton;
class QTreeView;

namespace vtl {

namespace ui {
class TDataSetTreeModel;
}

class TFriendGroupChooser : public TBaseWindow {
  Q_OBJECT

 public:
  explicit TFriendGroupChooser(QWidget *Iparent = nullptr);

  void butOkClick();

  QLabel *labFriend = nullptr;
  QTreeView *FGroupTree = nullptr;
  QPushButton *butOk = nullptr;
  QPushButton *butCancel = nullptr;

 protected:
  void FormShow() override;

 private:
  ui::TDataSetTreeModel *FModel = nullptr;
  // The groups of the friends list (its rows without a member).
  TClientDataSet FGroups;
  TDataSource FGroupsSource;
};

// Created on first use.
extern TFriendGroupChooser *GFriendGroupChooser;

}  // namespace vtl
