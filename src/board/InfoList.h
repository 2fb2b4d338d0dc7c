#pragma once
// The information list: the main list and the search list of the main
// window, read page by page from the server on background workers, counted
// once per query, topped up with new listings by a timer, and drawn with
// their read marks.  It drives a TInfoListView; the main window hands it
// the session values and the hooks to the windows around it.
#include <QObject>
#include <QString>
#include <array>
#include <functional>
#include <memory>

#include "client/PagedReader.h"
#include "platform/core/Paging.h"

class QLabel;
class QTimer;
class QToolButton;
class QWidget;

namespace vtl {
class TClientDataSet;
class TDataSet;
class TDataModule;
namespace remote {
class TQueryFacade;
}
class TBackgroundWorker;
namespace ui {
class TTrayIcon;
}  // namespace ui
}  // namespace vtl

namespace vtl::board {

class TInfoListView;
class TReadMarks;

// What the list needs from the main window and the session.  Every member
// may stay empty: the list then uses its own storage or does nothing.
struct TInfoListEnv {
  TDataModule *Dm = nullptr;                          // nullptr: the process-wide GDataModule
  int *UserID = nullptr;                              // GUserID
  bool *ReadingInfo = nullptr;                        // GReadingInfo
  QString *CurInfoId = nullptr;                       // GCurInfoId
  std::function<remote::TQueryFacade *()> Helper;     // empty: GQueryFacade
  std::function<bool()> Connected;                    // empty: the facade's client is connected
  ui::TTrayIcon *Tray = nullptr;                      // the disconnection balloon
  QLabel *panInfo = nullptr;                          // status panel; nullptr: one of the list's own
  QTimer *TimerReadInfo = nullptr;                    // nullptr: one of the list's own
  QWidget *rzToolMain = nullptr;                      // board bar; buttons carry the board id in property "tag"
  std::function<bool()> DetailShowing;                // the detail window is showing
  std::function<void(const QString &)> DetailLocate;  // move the detail window's set to an InfoId
  std::function<bool()> UpgradeShowing;               // the poll waits while it shows
  std::function<bool()> MessageWorkerBusy;            // the friends window's message worker runs
  std::function<bool()> InfoPageShowing;              // pgInfo shows its first page
  std::function<void()> ShowInfoPage;                 // pgInfo to its first page
  std::function<void()> MainMerged;                   // enable the main toolbar
};

class TInfoList : public QObject {
  Q_OBJECT

 public:
  static QString BusyText();      // "下载数据中..."
  static QString DoneText();      // "下载数据完成!"
  static QString AddrBusyText();  // "正在更新地址信息..."
  static constexpr int kMaxMergedRows = 10000;

  TInfoList(TInfoListView *Iview, TInfoListEnv Ienv, QObject *Iparent = nullptr);
  ~TInfoList() override;

  TInfoListView *View() const { return FView; }
  QTimer *Timer() const { return FTimer; }
  QLabel *StatusPanel() const { return FPanInfo; }

  // (Re)query the main list from page 1 with the board, place and filter
  // conditions; (re)query the search list from page 1 with OldFindWhereStr.
  void ReadInfo();
  void ReadInfoFind();
  // The search list read again on the page it shows (a listing of it was
  // deleted): a last page left empty gives way to the one before it.
  void ReadInfoFindAgain();
  // The page buttons' moves; IforFind chooses the search list.
  using TMove = TPageMove;
  void MovePage(bool IforFind, TMove Imove);
  // A bottom button: the search list while its panel shows, else the main list.
  void SharedMove(TMove Imove);
  void ButNewInfoClick();
  void CloseFind();  // FCloseFind
  // Reads the search list again from page 1 with its condition as it
  // stands, when it shows rows (after the hidden companies changed).
  void RereadFind();
  // The member the list reads for (GUserID).
  int CurrentUserID() const { return UserID(); }
  // A fragment every read of both lists and the poll carry on top of their
  // conditions (the hidden companies); empty: none.
  std::function<QString()> ExtraWhere;
  void TimerReadInfoTimer();
  // Stores both grid layouts (Info.ini, InfoFind.ini in the program folder).
  void Save();
  // Stops the readers and the poll (window destruction).
  void Stop();
  // Restores both grid layouts, or marks the grids to fit their columns.
  void RestoreLayouts();
  // The detail window, once it exists: whether it shows a list row, and how
  // to move it to a listing after a reload.
  void SetDetailHooks(std::function<bool()> Ishowing, std::function<void(const QString &)> Ilocate) {
    FEnv.DetailShowing = std::move(Ishowing);
    FEnv.DetailLocate = std::move(Ilocate);
  }

