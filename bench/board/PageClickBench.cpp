// From a click on "下一页" to the painted page, against the demo data server
// (VTLServer with the demo database, in this process, on loopback), with
// the client's list, view and readers as the main window has them.
//
// Every click is timed from the button's click to the end of the first
// paint of the grid after the new page was handed over.  After each click
// the same page is taken apart, one step at a time, to show where the time
// goes:
//   server    the server's work for the request: query, packet, packing;
//   transfer  the facade's round trip minus server and decoding: framing,
//             loopback, the client's socket and thread hand-offs;
//   decoding  unpacking the block and loading the packet into a dataset;
//   grid      handing the page to the grid's dataset, the model reset, the
//             view's layout and its paint;
//   other     the rest of the click: starting the reader, its hand-over to
//             the window's thread, the read marks, the labels.
// The server runs with its result cache off: a member paging through a
// board reads each page once, so the cache would only hide the server.
//
// Prints the median of 20 clicks (after 3 warm-up clicks) for each part.
//
// With --shots DIR it first saves pictures of the list as a member sees it:
// the first page (list.png), the search panel with "我的发布" (search.png)
// and a keyword filter that matches nothing (empty.png).
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "BenchLogIn.h"
#include "ClickTiming.h"
#include "ServerApp.h"
#include "board/InfoGrid.h"
#include "board/InfoList.h"
#include "board/InfoListView.h"
#include "local/DataModule.h"
#include "local/DataSetPool.h"
#include "platform/core/AppSettings.h"
#include "platform/core/BackgroundWorker.h"
#include "platform/data/ClientDataSet.h"
#include "proc/DataService.h"
#include "protocol/PackStream.h"
#include "remote/QueryFacade.h"

using namespace vtl;
using namespace vtl::board;
using namespace vtl::bench;

