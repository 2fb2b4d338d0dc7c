// Opening the place picker on the departure province with the most places
// in the demo data, from the publishing window's step (select the page,
// rebuild the labels for the chosen province, show) to the end of the first
// paint of the page, against two limits measured in the same run on the
// same number of names at the same positions and fonts:
//   labels   one window holding that many plain QLabel children, created
//            and shown until painted;
//   texts    one window painting that many texts itself (paint only).
// All three windows exist before the runs and are hidden and shown again.
// Prints the median of 20 openings (after 3 warm-up openings) of each.
//
// With --shots DIR it saves the picker on that province (picker.png) and on
// a foreign country (picker-foreign.png).
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPainter>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "ServerApp.h"
#include "board/PlacePicker.h"
#include "db/AccessModeScope.h"
#include "local/AddrRefresh.h"
#include "local/DataModule.h"
#include "local/LocalConnection.h"
#include "platform/core/AppSettings.h"

using namespace vtl;

namespace {

constexpr int kRuns = 20;
constexpr int kWarmUp = 3;
using TClock = std::chrono::steady_clock;

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Runs the event loop until Iwidget has painted once after Arm.
class TPaintWatch : public QObject {
 public:
  explicit TPaintWatch(QWidget *Iwidget) { Iwidget->installEventFilter(this); }
  void Arm() { FArmed = true, FPainted = false; }
  TClock::time_point Wait() {
    const auto end = TClock::now() + std::chrono::seconds(10);
    while (!FPainted && TClock::now() < end) QApplication::processEvents(QEventLoop::AllEvents, 5);
    return FAt;
  }

 protected:
  bool eventFilter(QObject *Iobj, QEvent *Ievent) override {
    if (Ievent->type() == QEvent::Paint && FArmed) {
      QWidget *w = static_cast<QWidget *>(Iobj);
      w->removeEventFilter(this);
      QApplication::sendEvent(w, Ievent);  // the paint itself is part of the time
      w->installEventFilter(this);
      FArmed = false, FPainted = true, FAt = TClock::now();
      return true;
    }
    return QObject::eventFilter(Iobj, Ievent);
  }

 private:
  bool FArmed = false, FPainted = false;
  TClock::time_point FAt;
};

double Ms(TClock::time_point a, TClock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

// One widget painting the names itself.
class TTexts : public QWidget {
 public:
  explicit TTexts(const std::vector<TAddrLabel> &Ilabels) : FLabels(Ilabels) {}

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    QFont f(QStringLiteral("微软雅黑"));
    f.setPointSize(10);
    p.setFont(f);
    for (const TAddrLabel &l : FLabels) p.drawText(l.Geometry, Qt::AlignLeft | Qt::AlignTop, l.Caption);
  }

 private:
  const std::vector<TAddrLabel> &FLabels;
};

void CopyPlaces(server::TServerDb &Idb, TLocalConnection &Iconn) {
  auto lease = Idb.Acquire();
  server::TAccessModeScope mode(*lease, server::EAccessMode::Server);
  server::TStatement st = lease->Prepare(
      QStringLiteral("SELECT AddrID, ParentID, AddrLevel, AddrType, AddrName FROM WL_Addr ORDER BY shunxu"));
  const server::TResultSet rs = lease->Fetch(st.get());
  Iconn.ExecSQL(QStringLiteral("DELETE FROM WL_Addr"));
  TLocalTransaction tr(Iconn);
  TLocalStatement ins(Iconn,
                      QStringLiteral("INSERT INTO WL_Addr(AddrID, ParentID, AddrLevel, AddrType, AddrName) VALUES (?1, "
                                     "?2, ?3, ?4, ?5)"));
  for (const auto &r : rs.Rows) {
    for (int i = 0; i < 5; ++i) ins.Bind(i + 1, i == 3 ? QVariant(r[3].toBool() ? 1 : 0) : r[size_t(i)]);
    ins.Exec();
    ins.Reset();
  }
  tr.Commit();
  RefreshAddrTables(Iconn);
}

}  // namespace

