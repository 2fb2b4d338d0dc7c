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
#include "local/DBMrg.h"
#include "local/DmMain.h"
#include "platform/core/Utils.h"
#include "platform/ui/BackgroundWorker.h"
#include "platform/ui/TrayIcon.h"
#include "remote/RmoHelper.h"

namespace vtl::board {

using ui::TBackgroundWorker;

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
  const auto make = [this](std::unique_ptr<TBackgroundWorker> &Iw, const char *Iname) {
    Iw = std::make_unique<TBackgroundWorker>();
    Iw->setObjectName(QLatin1String(Iname));
    Iw->OnError = [name = QString::fromLatin1(Iname)](const QString &Itext) {
      // The grid keeps its rows; the end handler still resets the status.
      qWarning().noquote() << name << "failed:" << Itext;
    };
  };
  make(FReadInfo, "BMDReadInfo");
  make(FReadInfoFind, "BMDReadInfoFind");
  make(FInfoNum, "BMDInfoNum");
  make(FInfoFindNum, "BMDInfoFindNum");
  make(FReadNewInfo, "BMDReadNewInfo");
  Wire();
}

TInfoList::~TInfoList() {
  Stop();
  // The bodies use this object's state: they end before any of it goes.
  FReadInfo.reset();
  FReadInfoFind.reset();
  FInfoNum.reset();
  FInfoFindNum.reset();
  FReadNewInfo.reset();
}

TdmMain *TInfoList::Dm() const { return FEnv.Dm ? FEnv.Dm : dmMain; }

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

remote::TRmoHelper *TInfoList::Helper() const {
  if (FEnv.Helper) return FEnv.Helper();
  return remote::GRmoHelper.get();
}

