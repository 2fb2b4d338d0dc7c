#pragma once
// The main window as the shell knows it: the borderless frame with its
// toolbar, the two page controls with their host pages, the status panel
// the log-in and the start-up synchronisation report in, the statistics,
// the tray icon, and the session steps (connection, connection check,
// forced log-out).  The listing board, its menus and the embedded lists
// fill the rest of this window.
#include <QByteArray>
#include <QImage>
#include <QPointer>
#include <QSettings>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/MainHost.h"

class QAction;
class QFrame;
class QLineEdit;
class QLabel;
class QMenu;
class QProgressBar;
class QStackedWidget;
class QTimer;
class QToolButton;

namespace vtl {

class TDebugWindow;

namespace remote {
class TQueryFacade;
}

namespace board {
class TBoardBar;
class TFindPanel;
class TInfoList;
class TInfoListView;
class TPlaceTree;
}  // namespace board

class TBackgroundWorker;
namespace ui {
class TFramelessHelper;
class TTrayIcon;
}  // namespace ui

class TMainWindow : public QWidget, public TMainHost {
  Q_OBJECT

 public:
  explicit TMainWindow(QWidget *Iparent = nullptr);
  ~TMainWindow() override;

  // The window's creation steps (session part, then the frame part); runs
  // the data-server connection.  Called once, right after construction.
  void FormCreate();

  // The data-server connection step.
  void connLoginSvr();
  // One connection and log-in of Ihelper, with events running meanwhile.
  bool ConnectWhileAnswering(remote::TQueryFacade &Ihelper);
  // The start-up synchronisation's worker body (on the worker thread).
  void updateSet();
  // Returns when the data connection is up; otherwise tells the user and
  // ends the calling action silently.
  void checkConned() override;
  void DockWindow(QWidget *Iwindow, THostPage Ipage) override;
  // The forced log-out: the account logged in elsewhere.
  void LabLogNameDblClick();

  // Steps of the log-in that belong to the listing board, its menus and the
  // friends window; they do their part as those arrive.
  void ReadInfo() override;
  void CreatMainMemu();
  void CreatShouCangMemu();

  // The board bar, the place trees, the keyword filter and the search panel.
  void Foruminfo1Click(QToolButton *Ibutton);
  void Foruminfo2Click(QAction *Iitem);
  void Foruminfo3Click(QAction *Iitem = nullptr);
  // Isender: run by the tree itself (the filter runs it without).
  void DepartureTreeDblClick(bool Isender = true);
  void DestinationTreeDblClick(bool Isender = true);
  void butChuFaDiClick();
  void ButMuDiDiClick();
  bool DestinationTabShowing() const;
  void butGuoLvClick(bool Iclicked = true);
  void butFindClick();
  void txtFindTxtEnter();
  void RzToolButton2Click();  // 我的发布
  void RzToolButton3Click();  // 我的接收
  void RzToolButton7Click();  // 历史信息
  void butFindGaoJiClick();
  void butOldFindClick();
  void ClearConditionsClick();
  void cbForuminfo1PropertiesChange();
  void PeriodPropertiesChange();

  // Toolbar and settings menu.
  void butMyBargainClick();
  void butQiYeKuClick();
  void butAboutClick();
  void butHelpClick();
  void butSendInfoClick();
  void menuMembersClick();
  void menuOnlineClick();
  void menuModalClick(const QString &Icaption, const std::function<void()> &Ihook);
  void menuAdvertsClick();
  void totalUsersClick();
  // The window docked on a host page, if any.
  QWidget *DockedOn(THostPage Ipage) const;

  // Picture compression: a .bmp is scaled to Iwidth x Iheight and stored as
  // a JPEG of quality IpressQuality in UserPicStream; any other file must be
  // a JPEG and is stored as it is.  Throws with a clear text when the file is
  // not such a picture; UserPicStream is then left as it was.
  bool CompressMainFun(const QString &Ifilename, int IpressQuality, int Iwidth, int Iheight);
  // The same compression for any picture (an advert's): the JPEG bytes in
  // Iout and the picture in Iimage, nothing of the member's own picture
  // touched.
  static void CompressPictureFile(const QString &Ifilename, int IpressQuality, int Iwidth, int Iheight,
                                  QByteArray &Iout, QImage &Iimage);
  // The resize code of a point in window coordinates (13 top-left, 17
  // bottom-right, 14 top-right, 16 bottom-left, 12 top, 10 left, 11 right,
  // 15 bottom; 0 elsewhere).
  static int NcHitTest(const QPoint &Ipos, const QSize &Isize);
  // Iclicked: the 好友 button was clicked (the log-in calls it without).
  void butFriendsClick(bool Iclicked = false);
  void SetSysTimeFormat(const QString &Iformat);

  // The place refresh started by the readiness watch when WL_SysSet.a1 is set.
  void StartAddrRefresh();
  bool AddrRefreshRunning() const;

  // Statistics and status.
  void ShowCounters();
  void ShowTotalUsers();
  // Members online as the chat server pushed it: kept for the caption.
  void ShowOnlineCount(int Icount);
  void ButFrmMAXClick();
  void butCloseClick() { close(); }
  // Ends the application without the exit question (forced log-out).
  void CloseWithoutAsking();

  // Offsets of the ports the last connection step tried, in order.
  const std::vector<int> &TriedPortOffsets() const { return FTriedPorts; }
  // The order the connection step tries the five ports in.
  static std::vector<int> PortOrder();
  // Waits (processing events) until the synchronisation ended; tests and
  // the benchmark use it.
  bool WaitSync(int Imsecs);
  TBackgroundWorker *SyncWorker() const { return FSync.get(); }

