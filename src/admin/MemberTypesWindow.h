#pragma once
// The member-type window "会员类型": the member levels of WL_VIP with the
// first-level boards each may use, listed on one page and edited on the
// other.
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/ui/BaseWindow.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QTableView;

namespace vtl {

namespace ui {
class TDataSetTableModel;
}

class TMemberTypesWindow : public TBaseWindow {
  Q_OBJECT

 public:
  explicit TMemberTypesWindow(QWidget *Iparent = nullptr);
  ~TMemberTypesWindow() override;

  void FormShow() override;
  void butAddClick();
  void butEditClick();
  void butSaveClick();
  void butCancelClick();
  void butDelClick();
  // The ticked boards joined by ";" in the list's order.
  QString PrivilegeText() const;
  // Ticks every board whose name occurs in Iprivilege.
  void SetPrivilegeText(const QString &Iprivilege);

  int VipID = 0;
  QStackedWidget *FPages = nullptr;
  QTableView *FTypeGrid = nullptr;
  QPushButton *butAdd = nullptr, *butEdit = nullptr, *butDel = nullptr, *butClose = nullptr;
  QLineEdit *txtVIPType = nullptr;
  QListWidget *txtprivilege = nullptr;
  QPushButton *butSave = nullptr, *butCancel = nullptr;

 private:
  void ReadLevels();
  void ShowList();
  ui::TDataSetTableModel *FModel = nullptr;
  QString FFilledName;
  // The member levels (WL_VIP) and the first-level boards they may use.
  TClientDataSet FLevels;
  TDataSource FLevelsSource;
  TClientDataSet FBoards;
};

extern TMemberTypesWindow *GMemberTypesWindow;

}  // namespace vtl
