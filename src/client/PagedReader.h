#pragma once
// One server list read a page at a time through GetPage: the page shown,
// the row and page counts of the current query, and two background reads
// (the page and the count) whose results reach the owner on the
// user-interface thread.  A read asked for while the same read runs is not
// lost: it runs once more when the first ends, with the state of that
// moment, so a list never stays on rows of an older page or condition.
//
// The object lives on the user-interface thread; everything but the
// statement's run happens there.
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "platform/core/Paging.h"
#include "platform/data/ClientDataSet.h"

namespace vtl {
class TBackgroundWorker;
}

namespace vtl::client {

class TPagedReader : public QObject {
  Q_OBJECT

 public:
  // The workers carry the given object names (the lists' own: "BMDReadInfo", "BMDInfoNum").
  TPagedReader(const QString &IpageWorker, const QString &IcountWorker, QObject *Iparent = nullptr);
  // Stops both reads and waits for them.
  ~TPagedReader() override;

  // The statement of the page read (IdoCount false) or of the count read for
  // the state as it is now; fixed when the read starts.
  std::function<QString(bool IdoCount)> Statement;
  // Worker thread: runs a statement into a set.  Default: the query facade.
  std::function<void(TClientDataSet *Iset, const QString &Isql)> OpenPage;
  std::function<void(TClientDataSet *Iset, const QString &Isql)> OpenCount;
  // User-interface thread, while the worker waits: the page's rows.
  std::function<void(TClientDataSet &Ipage)> OnPage;
  // User-interface thread, while the worker waits: AllRecords and AllPages
  // hold the new count.
  std::function<void()> OnCount;
  // User-interface thread: a read starts.
  std::function<void(bool IdoCount)> OnReadStart;
  // User-interface thread: a read ended (or failed) and none follows it.
  std::function<void(bool IdoCount)> OnReadEnd;
  // User-interface thread: no read runs or waits any more.
  std::function<void()> OnIdle;

  // The pooled set a count is read into.
  QString CountSet = QStringLiteral("QryTemp");

  int PageSize = 100;
  int CurrentPage = 0;  // from 0
  int AllPages = 1;
  qint64 AllRecords = 0;

  // Page 1 of a new query, Ipagesize rows a page; reads nothing yet.
  void Restart(int IpageSize);
  // Starts the page read, or asks for one more after the running one.
  void ReadPage();
  // Starts the count read, or asks for one more after the running one.
  void ReadCount();
  // Moves to another page and reads it.
  void Move(TPageMove Imove);
  // A read runs or waits to run again.
  bool Reading() const;
  // Tells both reads to stop: their pending hand-overs are skipped.
  void Terminate();
  // Terminates both reads and waits until they ended.
  void Stop();
  // Tells the owner nothing any more (an owner that is going away).
  void Quiet();
  // Applies a count read's set: the "Total" of its first row.
  void ApplyCount(TDataSet &Icount);
  // Rows that joined the list without a read (the new-listing poll's).
  void AddRecords(qint64 Icount);
  QString Label() const { return PageLabel(CurrentPage + 1, AllPages, AllRecords); }
  // The statement of the current or last run of each read.
  QString PageStatement() const { return FPage.Sql; }
  QString CountStatement() const { return FCount.Sql; }
  TBackgroundWorker *PageWorker() const { return FPage.Worker.get(); }
  TBackgroundWorker *CountWorker() const { return FCount.Worker.get(); }
  // The set a page is read into before the owner takes its rows.
  TClientDataSet &PageRows() { return FPageRows; }

 private:
  struct TRead {
    std::unique_ptr<TBackgroundWorker> Worker;
    QString Sql;
    bool Again = false;
  };
  void Start(TRead &Iread, bool IdoCount);
  void Ended(TRead &Iread, bool IdoCount);

  TRead FPage;
  TRead FCount;
  TClientDataSet FPageRows;
};

}  // namespace vtl::client
