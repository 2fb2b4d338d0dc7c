/*
 * Runs the page read and the count read through the same steps: Start takes the text from
 * Statement and starts the worker, OnExecute fills a set on the worker thread and hands it over
 * through Synchronize, and Ended either starts the read again or reports its end. The two reads
 * share the paging numbers but have separate workers, statements and Again flags, so neither waits
 * for the other. Statement is to be assigned before the first read; without it an empty statement
 * is run.
 */
#include "client/PagedReader.h"

#include <QDebug>
#include <stdexcept>
#include <utility>

#include "local/DataSetPool.h"
#include "platform/core/BackgroundWorker.h"
#include "remote/QueryFacade.h"

namespace vtl::client {

namespace {

void OpenThroughFacade(TClientDataSet *Iset, const QString &Isql) {
  remote::TQueryFacade *helper = remote::GQueryFacade.get();
  if (!helper) throw std::runtime_error("no data connection");
  helper->OpenDataset(Iset, Isql);
}

}  // namespace

TPagedReader::TPagedReader(const QString &IpageWorker, const QString &IcountWorker, QObject *Iparent)
    : QObject(Iparent), OpenPage(OpenThroughFacade), OpenCount(OpenThroughFacade) {
  FPageRows.Name = QStringLiteral("CDS_InfoTemp");
  for (auto [read, name, count] : {std::tuple{&FPage, IpageWorker, false}, std::tuple{&FCount, IcountWorker, true}}) {
    read->Worker = std::make_unique<TBackgroundWorker>();
    read->Worker->setObjectName(name);
    read->Worker->OnError = [name](const QString &Itext) { qWarning().noquote() << name << "failed:" << Itext; };
    read->Worker->OnStart = [this, count] {
      if (OnReadStart) OnReadStart(count);
    };
    read->Worker->OnFinish = [this, read, count] { Ended(*read, count); };
  }
  FPage.Worker->OnExecute = [this](TBackgroundWorker &Iw) {
    OpenPage(&FPageRows, FPage.Sql);
    Iw.Synchronize([this] {
      if (OnPage) OnPage(FPageRows);
    });
  };
  FCount.Worker->OnExecute = [this](TBackgroundWorker &Iw) {
    // The pooled set goes back to the pool whatever happens.
    const TPooledQuery set(CountSet);
    OpenCount(set.get(), FCount.Sql);
    Iw.Synchronize([this, &set] {
      ApplyCount(*set.get());
      if (OnCount) OnCount();
    });
  };
}

TPagedReader::~TPagedReader() {
  // The callbacks are cleared first, so that a read ending during the wait does not call into an
  // owner that is going away.
  Quiet();
  Stop();
  // The bodies use this object's state: they end before any of it goes.
  FPage.Worker.reset();
  FCount.Worker.reset();
}

void TPagedReader::Restart(int IpageSize) {
  PageSize = IpageSize;
  CurrentPage = 0;
}

void TPagedReader::ReadPage() { Start(FPage, false); }

void TPagedReader::ReadCount() { Start(FCount, true); }

void TPagedReader::Move(TPageMove Imove) {
  CurrentPage = MovedPage(CurrentPage, AllPages, Imove);
  ReadPage();
}

bool TPagedReader::Reading() const {
  return FPage.Worker->Running() || FCount.Worker->Running() || FPage.Again || FCount.Again;
}

void TPagedReader::Terminate() {
  // Cleared before the workers are told to stop: a flag still set would make Ended start the read
  // anew.
  FPage.Again = FCount.Again = false;
  for (TRead *r : {&FPage, &FCount})
    if (r->Worker) r->Worker->Terminate();
}

void TPagedReader::Quiet() {
  OnPage = {};
  OnCount = {};
  OnReadStart = {};
  OnReadEnd = {};
  OnIdle = {};
}

void TPagedReader::Stop() {
  Terminate();
  for (TRead *r : {&FPage, &FCount})
    if (r->Worker) r->Worker->WaitFor(-1);
}

void TPagedReader::ApplyCount(TDataSet &Icount) {
  // The total is read from the count's own set: the page set may be filled
  // by a page read that started meanwhile.
  const int total = Icount.Active() ? Icount.FieldIndex(QStringLiteral("Total")) : -1;
  // A set without rows or without a Total column leaves the old totals standing, so the label
  // keeps the last known count.
  if (total < 0 || Icount.IsEmpty()) return;
  AllRecords = Icount.CellValue(0, total).toLongLong();
  AllPages = PageCount(AllRecords, PageSize);
}

void TPagedReader::AddRecords(qint64 Icount) {
  AllRecords += Icount;
  AllPages = PageCount(AllRecords, PageSize);
}

void TPagedReader::Start(TRead &Iread, bool IdoCount) {
  if (Iread.Worker->Running()) {
    Iread.Again = true;
    return;
  }
  Iread.Again = false;
  // Set only while the worker is idle, since its thread reads Sql during the run.
  Iread.Sql = Statement ? Statement(IdoCount) : QString();
  Iread.Worker->Start();
}

void TPagedReader::Ended(TRead &Iread, bool IdoCount) {
  // The flag is cleared as it is tested; OnReadEnd and OnIdle are skipped for a run that another
  // one follows.
  if (std::exchange(Iread.Again, false)) return Start(Iread, IdoCount);
  if (OnReadEnd) OnReadEnd(IdoCount);
  if (!Reading() && OnIdle) OnIdle();
}

}  // namespace vtl::client