  // Controls and fields other windows use.
  QWidget *tbrMain = nullptr;
  QLabel *labBiaoTi = nullptr;
  QLabel *LabLogName = nullptr;
  QToolButton *FMyListings = nullptr;       // 我的发布
  std::vector<QToolButton *> FToolButtons;  // the nine action buttons
  QToolButton *butSysSet = nullptr;
  QMenu *FrmPM = nullptr;
  QAction *FUpgradeMenu = nullptr;  // 自动升级客户端
  QToolButton *butMinFrm = nullptr;
  QToolButton *butMaxFrm = nullptr;
  QToolButton *butClose = nullptr;
  QLabel *ImgGG = nullptr;
  QLabel *FAdvertLink = nullptr;
  QStackedWidget *pgMain = nullptr;
  QWidget *tabMain = nullptr;
  QWidget *tabSubMain = nullptr;
  QStackedWidget *pgInfo = nullptr;
  QWidget *tabInfo = nullptr;
  QWidget *tabSubInfo = nullptr;
  QFrame *PanState = nullptr;
  QLabel *labState = nullptr;
  QProgressBar *pbstate = nullptr;
  QLabel *labDownLoad = nullptr;  // 下载完整安装包
  QLabel *labRegNum = nullptr;
  QLabel *labOnlineNum = nullptr;
  QLabel *labInfoNum = nullptr;
  QLabel *labInfoOldNum = nullptr;
  QLabel *panInfo = nullptr;
  QLabel *totalUsers = nullptr;
  QTimer *TimerReadInfo = nullptr;
  QTimer *TimerTrim = nullptr;  // the 3 s working-set trim
  QMenu *menuShouCang = nullptr;
  QAction *menuFontColor = nullptr, *menuPassword = nullptr, *menuProfile = nullptr;
  QAction *menuMembers = nullptr, *menuOnline = nullptr, *menuMemberTypes = nullptr, *menuBoards = nullptr;
  QAction *menuDeparture = nullptr, *menuDestination = nullptr, *menuAdverts = nullptr;
  // Board bar, side panel and filter.
  board::TBoardBar *rzToolMain = nullptr;
  QToolButton *butSendInfo = nullptr;
  QToolButton *butFriends = nullptr;
  QStackedWidget *pgAddr = nullptr;  // departure / destination tab
  QWidget *panAddr = nullptr;
  QToolButton *butChuFaDi = nullptr;
  QToolButton *ButMuDiDi = nullptr;
  board::TPlaceTree *FDepartureTree = nullptr;
  board::TPlaceTree *FDestinationTree = nullptr;
  QToolButton *butGuoLv = nullptr;
  QToolButton *butFind = nullptr;
  QToolButton *butFindGaoJi = nullptr;
  board::TFindPanel *FindPanel = nullptr;
  ui::TTrayIcon *TrayIcon = nullptr;
  // The listing board on tabInfo and the list that drives it.
  board::TInfoListView *InfoView = nullptr;
  board::TInfoList *InfoList = nullptr;

  std::unique_ptr<QSettings> lini;
  QString UserTableField;
  int Foruminfo1ID = 0, Foruminfo2ID = 0, Foruminfo3ID = 0;
  QString Foruminfo1Name, Foruminfo2Name, Foruminfo3Name;
  QString ForuStr1, ForuStr2, ForuStr3;
  QString ForuText1, ForuText2, ForuText3;
  QString totalUsersCaption;
  // Members online as the chat server last said (-1: not said yet); the
  // statistics caption keeps it across its refreshes.
  int OnlineCount = -1;
  // The statistics caption with the members online, when known.
  QString TotalUsersText() const;
  QByteArray UserPicStream;
  QImage jpgFile;
  QImage pic;
  std::unique_ptr<TDebugWindow> Gob_Debug;
  QString DownloadUrl;  // the full installer on the update server

 protected:
  bool eventFilter(QObject *Iobj, QEvent *Ievent) override;
  void closeEvent(QCloseEvent *Ievent) override;
  void showEvent(QShowEvent *Ievent) override;
  void resizeEvent(QResizeEvent *Ievent) override;

 private:
  void BuildToolbar();
  void BuildPages();
  void BuildStatusPanel();
  void BuildTray();
  void BuildInfoList();
  void BuildBoardBar(QWidget *Iparent);
  void BuildSidePanel(QWidget *Iparent);
  void BuildFilter();
  void BuildSettingsMenu();
  void WireToolbar();
  void StopInfoList();
  void GuoLvOff();
  void SetGuoLvPictures(bool Ion);
  void ShowAdvert(int Iboard1, int Iboard2);
  void ShowAddrTab(bool Idestination);
  void ClearPlaceConditions();
  void PanelSearch();
  void PanelEntry(const QString &Icaption, const QString &IforuTag);
  bool FindReading() const;
  bool MainReading() const;
  void CloseDocked(THostPage Ipage);
  QToolButton *AddToolButton(const char *Iname, const QString &Icaption);
  void FitTitleWidths();
  void RunSync();

  ui::TFramelessHelper *FFrame = nullptr;
  std::unique_ptr<TBackgroundWorker> FSync;
  std::unique_ptr<TBackgroundWorker> FAddrRefresh;
  std::vector<int> FTriedPorts;
  bool FFirstShow = true;
  bool FCloseAsked = false;
  bool FTrimming = false;
  QPointer<QWidget> FDocked[2];  // per host page: SubInfo, SubMain
};

extern TMainWindow *GMainWindow;

}  // namespace vtl
