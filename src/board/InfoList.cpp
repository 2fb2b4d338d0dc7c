#include "board/InfoList.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QSet>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <stdexcept>

#include "board/InfoGrid.h"
#include "board/InfoGridModel.h"
#include "board/InfoListView.h"
#include "board/InfoSql.h"
#include "board/ReadMarks.h"
#include "local/DataModule.h"
#include "local/DataSetPool.h"
#include "platform/core/BackgroundWorker.h"
#include "platform/core/Utils.h"
#include "platform/ui/TrayIcon.h"
#include "remote/QueryFacade.h"

namespace vtl::board {

QString TInfoList::BusyText() { return QStringLiteral("下载数据中..."); }
QString TInfoList::DoneText() { return QStringLiteral("下载数据完成!"); }
QString TInfoList::AddrBusyText() { return QStringLiteral("正在更新地址信息..."); }

TInfoList::TInfoList(TInfoListView *Iview, TInfoListEnv Ienv, QObject *Iparent)
    : QObject(Iparent), FView(Iview), FEnv(std::move(Ienv)) {
  FPanInfo = FEnv.panInfo;
  if (!FPanInfo) {
    FPanInfo = new QLabel(FView);
    FPanInfo->setObjectName(QStringLiteral("panInfo"));
    FPanInfo->hide();
  }
  FTimer = FEnv.TimerReadInfo;
  if (!FTimer) {
    FTimer = new QTimer(this);
    FTimer->setObjectName(QStringLiteral("TimerReadInfo"));
    FTimer->setInterval(30000);
  }
  FTimer->stop();
  FMarks = new TReadMarks(this);
  FFindMarks = new TReadMarks(this);
  FMarks->SetQuery(&Dm()->Q_InfoReaded);
  FFindMarks->SetQuery(&Dm()->Q_InfoFindReaded);
  FView->InfoModel->SetReadMarks(FMarks);
  FView->InfoFindModel->SetReadMarks(FFindMarks);
  // The user's own listings are never shown as unread.
  FView->InfoFindModel->SetSkipUnread([this] { return FView->panFindOldtxt->text() == QStringLiteral("我的发布"); });
  FView->InfoModel->Bind(&Dm()->DS_info);
  FView->InfoFindModel->Bind(&Dm()->DS_infoFind);
  // A failed read leaves the grid its rows; the end handler still resets
  // the status.
  FMain = std::make_unique<client::TPagedReader>(QStringLiteral("BMDReadInfo"), QStringLiteral("BMDInfoNum"));
  FFind = std::make_unique<client::TPagedReader>(QStringLiteral("BMDReadInfoFind"), QStringLiteral("BMDInfoFindNum"));
  FReadNewInfo = std::make_unique<TBackgroundWorker>();
  FReadNewInfo->setObjectName(QStringLiteral("BMDReadNewInfo"));
  WireReaders();
  Wire();
}

TInfoList::~TInfoList() {
  // The windows the readers would tell may be gone already.
  FMain->Quiet();
  FFind->Quiet();
  Stop();
  // The bodies use this object's state: they end before any of it goes.
  FMain.reset();
  FFind.reset();
  FReadNewInfo.reset();
}

TDataModule *TInfoList::Dm() const { return FEnv.Dm ? FEnv.Dm : GDataModule; }

int TInfoList::UserID() const { return FEnv.UserID ? *FEnv.UserID : FUserID; }

QString TInfoList::CurInfoId() const { return FEnv.CurInfoId ? *FEnv.CurInfoId : FCurInfoId; }

bool TInfoList::DetailShowing() const { return FEnv.DetailShowing && FEnv.DetailShowing(); }

void TInfoList::RelocateDetail() {
  if (DetailShowing() && !CurInfoId().isEmpty() && FEnv.DetailLocate) FEnv.DetailLocate(CurInfoId());
}

// The session flag says "a new query still waits for its count" for either
// list; each list keeps its own, so that one list's merge cannot take the
// other's count read away.
void TInfoList::SetReading(bool Imain, bool Ion) {
  (Imain ? FReadingMain : FReadingFind) = Ion;
  (FEnv.ReadingInfo ? *FEnv.ReadingInfo : FReadingInfo) = FReadingMain || FReadingFind;
}

remote::TQueryFacade *TInfoList::Helper() const {
  if (FEnv.Helper) return FEnv.Helper();
  return remote::GQueryFacade.get();
}

bool TInfoList::CheckConned() {
  bool up = false;
  if (FEnv.Connected) {
    up = FEnv.Connected();
  } else {
    remote::TQueryFacade *h = Helper();
    up = h && h->FDataClient && h->FDataClient->IsConnected();
  }
  if (up) return true;
  if (FEnv.Tray)
    FEnv.Tray->ShowBalloon(QStringLiteral("Vantrel温馨提示"), QStringLiteral("网络已断开，请重新登录或退出系统！"),
                           ui::TBalloonIcon::Info, 10000);
  return false;
}

// ---- wiring -------------------------------------------------------------------

void TInfoList::Wire() {
  TInfoListView *v = FView;
  const std::array<TMove, 4> moves{MoveFirst, MovePrior, MoveNext, MoveLast};
  for (size_t i = 0; i < 4; ++i) {
    const TMove m = moves[i];
    connect(v->MainButtons()[i], &QToolButton::clicked, this, [this, m] { MovePage(false, m); });
    connect(v->FindButtons()[i], &QToolButton::clicked, this, [this, m] { MovePage(true, m); });
    connect(v->SharedButtons()[i], &QToolButton::clicked, this, [this, m] { SharedMove(m); });
  }
  connect(v->ButNewInfo, &QToolButton::clicked, this, &TInfoList::ButNewInfoClick);
  connect(v->FCloseFind, &QToolButton::clicked, this, &TInfoList::CloseFind);
  connect(FTimer, &QTimer::timeout, this, &TInfoList::TimerReadInfoTimer);
  WireGrid(false);
  WireGrid(true);

  FReadNewInfo->OnExecute = [this](TBackgroundWorker &Iw) {
    // The pooled set goes back to the pool whatever happens.
    const TPooledQuery set{QStringLiteral("QryInfoNew")};
    if (!FReadNewInfoRun.Helper) throw std::runtime_error("no data connection");
    FReadNewInfoRun.Helper->OpenDatasetInfoNew(set.get(), FReadNewInfoRun.Sql);
    Iw.Synchronize([this, &set] { MergeNewInfo(set.get()); });
  };
  FReadNewInfo->OnError = [](const QString &) {};  // a failed poll ends quietly
  FReadNewInfo->OnFinish = [this] {
    if (std::exchange(FReadNewInfoRun.Again, false)) StartPoll();
  };
}

// The statements are fixed on this thread when a read starts, from the
// state as it is then; the main list's condition is cleaned for its page,
// not for its count.
void TInfoList::WireReaders() {
  const auto helper = [this] {
    remote::TQueryFacade *h = Helper();
    if (!h) throw std::runtime_error("no data connection");
    return h;
  };
  FMain->CountSet = QStringLiteral("QryInfo");
  FMain->Statement = [this](bool IdoCount) {
    const QString where = WhereStr + (ExtraWhere ? ExtraWhere() : QString());
    return InfoPageSql(IdoCount, FMain->PageSize, FMain->CurrentPage, IdoCount ? where : CleanWhere(where), UserID());
  };
  FMain->OpenPage =
      FMain->OpenCount = [helper](TClientDataSet *Iset, const QString &Isql) { helper()->OpenDatasetInfo(Iset, Isql); };
  FMain->OnPage = [this](TClientDataSet &Ipage) { MergeInfo(Ipage); };
  FMain->OnCount = [this] { InfoCounted(); };

  FFind->CountSet = QStringLiteral("QryInfoFind");
  FFind->PageRows().Name = QStringLiteral("CDS_InfoFindTemp");
  FFind->Statement = [this](bool IdoCount) {
    return InfoFindPageSql(IdoCount, InfoFindTable, FFind->PageSize, FFind->CurrentPage,
                           OldFindWhereStr + (ExtraWhere ? ExtraWhere() : QString()));
  };
  FFind->OpenPage = FFind->OpenCount = [helper](TClientDataSet *Iset, const QString &Isql) {
    helper()->OpenDatasetInfoFind(Iset, Isql);
  };
  FFind->OnPage = [this](TClientDataSet &Ipage) { MergeInfoFind(Ipage); };
  FFind->OnCount = [this] { InfoFindCounted(); };

  for (client::TPagedReader *r : {FMain.get(), FFind.get()}) {
    r->OnReadStart = [this](bool) { BusyStart(); };
    r->OnReadEnd = [this](bool) { BusyEnd(); };
  }
}

void TInfoList::WireGrid(bool IforFind) {
  TInfoGrid *g = IforFind ? FView->FFindGrid : FView->FInfoGrid;
  const bool isInfo = !IforFind;
  connect(g, &TInfoGrid::FocusEntered, this, [this, isInfo] { IsInfo = isInfo; });
  connect(g, &TInfoGrid::RowDoubleClicked, this, [this, isInfo](int) {
    IsInfo = isInfo;
    emit RowDoubleClicked(isInfo);
  });
  connect(g, &TInfoGrid::ButtonClicked, this, [this, g, isInfo](int Ibutton, int Irow) {
    IsInfo = isInfo;
    TDataSet *ds = g->InfoModel()->DataSet();
    if (ds && ds->Active() && Irow >= 0 && Irow < ds->RecordCount()) ds->SetRecNo(Irow + 1);
    if (Ibutton == TInfoGridModel::ChatButton)
      emit ChatClicked(isInfo);
    else
      emit MapClicked(isInfo);
  });
}

// ---- starting the readers ----------------------------------------------------------

QString TInfoList::StatementOf(const TBackgroundWorker *Iworker) const {
  for (const client::TPagedReader *r : {FMain.get(), FFind.get()}) {
    if (Iworker == r->PageWorker()) return r->PageStatement();
    if (Iworker == r->CountWorker()) return r->CountStatement();
  }
  return FReadNewInfoRun.Sql;
}

// A poll asked for while one runs is not lost: it runs once more when the
// first ends, with the state of that moment.
void TInfoList::StartPoll() {
  if (FReadNewInfo->Running()) {
    FReadNewInfoRun.Again = true;
    return;
  }
  FReadNewInfoRun.Again = false;
  FReadNewInfoRun.Helper = Helper();
  FReadNewInfoRun.Sql = NewInfoSql(UserID(), CleanWhere(whereStrNew + (ExtraWhere ? ExtraWhere() : QString())));
  if (!FReadNewInfo->Start()) FReadNewInfo->Terminate();
}

void TInfoList::BusyStart() {
  if (FPanInfo->text() != AddrBusyText()) FPanInfo->setText(BusyText());
  FView->SetBusy(true);
}

void TInfoList::BusyEnd() {
  if (FPanInfo->text() != AddrBusyText()) FPanInfo->setText(DoneText());
  const auto running = [](const client::TPagedReader &Ir) {
    return Ir.PageWorker()->Running() || Ir.CountWorker()->Running();
  };
  FView->SetBusy(running(*FMain) || running(*FFind));
}

bool TInfoList::FindShowing() const { return !FView->PanInfoFind->isHidden(); }

void TInfoList::SetButtons(const std::array<QToolButton *, 4> &Ibuttons, bool Ion) {
  for (QToolButton *b : Ibuttons) b->setEnabled(Ion);
}

// The bottom buttons serve the search list while its panel shows, so they
// follow the state of the list they serve.
void TInfoList::SetMainButtons(bool Ion) {
  SetButtons(FView->MainButtons(), Ion);
  if (!FindShowing()) SetButtons(FView->SharedButtons(), Ion);
}

void TInfoList::SetFindButtons(bool Ion) {
  SetButtons(FView->FindButtons(), Ion);
  if (FindShowing()) SetButtons(FView->SharedButtons(), Ion);
}

void TInfoList::MarkBoard() {
  if (!FEnv.rzToolMain) return;
  for (QToolButton *b : FEnv.rzToolMain->findChildren<QToolButton *>()) {
    const QVariant tag = b->property("tag");
    if (!tag.isValid()) continue;
    const bool on = tag.toInt() == Foruminfo1ID;
    b->setAutoFillBackground(on);
    b->setStyleSheet(on ? QStringLiteral("background-color: rgb(144,204,70);") : QString());
  }
}

// ---- entry points -------------------------------------------------------------

void TInfoList::ReadInfo() {
  if (!CheckConned()) return;
  SetMainButtons(false);
  WhereStr = NewFindWhereChuFa + NewFindWhereMuDi;
  WhereText = NewFindWhereChuFaText + QStringLiteral("  ") + NewFindWhereMuDiText;
  ForuStr = ForuStr1 + ForuStr2 + ForuStr3;
  ForuText = ForuText1 + ForuText2 + ForuText3;
  FView->panBanKuai->setText(ForuText);
  FView->panBanKuai->setFixedWidth(12 * int(ForuText.size()));
  FView->txtFindTxt->setText(WhereGuoLv.isEmpty() ? WhereText : WhereText + QStringLiteral("，过滤:") + WhereGuoLvText);
  WhereStr = CombineWhere(ForuStr, WhereStr);
  // Listings addressed to one receiver never show in the main list.
  WhereStr += QStringLiteral(" and ReceiverUserId = 0 ") + WhereGuoLv;
  whereStrNew = WhereStr;
  // Enabled, not restarted: a poll already counting down keeps its time.
  if (WhereGuoLv.isEmpty() && !FTimer->isActive()) FTimer->start();
  MarkBoard();
  FMain->Restart(kInfoPageSize);
  SetReading(true, true);
  FMain->ReadPage();
}

void TInfoList::ReadInfoFind() {
  SetFindButtons(false);
  if (!CheckConned()) return;
  FFind->Restart(kInfoPageSize);
  InfoFindTable = FindTableFor(FView->panFindOldtxt->text());
  OldFindWhereStr += ForuTag;
  FView->FPageLabel->hide();
  SetReading(false, true);
  FFind->ReadPage();
}

void TInfoList::ReadInfoFindAgain() {
  SetFindButtons(false);
  if (!CheckConned()) return;
  const TClientDataSet &shown = Dm()->CDS_infoFind;
  const bool lastRowOfLastPage =
      shown.Active() && shown.RecordCount() <= 1 && FFind->CurrentPage + 1 >= FFind->AllPages;
  if (lastRowOfLastPage && FFind->CurrentPage > 0) --FFind->CurrentPage;
  FView->FPageLabel->hide();
  SetReading(false, true);
  FFind->ReadPage();
}

void TInfoList::MovePage(bool IforFind, TMove Imove) {
  if (!CheckConned()) return;
  (IforFind ? FFind : FMain)->Move(Imove);
}

void TInfoList::SharedMove(TMove Imove) { MovePage(FindShowing(), Imove); }

void TInfoList::ButNewInfoClick() {
  if (!CheckConned()) return;
  FMain->CurrentPage = 0;
  FMain->ReadPage();
}

void TInfoList::CloseFind() {
  FView->panFindOldtxt->clear();
  Dm()->CDS_infoFind.Close();
  FView->PanInfoFind->hide();
  FView->FPageLabel->show();
  SetButtons(FView->SharedButtons(), FView->FPreviousPage->isEnabled());
}

void TInfoList::RereadFind() {
  if (!FindShowing() || !Dm()->CDS_infoFind.Active()) return;
  if (!CheckConned()) return;
  SetFindButtons(false);
  FFind->CurrentPage = 0;
  SetReading(false, true);
  FFind->ReadPage();
}

void TInfoList::TimerReadInfoTimer() {
  if (FEnv.UpgradeShowing && FEnv.UpgradeShowing()) return;
  if (!CheckConned()) return;
  if (FEnv.MessageWorkerBusy && FEnv.MessageWorkerBusy()) return;
  if (FReadNewInfo->Running() || FMain->CurrentPage != 0) return;
  StartPoll();
}

// ---- hand-overs (user-interface thread) ---------------------------------------

namespace {

// Inew, or when some of its listings are in Ishown already, a copy in
// Ispare without them (the pooled set keeps its rows and handlers);
// nullptr when every listing is shown.
const TDataSet *NotShown(const TDataSet &Ishown, const TDataSet &Inew, TClientDataSet &Ispare) {
  const int key = Ishown.FieldIndex(QStringLiteral("InfoId")), newKey = Inew.FieldIndex(QStringLiteral("InfoId"));
  if (key < 0 || newKey < 0) return &Inew;
  QSet<qint64> shown;
  for (int r = 0; r < Ishown.RecordCount(); ++r) shown.insert(Ishown.CellValue(r, key).toLongLong());
  bool any = false;
  for (int r = 0; r < Inew.RecordCount() && !any; ++r) any = shown.contains(Inew.CellValue(r, newKey).toLongLong());
  if (!any) return &Inew;
  Ispare.SetData(Inew);
  for (Ispare.First(); !Ispare.Eof();) {
    if (shown.contains(Ispare.Fields(newKey)->AsLargeInt()))
      Ispare.Delete();
    else
      Ispare.Next();
  }
  return Ispare.IsEmpty() ? nullptr : &Ispare;
}

}  // namespace

void TInfoList::MergeInfo(TClientDataSet &Ipage) {
  TDataModule *dm = Dm();
  try {
    FView->FPageLabel->setText(FMain->Label());
    if (!FindShowing()) FView->FPageLabel->show();
    dm->CDS_info.SetData(Ipage);
    if (!DetailShowing()) {
      dm->CDS_info.First();
      ReloadMarks(false);
    }
    if (FReadingMain) {
      SetReading(true, false);
      FMain->ReadCount();
    }
  } catch (const std::exception &e) {
    qWarning().noquote() << "main list merge:" << e.what();
  }
  if (FEnv.ShowInfoPage) FEnv.ShowInfoPage();
  if (!FTimer->isActive()) FTimer->start();
  FFind->CurrentPage = 0;
  if (FEnv.MainMerged) FEnv.MainMerged();
  RelocateDetail();
  emit InfoMerged();
}

void TInfoList::InfoCounted() {
  SetMainButtons(FMain->AllPages >= 2);
  FView->FPageLabel->setText(FMain->Label());
  RelocateDetail();
}

void TInfoList::MergeInfoFind(TClientDataSet &Ipage) {
  TDataModule *dm = Dm();
  try {
    FView->LabInfoFindNum->setText(FFind->Label());
    dm->CDS_infoFind.SetData(Ipage);
    if (FReadingFind) {
      SetReading(false, false);
      FFind->ReadCount();
    }
    FView->PanInfoFind->show();
    QApplication::restoreOverrideCursor();
    dm->CDS_infoFind.First();
    ReloadMarks(true);
  } catch (const std::exception &e) {
    qWarning().noquote() << "search list merge:" << e.what();
  }
  if (FEnv.ShowInfoPage) FEnv.ShowInfoPage();
  emit InfoFindMerged();
}

void TInfoList::InfoFindCounted() {
  SetFindButtons(FFind->AllPages >= 2);
  FView->LabInfoFindNum->setText(FFind->Label());
}

void TInfoList::MergeNewInfo(TClientDataSet *Iset) {
  TDataModule *dm = Dm();
  TClientDataSet &info = dm->CDS_info;
  // A page being reloaded is never merged into.
  if (!Iset->Active() || Iset->IsEmpty() || FMain->PageWorker()->Running() || !info.Active()) return;
  try {
    const QVariant newest = Iset->CellValue(0, Iset->FieldIndex(QStringLiteral("InfoId")));
    // A page read that ended between this poll's read and its hand-over may
    // already show some of these listings: they are not added twice.
    TClientDataSet spare;
    const TDataSet *add = NotShown(info, *Iset, spare);
    if (!add) return;
    info.AppendData(*add);
    // The listings the poll adds are listed: the count says so.
    FMain->AddRecords(add->RecordCount());
    FView->FPageLabel->setText(FMain->Label());
    emit NewInfoRows(*add);
    ReloadMarks(false);
    if (!DetailShowing()) {
      info.Locate(QStringLiteral("InfoId"), newest);
      const bool onInfoPage = !FEnv.InfoPageShowing || FEnv.InfoPageShowing();
      if (info.RecordCount() >= kMaxMergedRows && onInfoPage) ButNewInfoClick();
    } else {
      RelocateDetail();
    }
    emit NewInfoMerged(Iset->RecordCount());
  } catch (const std::exception &e) {
    qWarning().noquote() << "new listings merge:" << e.what();
  }
}

// The marks are read for the lowest to the highest InfoId held by the list,
// not for its first and last stored rows: merged listings are appended
// below the page's rows although they are the newest, so only the full id
// range covers every row the grid can show.
void TInfoList::ReloadMarks(bool IforFind) {
  TClientDataSet &set = IforFind ? Dm()->CDS_infoFind : Dm()->CDS_info;
  TReadMarks *marks = IforFind ? FFindMarks : FMarks;
  const int col = set.Active() ? set.FieldIndex(QStringLiteral("InfoId")) : -1;
  if (col < 0) return;
  qint64 low = 0, high = -1;
  bool any = false;
  for (const TRecord &r : set.AllRecords()) {
    const QVariant &v = r.Values[size_t(col)];
    if (v.isNull()) continue;
    const qint64 id = v.toLongLong();
    low = any ? std::min(low, id) : id;
    high = any ? std::max(high, id) : id;
    any = true;
  }
  marks->Reload(UserID(), low, high);
  if (!IforFind) FMarksLow = low, FMarksHigh = high;
}

// ---- layouts and stopping ------------------------------------------------------------

// File names are compared without regard to case: an "info.ini" left by
// another system is the same file.
QString TInfoList::LayoutPath(const QString &Iname) const {
  const QDir dir(AppPath());
  for (const QString &f : dir.entryList(QDir::Files))
    if (f.compare(Iname, Qt::CaseInsensitive) == 0) return dir.filePath(f);
  return dir.filePath(Iname);
}

void TInfoList::RestoreLayouts() {
  FView->FInfoGrid->RestoreLayout(LayoutPath(QStringLiteral("Info.ini")));
  FView->FFindGrid->RestoreLayout(LayoutPath(QStringLiteral("InfoFind.ini")));
}

void TInfoList::Save() {
  QDir().mkpath(AppPath());
  if (!FView->FInfoGrid->SaveLayout(LayoutPath(QStringLiteral("Info.ini"))))
    qWarning() << "grid layout not stored: Info.ini";
  if (!FView->FFindGrid->SaveLayout(LayoutPath(QStringLiteral("InfoFind.ini"))))
    qWarning() << "grid layout not stored: InfoFind.ini";
}

void TInfoList::Stop() {
  if (FTimer) FTimer->stop();
  for (client::TPagedReader *r : {FMain.get(), FFind.get()})
    if (r) r->Terminate();
  if (FReadNewInfo) FReadNewInfo->Terminate();
}

}  // namespace vtl::board
