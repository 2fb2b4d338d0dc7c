// From a double-click on a province in the departure tree to the painted
// first page of the filtered list, against the demo data server (VTLServer
// with the demo database, in this process, on loopback), with the client's
// list, view, readers and place tree as the main window has them; and, in
// the same run, the plain click on "下一页" for comparison.
//
// The double-click runs what the main window's handler runs: the tree's
// current place becomes the departure condition, and the main list is read
// again from page 1.  Each double-click alternates between two provinces,
// so every read has a new condition.  After each one the same read is taken
// apart:
//   condition  building the condition from the place row and cleaning it
//              into the statement (the pure functions the read uses);
//   server     the server's work for the page: query, packet, packing;
//   transfer   the facade's round trip minus the server: framing, loopback,
//              decoding the block into a dataset;
//   grid       handing the page to the grid's dataset, the model reset, the
//              view's layout and its paint;
//   other      the rest: starting the reader, its hand-over to the window's
//              thread, read marks, labels.
// The count read that follows a new condition runs after the paint and is
// not part of the time.  The server runs with its result cache off.
//
// Each round is a timed double-click on a province, then (untimed) one on
// "全部" and a timed "下一页" of the whole board, so both meet the same load.
// Prints the median of 20 rounds (after 3 warm-up rounds) and the ratio.
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "BenchLogIn.h"
#include "ClickTiming.h"
#include "ServerApp.h"
#include "board/BoardWhere.h"
#include "board/InfoGrid.h"
#include "board/InfoList.h"
#include "board/InfoListView.h"
#include "board/InfoSql.h"
#include "board/PlaceTree.h"
#include "local/AddrRefresh.h"
#include "local/DataModule.h"
#include "local/DataSetPool.h"
#include "local/LocalConnection.h"
#include "platform/core/AppSettings.h"
#include "platform/core/BackgroundWorker.h"
#include "platform/data/ClientDataSet.h"
#include "platform/ui/DataSetTreeModel.h"
#include "proc/DataService.h"
#include "remote/QueryFacade.h"

using namespace vtl;
using namespace vtl::board;
using namespace vtl::bench;

namespace {

constexpr int kClicks = 20;
constexpr int kWarmUp = 3;
constexpr int kUser = 2;

// The places as the start-up synchronisation leaves them: the server's rows
// copied, then the full names and level ids of the place refresh.
bool LoadPlaces(TDataModule &Idm, remote::TQueryFacade &Ihelper) {
  TClientDataSet rows;
  Ihelper.OpenDataset(&rows, QStringLiteral("select * from WL_Addr order by shunxu"));
  if (!rows.Active() || rows.IsEmpty()) return false;
  const char *cols[] = {"AddrID", "ParentID", "AddrLevel", "AddrType", "AddrName"};
  TLocalTransaction tr(Idm.conn);
  Idm.conn.ExecSQL(QStringLiteral("Delete from WL_Addr"));
  TLocalStatement ins(Idm.conn, QStringLiteral("INSERT INTO WL_Addr(AddrID, ParentID, AddrLevel, AddrType, AddrName)"
                                               " VALUES (?, ?, ?, ?, ?)"));
  for (int r = 0; r < rows.RecordCount(); ++r) {
    for (int c = 0; c < 5; ++c) {
      QVariant v = rows.CellValue(r, rows.FieldIndex(QLatin1String(cols[c])));
      if (c == 3 && !v.isNull()) v = v.toBool() ? 1 : 0;
      ins.Bind(c + 1, v);
    }
    ins.Exec();
    ins.Reset();
  }
  tr.Commit();
  RefreshAddrTables(Idm.conn);
  Idm.Q_Vdeparture.Open();
  return Idm.Q_Vdeparture.RecordCount() > 0;
}

// A double-click at the middle of Iindex's row, as the mouse sends it.
void DoubleClick(QTreeView &Itree, const QModelIndex &Iindex) {
  Itree.scrollTo(Iindex);
  QApplication::processEvents();
  const QPointF at = Itree.visualRect(Iindex).center();
  QWidget *vp = Itree.viewport();
  const QPointF global = vp->mapToGlobal(at);
  for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                         QEvent::MouseButtonRelease}) {
    const Qt::MouseButtons held = t == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(t, at, global, Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(vp, &e);
  }
}

