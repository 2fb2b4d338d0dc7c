#pragma once
// The advert maintenance window "广告管理": a list page and an editor page
// whose tabs are hidden, docked on the main window's working page.  The
// list is read on a background worker; writes and picture uploads run on
// the user-interface thread.
#include <QDialog>
#include <QString>
#include <memory>

#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTableView;

namespace vtl {

class TBackgroundWorker;
namespace ui {
class TDataSetTableModel;
class TDBLookupCombo;
}  // namespace ui

class TAdvertsWindow : public QDialog {
  Q_OBJECT

 public:
  explicit TAdvertsWindow(QWidget *Iparent = nullptr);
  ~TAdvertsWindow() override;

  // The list page with the list read again.
  void ShowList();
  void StartRead();
  bool Reading() const;

  void butEditRowClick();  // 修改
  void butDelRowClick();   // 删除
  void NewAdvertClick();   // new advert
  void BackToListClick();  // back to the list
  void CloseClick();       // close
  void butFriendsClick();  // submit
  void BrowseClick();      // browse
  void UploadClick();      // upload
  void PictureDblClick();  // quick upload

  // The id of the grid's current advert; 0 when there is none.
  int CurrentAdId() const;
  TBackgroundWorker *ReadWorker() const { return FRead.get(); }

  bool isEdit = false;
  int editAdId = 0;

  QStackedWidget *pgGuangGao = nullptr;
  QTableView *FAdvertGrid = nullptr;
  QLabel *labTodayNum = nullptr;
  QPushButton *FClose = nullptr, *FNewAdvert = nullptr, *FBackToList = nullptr;
  QLabel *labState = nullptr;
  QLineEdit *txtURL = nullptr, *txtMingChen = nullptr, *txtBeginTime = nullptr, *txtEndTime = nullptr;
  ui::TDBLookupCombo *cbForuminfo1 = nullptr, *cbForuminfo2 = nullptr;
  QPushButton *butFriends = nullptr;
  QLabel *FPicture = nullptr;
  QLineEdit *txtFileName = nullptr;
  QPushButton *FBrowse = nullptr, *FUpload = nullptr;

  // The adverts of the list (WL_AD).
  TClientDataSet &Adverts() { return FAdverts; }

 protected:
  bool eventFilter(QObject *Iobj, QEvent *Ievent) override;

 private:
  QWidget *BuildListPage();
  QWidget *BuildEditPage();
  void FillEditor();
  void ShowPicture(const QByteArray &Ijpeg);
  // A file the user picks; empty when none was picked.
  QString ChooseFile(const QString &Ititle, const QString &Ifilter);
  int ChosenBoard(ui::TDBLookupCombo *Ibox) const;

  ui::TDataSetTableModel *FModel = nullptr;
  TClientDataSet FAdverts;
  TDataSource FAdvertsSource;
  std::unique_ptr<TBackgroundWorker> FRead;
  // The list read's transfer set, the window's own.
  TClientDataSet FTemp;
};

extern TAdvertsWindow *GAdvertsWindow;

}  // namespace vtl