int main(int argc, char **argv) {
  QTemporaryDir appDir;
  qputenv("VTL_APP_DIR", appDir.path().toUtf8());
  QApplication app(argc, argv);
  QString shots;
  for (int i = 1; i + 1 < argc; ++i)
    if (QString::fromLocal8Bit(argv[i]) == QLatin1String("--shots")) shots = QString::fromLocal8Bit(argv[i + 1]);

  QTemporaryDir serverDir;
  server::TServerDb db(serverDir.path() + QStringLiteral("/server.db"), server::ESeed::Demo);
  TDataModule dm;
  dm.DataModuleCreate();
  GDataModule = &dm;
  CopyPlaces(db, dm.conn);
  dm.OpenCatalogQueries();

  TPlacePicker picker;
  GPlacePicker = &picker;
  picker.ShowPage(true);
  // The province whose page holds the most names.
  QString biggest;
  size_t most = 0;
  for (int i = 0; i < picker.cbChuFa->count(); ++i) {
    picker.cbChuFa->setCurrentIndex(i);
    if (picker.Canvas()->Labels().size() > most)
      most = picker.Canvas()->Labels().size(), biggest = picker.cbChuFa->itemText(i);
  }
  picker.cbChuFa->setCurrentText(biggest);
  const std::vector<TAddrLabel> labels = picker.Canvas()->Labels();
  std::printf("province %s: %zu names\n", biggest.toUtf8().constData(), labels.size());

  TPaintWatch pickerWatch(picker.Canvas());
  // The limits' windows exist beforehand, like the picker: each run hides
  // and shows them again.
  QWidget labelHost;
  labelHost.resize(770, 428);
  TPaintWatch labelWatch(&labelHost);
  TTexts textHost(labels);
  textHost.resize(770, 428);
  TPaintWatch textWatch(&textHost);
  QFont countyFont(QStringLiteral("微软雅黑"));
  countyFont.setPointSize(10);
  std::vector<double> open, build, plain, texts;
  for (int run = 0; run < kWarmUp + kRuns; ++run) {
    picker.hide();
    labelHost.hide();
    textHost.hide();
    qDeleteAll(labelHost.findChildren<QLabel *>(Qt::FindDirectChildrenOnly));
    QApplication::processEvents();

    pickerWatch.Arm();
    const auto t0 = TClock::now();
    picker.ShowPage(true);
    const auto tb = TClock::now();
    picker.show();
    const auto t1 = pickerWatch.Wait();
    picker.hide();

    labelWatch.Arm();
    const auto l0 = TClock::now();
    for (const TAddrLabel &l : labels) {
      auto *q = new QLabel(l.Caption, &labelHost);
      q->setFont(countyFont);
      q->move(l.Geometry.topLeft());
    }
    labelHost.show();
    const auto l1 = labelWatch.Wait();
    labelHost.hide();

    textWatch.Arm();
    const auto x0 = TClock::now();
    textHost.show();
    const auto x1 = textWatch.Wait();
    if (run >= kWarmUp) {
      open.push_back(Ms(t0, t1));
      build.push_back(Ms(t0, tb));
      plain.push_back(Ms(l0, l1));
      texts.push_back(Ms(x0, x1));
    }
  }
  const double o = Median(open), l = Median(plain), t = Median(texts);
  std::printf("median of %d: picker's build (query and layout) %.2f ms\n", kRuns, Median(build));
  std::printf(
      "median of %d: picker %.2f ms, plain labels %.2f ms (ratio %.2f), one widget's texts %.2f ms (ratio %.2f)\n",
      kRuns, o, l, o / l, t, o / t);

  if (!shots.isEmpty()) {
    picker.grab().save(shots + QStringLiteral("/picker.png"));
    picker.ShowPage(false);
    picker.cbMuDi->setCurrentText(QStringLiteral("日本"));
    QApplication::processEvents();
    picker.grab().save(shots + QStringLiteral("/picker-foreign.png"));
  }
  GPlacePicker = nullptr;
  GDataModule = nullptr;
  return 0;
}
