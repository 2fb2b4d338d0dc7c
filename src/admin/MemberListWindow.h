#pragma once
// The member list "会员管理": one window with three pages of which the main
// window shows one at a time, docked on a host page: the administrators'
// member list, the company directory "企业库" and the online statistics
// "会员在线统计".  Pages of 100 members are read on background workers and
// counted after each page; the statistics worker reads the service's
// counters.
#include <QDialog>
#include <QString>
#include <array>
#include <memory>

#include "client/PagedReader.h"
#include "platform/core/Paging.h"
#include "platform/data/ClientDataSet.h"
#include "platform/ui/MainHost.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QTableView;
class QWidget;

namespace vtl {

class TBackgroundWorker;
namespace ui {
class TDataSetTableModel;
}  // namespace ui

class TMemberListWindow : public QDialog {
  Q_OBJECT

 public:
  explicit TMemberListWindow(QWidget *Iparent = nullptr);
  ~TMemberListWindow() override;

  // Shows Iface's page and reads the first page of all members.
  void ShowFace(TMemberListFace Iface);
  TMemberListFace Face() const { return FFace; }

  void readUserInfoList();
  void ShowPageData();
  // The statistics worker (page 3, the main window's statistics panel).
  void StartStatistics();
  // Every close button: the list closes and the main window's pages return.
  void CloseList();

  // Page moves of the three bottom bars.
  using TMove = TPageMove;
  void MovePage(TMove Imove);
  void butFindClick();
  void butAddClick();
  void butEditClick();
  void butDelClick();
  void butUserInfoClick();
  void AddFriendClick();
  void SendMessageClick();
  void butTongJiClick();
  void butOnlineClick();
  // The id of the current row; 0 when there is none.
  int CurrentUserId() const;
  // True while a page or count read runs.
  bool Reading() const { return FPages->Reading(); }
  // The page shown, the counts, and the reads (BMDReadInfo, BMDInfoNum).
  client::TPagedReader &Paging() const { return *FPages; }
  TBackgroundWorker *StatisticsWorker() const { return FStatistics.get(); }
  // The statement of the last page read and of the last count read.
  QString LastPageSql() const { return FPages->PageStatement(); }
  QString LastCountSql() const { return FPages->CountStatement(); }

  QString WhereStr;
  int bkUserId = 0;

  QLineEdit *txtFindName = nullptr;
  QPushButton *butFind = nullptr;
  QStackedWidget *pgUserInfo = nullptr;
  QTableView *FMemberGrid = nullptr;
  QTableView *FCompanyGrid = nullptr;
  QTableView *FOnlineGrid = nullptr;
  std::array<QWidget *, 3> Bars{};
  std::array<QLabel *, 3> labPage{};
  // The four page buttons of each bar: 首页, 上一页, 下一页, 尾页.
  std::array<std::array<QPushButton *, 4>, 3> PageButtons{};
  QPushButton *butAdd = nullptr, *butDel = nullptr, *butEdit = nullptr;
  QPushButton *butUserInfo = nullptr, *FAddFriend = nullptr, *FSendMessage = nullptr;
  QLabel *labRegNum = nullptr, *labOnlineNum = nullptr, *labInfoNum = nullptr;
  QLabel *labInfoOldNum = nullptr, *labTodayNum = nullptr;
  QLineEdit *beginDate = nullptr, *enddate = nullptr;
  QSpinBox *begintimes = nullptr, *endtimes = nullptr;
  QPushButton *butTongJi = nullptr, *butOnline = nullptr;

 private:
  QWidget *BuildTop();
  QWidget *BuildAdminPage();
  QWidget *BuildDirectoryPage();
  QWidget *BuildStatisticsPage();
  QWidget *BuildBar(int Ipage, QWidget *Iparent);
  QTableView *BuildGrid(const char *Iname, const QString &Icaption, ui::TDataSetTableModel *&Imodel, QWidget *Iparent);
  void SetColumns();
  void WireWorkers();
  void MergePage(TClientDataSet &Ipage);
  void Counted();
  void ApplyStatistics(TClientDataSet *Iinfo);
  void SetBarsEnabled(bool Ion);
  void SetPageButtons(bool Ion);
  void SetPanInfo(const QString &Itext);
  QTableView *CurrentGrid() const;
  void RowDoubleClicked();
  void OpenEdit(int IuserId);
  void OpenCard();

  TMemberListFace FFace = TMemberListFace::Administration;
  ui::TDataSetTableModel *FAdminModel = nullptr;
  ui::TDataSetTableModel *FDirectoryModel = nullptr;
  ui::TDataSetTableModel *FOnlineModel = nullptr;
  // Its page set is the list's own, so that no other reader writes into it
  // meanwhile.
  client::TPagedReader *FPages = nullptr;
  std::unique_ptr<TBackgroundWorker> FStatistics;
  // The statistics read's set: the pool's "QryTemp" is one set by name, and
  // the count read may hold it at the same moment.
  TClientDataSet FStatTemp;
  bool FShowOnline = false;
};

extern TMemberListWindow *GMemberListWindow;

}  // namespace vtl