bool TInfoList::CheckConned() {
  bool up = false;
  if (FEnv.Connected) {
    up = FEnv.Connected();
  } else {
    remote::TRmoHelper *h = Helper();
    up = h && h->FRmoClient && h->FRmoClient->IsConnected();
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
  connect(v->RzBitBtn17, &QToolButton::clicked, this, &TInfoList::CloseFind);
  connect(FTimer, &QTimer::timeout, this, &TInfoList::TimerReadInfoTimer);
  WireGrid(false);
  WireGrid(true);

  for (TBackgroundWorker *w : {FReadInfo.get(), FReadInfoFind.get(), FInfoNum.get(), FInfoFindNum.get()}) {
    w->OnStart = [this] { BusyStart(); };
    w->OnFinish = [this, w] { BusyEnd(w); };
  }
  FReadInfo->OnExecute = [this](TBackgroundWorker &Iw) {
    const TRun run = FReadInfoRun;
    if (!run.Helper) throw std::runtime_error("no data connection");
    run.Helper->OpenDatasetInfo(&Dm()->CDS_InfoTemp, run.Sql);
    Iw.Synchronize([this] { MergeInfo(); });
  };
  FReadInfoFind->OnExecute = [this](TBackgroundWorker &Iw) {
    const TRun run = FReadInfoFindRun;
    if (!run.Helper) throw std::runtime_error("no data connection");
    run.Helper->OpenDatasetInfoFind(&Dm()->CDS_InfoFindTemp, run.Sql);
    Iw.Synchronize([this] { MergeInfoFind(); });
  };
  // The pooled sets go back to the pool whatever happens.
  const auto pooled = [](const char *Iname, const TRun &Irun, auto Iread, auto Iapply) {
    const TPooledQuery set{QLatin1String(Iname)};
    if (!Irun.Helper) throw std::runtime_error("no data connection");
    Iread(Irun.Helper, set.get());
    Iapply(set.get());
  };
  FInfoNum->OnExecute = [this, pooled](TBackgroundWorker &Iw) {
    pooled(
        "QryInfo", FInfoNumRun,
        [&](remote::TRmoHelper *Ih, TClientDataSet *Is) { Ih->OpenDatasetInfo(Is, FInfoNumRun.Sql); },
        [&](TClientDataSet *Is) { Iw.Synchronize([this, Is] { ApplyInfoCount(Is); }); });
  };
  FInfoFindNum->OnExecute = [this, pooled](TBackgroundWorker &Iw) {
    pooled(
        "QryInfoFind", FInfoFindNumRun,
        [&](remote::TRmoHelper *Ih, TClientDataSet *Is) { Ih->OpenDatasetInfoFind(Is, FInfoFindNumRun.Sql); },
        [&](TClientDataSet *Is) { Iw.Synchronize([this, Is] { ApplyInfoFindCount(Is); }); });
  };
  FReadNewInfo->OnExecute = [this, pooled](TBackgroundWorker &Iw) {
    pooled(
        "QryInfoNew", FReadNewInfoRun,
        [&](remote::TRmoHelper *Ih, TClientDataSet *Is) { Ih->OpenDatasetInfoNew(Is, FReadNewInfoRun.Sql); },
        [&](TClientDataSet *Is) { Iw.Synchronize([this, Is] { MergeNewInfo(Is); }); });
  };
  FReadNewInfo->OnError = [](const QString &) {};  // a failed poll ends quietly
  FReadNewInfo->OnFinish = [this] {
    if (std::exchange(FReadNewInfoRun.Again, false)) StartRead(FReadNewInfo.get());
  };
}

void TInfoList::WireGrid(bool IforFind) {
  TInfoGrid *g = IforFind ? FView->cxGridInfoFind : FView->cxGridInfo;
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

TInfoList::TRun &TInfoList::RunOf(TBackgroundWorker *Iworker) {
  if (Iworker == FReadInfo.get()) return FReadInfoRun;
  if (Iworker == FReadInfoFind.get()) return FReadInfoFindRun;
  if (Iworker == FInfoNum.get()) return FInfoNumRun;
  if (Iworker == FInfoFindNum.get()) return FInfoFindNumRun;
  return FReadNewInfoRun;
}

QString TInfoList::StatementOf(const TBackgroundWorker *Iworker) const {
  return const_cast<TInfoList *>(this)->RunOf(const_cast<TBackgroundWorker *>(Iworker)).Sql;
}

// The statement is fixed on this thread before the run starts, from the
// state as it is now.
void TInfoList::PrepareRead(TBackgroundWorker *Iworker) {
  TRun &run = RunOf(Iworker);
  run.Helper = Helper();
  const QString extra = ExtraWhere ? ExtraWhere() : QString();
  if (Iworker == FReadInfo.get())
    run.Sql = InfoPageSql(false, InfoPageSize, InfoCurrentPage, CleanWhere(WhereStr + extra), UserID());
  else if (Iworker == FInfoNum.get())
    run.Sql = InfoPageSql(true, InfoPageSize, InfoCurrentPage, WhereStr + extra, UserID());
  else if (Iworker == FReadInfoFind.get())
    run.Sql = InfoFindPageSql(false, InfoFindTable, InfoFindPageSize, InfoFindCurrentPage, OldFindWhereStr + extra);
  else if (Iworker == FInfoFindNum.get())
    run.Sql = InfoFindPageSql(true, InfoFindTable, InfoFindPageSize, InfoFindCurrentPage, OldFindWhereStr + extra);
  else
    run.Sql = NewInfoSql(UserID(), CleanWhere(whereStrNew + extra));
}

// A read asked for while the same reader runs is not lost: the reader runs
// once more when it ends, with the state of that moment, so the grid never
// stays on rows of an older page or condition.
void TInfoList::StartRead(TBackgroundWorker *Iworker) {
  if (Iworker->Running()) {
    RunOf(Iworker).Again = true;
    return;
  }
  RunOf(Iworker).Again = false;
  PrepareRead(Iworker);
  Iworker->Start();
}

void TInfoList::BusyStart() {
  if (FPanInfo->text() != AddrBusyText()) FPanInfo->setText(BusyText());
  FView->SetBusy(true);
}

void TInfoList::BusyEnd(TBackgroundWorker *Iworker) {
  if (FPanInfo->text() != AddrBusyText()) FPanInfo->setText(DoneText());
  const bool anyBusy =
      FReadInfo->Running() || FReadInfoFind->Running() || FInfoNum->Running() || FInfoFindNum->Running();
  FView->SetBusy(anyBusy);
  if (std::exchange(RunOf(Iworker).Again, false)) StartRead(Iworker);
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
  InfoPageSize = kInfoPageSize;
  InfoCurrentPage = 0;
  SetReading(true, true);
  StartRead(FReadInfo.get());
}

void TInfoList::ReadInfoFind() {
  SetFindButtons(false);
  if (!CheckConned()) return;
  InfoFindPageSize = kInfoPageSize;
  InfoFindCurrentPage = 0;
  InfoFindTable = FindTableFor(FView->panFindOldtxt->text());
  OldFindWhereStr += ForuTag;
  FView->label3->hide();
  SetReading(false, true);
  StartRead(FReadInfoFind.get());
}

void TInfoList::MovePage(bool IforFind, TMove Imove) {
  if (!CheckConned()) return;
  int &page = IforFind ? InfoFindCurrentPage : InfoCurrentPage;
  page = MovedPage(page, IforFind ? InfoFindAllPages : InfoAllPages, Imove);
  StartRead(IforFind ? FReadInfoFind.get() : FReadInfo.get());
}

void TInfoList::SharedMove(TMove Imove) { MovePage(FindShowing(), Imove); }

void TInfoList::ButNewInfoClick() {
  if (!CheckConned()) return;
  InfoCurrentPage = 0;
  StartRead(FReadInfo.get());
}

void TInfoList::CloseFind() {
  FView->panFindOldtxt->clear();
  Dm()->CDS_infoFind.Close();
  FView->PanInfoFind->hide();
  FView->label3->show();
  SetButtons(FView->SharedButtons(), FView->RzBitBtn12->isEnabled());
}

void TInfoList::RereadFind() {
  if (!FindShowing() || !Dm()->CDS_infoFind.Active()) return;
  if (!CheckConned()) return;
  SetFindButtons(false);
  InfoFindCurrentPage = 0;
  SetReading(false, true);
  StartRead(FReadInfoFind.get());
}

void TInfoList::TimerReadInfoTimer() {
  if (FEnv.UpgradeShowing && FEnv.UpgradeShowing()) return;
  if (!CheckConned()) return;
  if (FEnv.MessageWorkerBusy && FEnv.MessageWorkerBusy()) return;
  if (FReadNewInfo->Running() || InfoCurrentPage != 0) return;
  PrepareRead(FReadNewInfo.get());
  if (!FReadNewInfo->Start()) FReadNewInfo->Terminate();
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

void TInfoList::MergeInfo() {
  TdmMain *dm = Dm();
  try {
    FView->label3->setText(PageLabel(InfoCurrentPage + 1, InfoAllPages, InfoAllRecords));
    if (!FindShowing()) FView->label3->show();
    dm->CDS_info.SetData(dm->CDS_InfoTemp);
    if (!DetailShowing()) {
      dm->CDS_info.First();
      ReloadMarks(false);
    }
    if (FReadingMain) {
      SetReading(true, false);
      StartRead(FInfoNum.get());
    }
  } catch (const std::exception &e) {
    qWarning().noquote() << "main list merge:" << e.what();
  }
  if (FEnv.ShowInfoPage) FEnv.ShowInfoPage();
  if (!FTimer->isActive()) FTimer->start();
  InfoFindCurrentPage = 0;
  if (FEnv.MainMerged) FEnv.MainMerged();
  RelocateDetail();
  emit InfoMerged();
}

void TInfoList::ApplyInfoCount(TClientDataSet *Iset) {
  // The total is read from the pooled set itself: the staging set may be
  // filled by a page read that started meanwhile.
  if (Iset->Active() && Iset->FindField(QStringLiteral("Total")) && !Iset->IsEmpty()) {
    InfoAllRecords = Iset->CellValue(0, Iset->FieldIndex(QStringLiteral("Total"))).toLongLong();
    InfoAllPages = PageCount(InfoAllRecords, InfoPageSize);
  }
  SetMainButtons(InfoAllPages >= 2);
  FView->label3->setText(PageLabel(InfoCurrentPage + 1, InfoAllPages, InfoAllRecords));
  RelocateDetail();
}

void TInfoList::MergeInfoFind() {
  TdmMain *dm = Dm();
  try {
    FView->LabInfoFindNum->setText(PageLabel(InfoFindCurrentPage + 1, InfoFindAllPages, InfoFindAllRecords));
    dm->CDS_infoFind.SetData(dm->CDS_InfoFindTemp);
    if (FReadingFind) {
      SetReading(false, false);
      StartRead(FInfoFindNum.get());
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

void TInfoList::ApplyInfoFindCount(TClientDataSet *Iset) {
  if (Iset->Active() && Iset->FindField(QStringLiteral("Total")) && !Iset->IsEmpty()) {
    InfoFindAllRecords = Iset->CellValue(0, Iset->FieldIndex(QStringLiteral("Total"))).toLongLong();
    InfoFindAllPages = PageCount(InfoFindAllRecords, InfoFindPageSize);
  }
  SetFindButtons(InfoFindAllPages >= 2);
  FView->LabInfoFindNum->setText(PageLabel(InfoFindCurrentPage + 1, InfoFindAllPages, InfoFindAllRecords));
}

void TInfoList::MergeNewInfo(TClientDataSet *Iset) {
  TdmMain *dm = Dm();
  TClientDataSet &info = dm->CDS_info;
  // A page being reloaded is never merged into.
  if (!Iset->Active() || Iset->IsEmpty() || FReadInfo->Running() || !info.Active()) return;
  try {
    const QVariant newest = Iset->CellValue(0, Iset->FieldIndex(QStringLiteral("InfoId")));
    // A page read that ended between this poll's read and its hand-over may
    // already show some of these listings: they are not added twice.
    TClientDataSet spare;
    const TDataSet *add = NotShown(info, *Iset, spare);
    if (!add) return;
    info.AppendData(*add);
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
  FView->cxGridInfo->RestoreLayout(LayoutPath(QStringLiteral("Info.ini")));
  FView->cxGridInfoFind->RestoreLayout(LayoutPath(QStringLiteral("InfoFind.ini")));
}

void TInfoList::Save() {
  QDir().mkpath(AppPath());
  if (!FView->cxGridInfo->SaveLayout(LayoutPath(QStringLiteral("Info.ini"))))
    qWarning() << "grid layout not stored: Info.ini";
  if (!FView->cxGridInfoFind->SaveLayout(LayoutPath(QStringLiteral("InfoFind.ini"))))
    qWarning() << "grid layout not stored: InfoFind.ini";
}

void TInfoList::Stop() {
  if (FTimer) FTimer->stop();
  for (auto *w : {FReadInfo.get(), FReadInfoFind.get(), FReadNewInfo.get(), FInfoNum.get(), FInfoFindNum.get()})
    if (w) w->Terminate();
}

}  // namespace vtl::board