  // The main list's and the search list's pages, counts and reads.
  client::TPagedReader &Main() const { return *FMain; }
  client::TPagedReader &Find() const { return *FFind; }
  TBackgroundWorker *BMDReadInfo() const { return FMain->PageWorker(); }
  TBackgroundWorker *BMDReadInfoFind() const { return FFind->PageWorker(); }
  TBackgroundWorker *BMDInfoNum() const { return FMain->CountWorker(); }
  TBackgroundWorker *BMDInfoFindNum() const { return FFind->CountWorker(); }
  TBackgroundWorker *BMDReadNewInfo() const { return FReadNewInfo.get(); }
  TReadMarks *InfoReaded() const { return FMarks; }
  TReadMarks *InfoFindReaded() const { return FFindMarks; }
  TDataModule *Dm() const;
  // The statement of the worker's current or last run.
  QString StatementOf(const TBackgroundWorker *Iworker) const;
  // The read marks' id range of the main list after its last reload.
  qint64 MarksLow() const { return FMarksLow; }
  qint64 MarksHigh() const { return FMarksHigh; }

  // List state (see the class comment); the search conditions and board
  // fragments are written by the board, place and search handlers.
  QString InfoFindTable = QStringLiteral("VInfo");
  QString WhereStr, whereStrNew, WhereText, ForuStr, ForuText;
  QString ForuStr1, ForuStr2, ForuStr3, ForuText1, ForuText2, ForuText3;
  QString OldFindWhereStr, OldFindWhereText, ForuTag;
  QString NewFindWhereChuFa, NewFindWhereMuDi, NewFindWhereChuFaText, NewFindWhereMuDiText;
  QString WhereGuoLv, WhereGuoLvText;
  int Foruminfo1ID = 26;
  bool IsInfo = true;

 signals:
  // A row's button or double-click; IisInfo: the main list.
  void ChatClicked(bool IisInfo);
  void MapClicked(bool IisInfo);
  void RowDoubleClicked(bool IisInfo);
  void InfoMerged();
  void InfoFindMerged();
  void NewInfoMerged(int Irows);
  // The listings a poll added to the main list, while they are at hand.
  void NewInfoRows(const vtl::TDataSet &Irows);

 private:
  void Wire();
  void WireGrid(bool IforFind);
  bool CheckConned();
  int UserID() const;
  QString CurInfoId() const;
  bool DetailShowing() const;
  void RelocateDetail();
  void SetReading(bool Imain, bool Ion);
  remote::TQueryFacade *Helper() const;

  void WireReaders();
  void StartPoll();
  void BusyStart();
  void BusyEnd();
  void SetButtons(const std::array<QToolButton *, 4> &Ibuttons, bool Ion);
  void SetMainButtons(bool Ion);
  void SetFindButtons(bool Ion);
  bool FindShowing() const;
  void MarkBoard();

  void MergeInfo(TClientDataSet &Ipage);
  void InfoCounted();
  void MergeInfoFind(TClientDataSet &Ipage);
  void InfoFindCounted();
  void MergeNewInfo(TClientDataSet *Iset);
  void ReloadMarks(bool IforFind);
  QString LayoutPath(const QString &Iname) const;

  TInfoListView *FView;
  TInfoListEnv FEnv;
  QLabel *FPanInfo = nullptr;
  QTimer *FTimer = nullptr;
  TReadMarks *FMarks = nullptr;
  TReadMarks *FFindMarks = nullptr;
  std::unique_ptr<client::TPagedReader> FMain, FFind;
  std::unique_ptr<TBackgroundWorker> FReadNewInfo;
  // Statement and facade of the poll's next run, set on this thread while
  // the poll is idle.
  struct TRun {
    QString Sql;
    remote::TQueryFacade *Helper = nullptr;
    bool Again = false;  // asked for while running: run once more at the end
  };
  TRun FReadNewInfoRun;
  bool FReadingMain = false, FReadingFind = false;
  qint64 FMarksLow = 0, FMarksHigh = -1;
  // Own storage for session values the environment does not provide.
  int FUserID = 0;
  bool FReadingInfo = false;
  QString FCurInfoId;
};

}  // namespace vtl::board
