#pragma once
// What the board's click benchmarks share: medians of milliseconds, a
// watch for the first paint of a viewport after an action, and waiting
// with events running.
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace vtl::bench {

using TClock = std::chrono::steady_clock;

double Ms(TClock::time_point a, TClock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Runs the event loop until armed and the viewport has painted once after
// that; returns the moment the paint was over.
class TPaintWatch : public QObject {
 public:
  explicit TPaintWatch(QWidget *Iviewport) : FViewport(Iviewport) { Iviewport->installEventFilter(this); }
  void Arm() { FArmed = true; }
  // False when nothing was painted within 10 s.
  bool Wait(TClock::time_point &Idone) {
    QEventLoop loop;
    FLoop = &loop;
    QTimer::singleShot(10000, &loop, [&loop] { loop.exit(1); });
    const int rc = FPainted ? 0 : loop.exec();
    FLoop = nullptr;
    Idone = FDone;
    FArmed = FPainted = false;
    return rc == 0;
  }

 protected:
  bool eventFilter(QObject *Iobj, QEvent *Iev) override {
    if (Iobj == FViewport && Iev->type() == QEvent::Paint && FArmed && !FPainted) {
      // The paint itself runs after this filter: note the time once it is over.
      QTimer::singleShot(0, this, [this] {
        FDone = TClock::now();
        FPainted = true;
        if (FLoop) FLoop->quit();
      });
      FArmed = false;
    }
    return false;
  }

 private:
  QWidget *FViewport;
  QEventLoop *FLoop = nullptr;
  bool FArmed = false, FPainted = false;
  TClock::time_point FDone;
};

bool WaitFor(const std::function<bool()> &Ipred) {
  QElapsedTimer t;
  t.start();
  while (!Ipred()) {
    if (t.elapsed() > 10000) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

}  // namespace vtl::bench
