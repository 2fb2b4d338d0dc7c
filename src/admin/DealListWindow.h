#pragma once
// The deal list "接收到的成交请求": the deal requests the member sent or
// received, docked on the main window's tabSubInfo.  Pages of 100 rows are
// read on one background worker and counted on another; from a row the
// member opens the listing, answers a received request (TDealAnswerDialog) or
// deletes the request.  The grid's layout is kept in "SendBargain.ini".
#include <QDialog>
#include <QString>
#include <array>
#include <memory>

#include "client/PagedReader.h"
#include "platform/core/Paging.h"
#include "platform/data/ClientDataSet.h"

class QLabel;
class QPushButton;
class QTableView;
class QWidget;

namespace vtl {

namespace ui {
class TDataSetTableModel;
}  // namespace ui

class TDealListWindow : public QDialog {
  Q_OBJECT

 public:
  explicit TDealListWindow(QWidget *Iparent = nullptr);
  ~TDealListWindow() override;

  // A new read from the first page, with the count.
  void readSendList();
  // Reads the current page; its hand-over selects the row whose bargainID
  // is ID.
  void ShowPageData();

  using TMove = TPageMove;
  void MovePage(TMove Imove);
  // The grid's "成交信息" button on the current row.
  void butReceClick();
  void butVInfoClick();
  void butReDelClick();
  // Stores the grid layout, closes, and gives the main window its first page back.
  void CloseClick();

  // True while a page or count read runs or waits to run.
  bool Reading() const { return FPages->Reading(); }
  // The page shown, the counts, and the reads (BMDReadInfo, BMDInfoNum).
  client::TPagedReader &Paging() const { return *FPages; }
  // The layout file: program folder + "SendBargain.ini".
  static QString LayoutPath();

  QString wherestr;
  int ID = 0;

  QTableView *FDealGrid = nullptr;
  QWidget *FPagingBar = nullptr;
  // 首页, 上一页, 下一页, 尾页.
  std::array<QPushButton *, 4> PageButtons{};
  QLabel *FProgress = nullptr;
  QPushButton *butVInfo = nullptr, *butReDel = nullptr, *butRece = nullptr, *FClose = nullptr;

 protected:
  void showEvent(QShowEvent *Ievent) override;

 private:
  void BuildGrid();
  void BuildBar();
  void WireReader();
  void Counted();
  void MergePage(TClientDataSet &Ipage);
  void Busy(bool Ion);
  void SetPanInfo(const QString &Itext);
  void SetPageButtons(bool Ion);
  void RestoreLayout();
  void SaveLayout();
  // A field of the current row as text; empty without one.
  QString RowValue(const char *Ifield) const;

  ui::TDataSetTableModel *FModel = nullptr;
  // Its page set is the list's own, so that the main board's readers never
  // write into it meanwhile.
  client::TPagedReader *FPages = nullptr;
  bool FLayoutRestored = false;
};

extern TDealListWindow *GDealListWindow;

}  // namespace vtl