namespace {

constexpr int kClicks = 20;
constexpr int kWarmUp = 3;
constexpr int kUser = 2;

void Shoot(QWidget *Iview, const QString &Ipath) {
  QApplication::processEvents();
  if (!Iview->grab().save(Ipath))
    std::fprintf(stderr, "cannot write %s\n", qPrintable(Ipath));
  else
    std::printf("saved %s\n", qPrintable(Ipath));
}

int Run(const QString &IshotDir) {
  QTemporaryDir serverDir;
  server::TAppOptions o;
  o.DbPath = serverDir.path() + QStringLiteral("/VTLServer.db");
  o.DataBasePort = 0;
  o.Seed = server::ESeed::Demo;
  o.CacheMillis = 0;
  server::TServerApp srv(o, [](const QString &) {});
  srv.Start();
  srv.Server().RunInBackground();
  const int port = srv.Server().DataPorts().at(0);

  TDataModule dm;
  dm.DataModuleCreate();
  if (!GDataSetPool) CreateGDataSetPool(5);
  remote::TQueryFacade helper(port);
  if (!vtl::bench::LogInAsAdministrator(helper, port)) {
    std::fprintf(stderr, "cannot log in to the data server\n");
    return 1;
  }

  TInfoListView view;
  view.resize(1200, 800);
  view.show();
  int user = kUser;
  bool reading = false;
  TInfoListEnv env;
  env.Dm = &dm;
  env.UserID = &user;
  env.ReadingInfo = &reading;
  env.Helper = [&helper] { return &helper; };
  TInfoList list(&view, env);
  const auto idle = [&list] {
    for (auto *w :
         {list.BMDReadInfo(), list.BMDReadInfoFind(), list.BMDInfoNum(), list.BMDInfoFindNum(), list.BMDReadNewInfo()})
      if (w->Running()) return false;
    return true;
  };
  list.Timer()->stop();
  list.ForuStr1 = QStringLiteral(" Foruminfo1 = 26");
  list.ReadInfo();
  list.Timer()->stop();  // no new-listing poll in the middle of a click
  if (!WaitFor([&] { return idle() && !reading; }) || list.Main().AllPages < 3) {
    std::fprintf(stderr, "the first page did not arrive (pages: %d)\n", list.Main().AllPages);
    return 1;
  }
  std::printf("board 26 of the demo database: %lld listings, %d pages of %d\n", list.Main().AllRecords,
              list.Main().AllPages, list.Main().PageSize);

  if (!IshotDir.isEmpty()) {
    Shoot(&view, IshotDir + QStringLiteral("/list.png"));
    // The search panel as "我的发布" opens it: all dates, the member's own listings.
    view.panFindOldtxt->setText(QStringLiteral("我的发布"));
    list.OldFindWhereStr = QStringLiteral("  publishTime >= ''1900-01-01 00:00:00''");
    list.ForuTag = QStringLiteral("  and publisherUserId = %1").arg(kUser);
    list.ReadInfoFind();
    if (!WaitFor([&] { return idle() && !reading; })) return 1;
    Shoot(&view, IshotDir + QStringLiteral("/search.png"));
    list.CloseFind();
    // A keyword no listing holds.
    list.WhereGuoLv = QStringLiteral(" and Info like ''%没有这种货%''");
    list.WhereGuoLvText = QStringLiteral("没有这种货");
    list.ReadInfo();
    list.Timer()->stop();
    if (!WaitFor([&] { return idle() && !reading; })) return 1;
    Shoot(&view, IshotDir + QStringLiteral("/empty.png"));
    list.WhereGuoLv.clear();
    list.WhereGuoLvText.clear();
    list.ReadInfo();
    list.Timer()->stop();
    if (!WaitFor([&] { return idle() && !reading; })) return 1;
  }

  TPaintWatch watch(view.FInfoGrid->viewport());
  bool merged = false;
  QObject::connect(&list, &TInfoList::InfoMerged, [&] {
    merged = true;
    watch.Arm();
  });
  QToolButton *next = view.MainButtons()[2];
  std::vector<double> total, server, transfer, decoding, grid, other;
  TClientDataSet fetched, decoded;
  for (int i = 0; i < kClicks + kWarmUp; ++i) {
    if (list.Main().CurrentPage + 1 >= list.Main().AllPages) {
      view.MainButtons()[0]->click();
      if (!WaitFor([&] { return idle() && merged; })) return 1;
    }
    QApplication::processEvents();
    merged = false;
    const auto t0 = TClock::now();
    next->click();
    TClock::time_point t1;
    if (!watch.Wait(t1) || !WaitFor(idle)) {
      std::fprintf(stderr, "click %d: no page painted\n", i + 1);
      return 1;
    }
    const QString sql = list.StatementOf(list.BMDReadInfo());

    // The same page, step by step.
    const auto s0 = TClock::now();
    QByteArray block = srv.Service().OpenPacked(sql);
    const auto s1 = TClock::now();
    QByteArray copy = block;
    UnpackStream(copy);
    decoded.LoadFromPacket(copy);
    const auto s2 = TClock::now();
    helper.OpenDatasetInfo(&fetched, sql);
    const auto s3 = TClock::now();
    if (fetched.RecordCount() != decoded.RecordCount() || fetched.RecordCount() == 0) {
      std::fprintf(stderr, "click %d: the page read back differs\n", i + 1);
      return 1;
    }
    // The grid alone: the page is handed over again the way a merge does it.
    dm.CDS_info.Close();
    QApplication::processEvents();
    watch.Arm();
    const auto g0 = TClock::now();
    dm.CDS_info.SetData(fetched);
    dm.CDS_info.First();
    TClock::time_point g1;
    if (!watch.Wait(g1)) return 1;

    if (i < kWarmUp) continue;
    const double srvMs = Ms(s0, s1), decMs = Ms(s1, s2), fetchMs = Ms(s2, s3), gridMs = Ms(g0, g1);
    total.push_back(Ms(t0, t1));
    server.push_back(srvMs);
    decoding.push_back(decMs);
    transfer.push_back(std::max(0.0, fetchMs - srvMs - decMs));
    grid.push_back(gridMs);
    other.push_back(std::max(0.0, Ms(t0, t1) - fetchMs - gridMs));
  }

  const double t = Median(total);
  std::printf("click on 下一页 to painted page, median of %d clicks: %.2f ms\n", kClicks, t);
  const auto row = [t](const char *Iname, const std::vector<double> &Iv) {
    const double m = Median(Iv);
    std::printf("  %-9s %7.2f ms  %5.1f %%\n", Iname, m, t > 0 ? 100 * m / t : 0);
  };
  row("server", server);
  row("transfer", transfer);
  row("decoding", decoding);
  row("grid", grid);
  row("other", other);
  std::printf("  (parts are medians of their own; they need not add up to the total exactly)\n");
  const QByteArray last = srv.Service().OpenPacked(list.StatementOf(list.BMDReadInfo()));
  std::printf("  page block: %lld bytes packed\n", static_cast<long long>(last.size()));
  list.Stop();
  return 0;
}

}  // namespace

// The offscreen platform warns on every layout change of a top-level window.
static void QuietPlatform(QtMsgType Itype, const QMessageLogContext &, const QString &Imsg) {
  if (Imsg.contains(QLatin1String("propagateSizeHints")) || Imsg.contains(QLatin1String("XDG_RUNTIME_DIR"))) return;
  std::fprintf(stderr, "%s%s\n", Itype >= QtWarningMsg ? "warning: " : "", qPrintable(Imsg));
}

int main(int argc, char **argv) {
  qInstallMessageHandler(QuietPlatform);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir appDir;
  qputenv("VTL_APP_DIR", appDir.path().toUtf8());
  QApplication app(argc, argv);
  const QStringList args = QApplication::arguments();
  const qsizetype shots = args.indexOf(QStringLiteral("--shots"));
  return Run(shots > 0 && shots + 1 < args.size() ? args[shots + 1] : QString());
}
