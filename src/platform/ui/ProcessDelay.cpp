#include "platform/ui/ProcessDelay.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <thread>

namespace vtl::ui {

void ProcessDelay(int Imsecs) {
  if (!QCoreApplication::instance()) {  // no event loop to keep alive
    std::this_thread::sleep_for(std::chrono::milliseconds(qMax(Imsecs, 0)));
    return;
  }
  if (Imsecs <= 0) {
    QCoreApplication::processEvents();
    return;
  }
  // A local loop ended by a timer sleeps between events instead of spinning.
  QEventLoop loop;
  QTimer::singleShot(Imsecs, Qt::PreciseTimer, &loop, &QEventLoop::quit);
  loop.exec();
}

}  // namespace vtl::ui