int Run() {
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
  if (!LoadPlaces(dm, helper)) {
    std::fprintf(stderr, "no places\n");
    return 1;
  }

  QWidget window;
  auto *layout = new QHBoxLayout(&window);
  TPlaceTree tree(QStringLiteral("TV"), QStringLiteral("出发地"));
  tree.setFixedWidth(170);
  tree.SetDataSource(&dm.DS_QVdeparture);
  auto *view = new TInfoListView;
  layout->addWidget(&tree);
  layout->addWidget(view, 1);
  window.resize(1370, 800);
  window.show();

  int user = kUser;
  bool reading = false;
  TInfoListEnv env;
  env.Dm = &dm;
  env.UserID = &user;
  env.ReadingInfo = &reading;
  env.Helper = [&helper] { return &helper; };
  TInfoList list(view, env);
  const auto idle = [&list, &reading] {
    for (auto *w :
         {list.BMDReadInfo(), list.BMDReadInfoFind(), list.BMDInfoNum(), list.BMDInfoFindNum(), list.BMDReadNewInfo()})
      if (w->Running()) return false;
    return !reading;
  };
  list.ForuStr1 = QStringLiteral(" Foruminfo1 = 26");
  // What the main window's TVDblClick does with the tree's current place.
  QObject::connect(&tree, &TPlaceTree::PlaceDoubleClicked, &list, [&] {
    const TPlaceRow place = CurrentPlace(dm.Q_Vdeparture);
    list.NewFindWhereChuFa = DepartureWhere(place);
    list.NewFindWhereChuFaText = PlaceText(QStringLiteral("出发地"), place);
    list.ReadInfo();
  });
  list.ReadInfo();
  list.Timer()->stop();
  if (!WaitFor(idle) || list.Main().AllPages < 3) {
    std::fprintf(stderr, "the first page did not arrive\n");
    return 1;
  }

  const auto provinceIndex = [&](const QString &Iname) {
    for (int r = 0; r < tree.Model()->rowCount(); ++r) {
      const QModelIndex i = tree.Model()->index(r, 0);
      if (i.data().toString() == Iname) return i;
    }
    return QModelIndex();
  };
  const QModelIndex provinces[2] = {provinceIndex(QStringLiteral("河北")), provinceIndex(QStringLiteral("山东"))};
  const QModelIndex all = provinceIndex(QStringLiteral("全部"));
  QToolButton *next = view->MainButtons()[2];
  if (!provinces[0].isValid() || !provinces[1].isValid() || !all.isValid()) {
    std::fprintf(stderr, "no province rows in the tree\n");
    return 1;
  }

  TPaintWatch watch(view->FInfoGrid->viewport());
  bool merged = false;
  QObject::connect(&list, &TInfoList::InfoMerged, [&] {
    merged = true;
    watch.Arm();
  });
  TClientDataSet fetched;

  // ---- double-clicks on a province ----
  std::vector<double> total, condition, server, transfer, grid, other, pageTotal;
  qint64 rows[2] = {0, 0};
  for (int i = 0; i < kClicks + kWarmUp; ++i) {
    const QModelIndex index = provinces[i % 2];
    QApplication::processEvents();
    merged = false;
    const auto t0 = TClock::now();
    DoubleClick(tree, index);
    TClock::time_point t1;
    if (!watch.Wait(t1) || !WaitFor(idle)) {
      std::fprintf(stderr, "double-click %d: no page painted\n", i + 1);
      return 1;
    }
    rows[i % 2] = list.Main().AllRecords;
    const QString sql = list.StatementOf(list.BMDReadInfo());

    // The condition alone, as the handler and the read build it.
    const auto c0 = TClock::now();
    const TPlaceRow place = CurrentPlace(dm.Q_Vdeparture);
    const QString where =
        CombineWhere(list.ForuStr1, DepartureWhere(place)) + QStringLiteral(" and ReceiverUserId = 0 ");
    const QString again = InfoPageSql(false, kInfoPageSize, 0, CleanWhere(where), kUser);
    const auto c1 = TClock::now();
    if (again != sql) {
      std::fprintf(stderr, "double-click %d: the statement differs:\n%s\n%s\n", i + 1, qPrintable(again),
                   qPrintable(sql));
      return 1;
    }
    const auto s0 = TClock::now();
    const QByteArray block = srv.Service().OpenPacked(sql);
    const auto s1 = TClock::now();
    helper.OpenDatasetInfo(&fetched, sql);
    const auto s2 = TClock::now();
    // The grid alone: the page handed over again the way a merge does it.
    QApplication::processEvents();
    watch.Arm();
    const auto g0 = TClock::now();
    dm.CDS_info.SetData(fetched);
    dm.CDS_info.First();
    TClock::time_point g1;
    if (!watch.Wait(g1) || block.isEmpty()) return 1;

    // Back to the whole board (全部), then the plain next-page click, so
    // that both clicks meet the same load of the machine.
    merged = false;
    DoubleClick(tree, all);
    TClock::time_point ignored;
    if (!WaitFor([&] { return idle() && merged; }) || !watch.Wait(ignored)) return 1;
    QApplication::processEvents();
    merged = false;
    const auto p0 = TClock::now();
    next->click();
    TClock::time_point p1;
    if (!watch.Wait(p1) || !WaitFor(idle) || list.Main().CurrentPage != 1) {
      std::fprintf(stderr, "click %d: no next page painted\n", i + 1);
      return 1;
    }
    if (i < kWarmUp) continue;
    pageTotal.push_back(Ms(p0, p1));
    total.push_back(Ms(t0, t1));
    condition.push_back(Ms(c0, c1));
    server.push_back(Ms(s0, s1));
    transfer.push_back(std::max(0.0, Ms(s1, s2) - Ms(s0, s1)));
    grid.push_back(Ms(g0, g1));
    other.push_back(std::max(0.0, Ms(t0, t1) - Ms(c0, c1) - Ms(s1, s2) - Ms(g0, g1)));
  }
  std::printf("board 26, departure 河北: %lld listings; 山东: %lld listings\n", rows[0], rows[1]);
  const double t = Median(total);
  std::printf("double-click on a province to painted first page, median of %d: %.2f ms\n", kClicks, t);
  const auto row = [](double It, const char *Iname, const std::vector<double> &Iv) {
    const double m = Median(Iv);
    std::printf("  %-9s %7.3f ms  %5.1f %%\n", Iname, m, It > 0 ? 100 * m / It : 0);
  };
  row(t, "condition", condition);
  row(t, "server", server);
  row(t, "transfer", transfer);
  row(t, "grid", grid);
  row(t, "other", other);

  const double p = Median(pageTotal);
  std::printf("click on 下一页 of the whole board to painted page, median of %d: %.2f ms\n", kClicks, p);
  std::printf("ratio double-click / next page: %.2f (goal: at most 1.5)\n", p > 0 ? t / p : 0);
  list.Stop();
  return 0;
}

}  // namespace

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
  return Run();
}
