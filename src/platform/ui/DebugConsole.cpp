/*
 * Keeps one shared console that DebugWrite creates on demand and feeds with timestamped lines.
 * GCreateMutex covers creating and freeing it, while the console's own FMutex covers the stored
 * lines. Writes from other threads are queued to the window's thread.
 */
#include "platform/ui/DebugConsole.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QThread>
#include <cstdio>
#include <memory>

#include "platform/core/Utils.h"

namespace vtl::ui {

bool GDebugEnabled = true;

namespace {

std::unique_ptr<TDebugConsole> GInstance;
std::mutex GCreateMutex;

bool HaveDisplay() { return qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr; }

bool OnGuiThread() { return QThread::currentThread() == QCoreApplication::instance()->thread(); }

// The window is a widget: it is made on the user-interface thread.  The lock
// is not held across that hand-over, so a write from the user-interface
// thread meanwhile cannot deadlock.
TDebugConsole &Instance() {
  auto create = [] {
    std::lock_guard lock(GCreateMutex);
    // Tested again under the lock, because two threads may both have found no console in the check
    // below.
    if (!GInstance) GInstance = std::make_unique<TDebugConsole>();
  };
  {
    std::lock_guard lock(GCreateMutex);
    if (GInstance) return *GInstance;
  }
  // A blocking queued call to one's own thread would wait forever, so the user-interface thread
  // creates the console directly.
  if (QCoreApplication::instance() && !OnGuiThread())
    QMetaObject::invokeMethod(QCoreApplication::instance(), create, Qt::BlockingQueuedConnection);
  else
    create();
  std::lock_guard lock(GCreateMutex);
  return *GInstance;
}

}  // namespace

TDebugConsole::TDebugConsole() {
  // Without a QApplication FWindow stays null, and write() goes to stderr.
  if (!HaveDisplay()) return;
  FWindow = new QPlainTextEdit;
  FWindow->setObjectName(QStringLiteral("DeBugConsole"));
  FWindow->setWindowTitle(QStringLiteral("清凉级Debug窗体"));
  FWindow->setAccessibleName(QStringLiteral("清凉级Debug窗体"));
  FWindow->setReadOnly(true);
  FWindow->setMaximumBlockCount(MaxLines);
  FWindow->resize(640, 320);
  FWindow->show();
  // The window must go before the application object does.
  static bool registered = false;
  if (!registered) qAddPostRoutine(&FreeDeBug);
  registered = true;
}

TDebugConsole::~TDebugConsole() { delete FWindow.data(); }

void TDebugConsole::write(const QString &Istr) {
  const QString line = NowTimeStr() + QStringLiteral("-> ") + Istr;
  {
    std::lock_guard lock(FMutex);
    FLines.append(line);
    // The 5001st line pushes out the oldest one, matching the window's own block limit.
    if (FLines.size() > MaxLines) FLines.removeFirst();
  }
  if (!FWindow) {
    std::fprintf(stderr, "%s\n", line.toUtf8().constData());
    return;
  }
  if (QThread::currentThread() == FWindow->thread()) {
    Append(line);
    return;
  }
  // The queued call may run after the window is gone; the QPointer is null by then.
  QPointer<QPlainTextEdit> w = FWindow;
  QMetaObject::invokeMethod(
      w,
      [w, line] {
        if (w) w->appendPlainText(line);
      },
      Qt::QueuedConnection);
}

// Runs on the window's thread only, and brings a closed window back.
void TDebugConsole::Append(const QString &Iline) {
  FWindow->appendPlainText(Iline);
  if (!FWindow->isVisible()) FWindow->show();
}

QStringList TDebugConsole::Lines() const {
  std::lock_guard lock(FMutex);
  return FLines;
}

TDebugConsole *GDeBug() { return GInstance.get(); }

QString DebugWrite(const QVariant &Ivalue) {
  // Comes before the flag test, so the console exists even when writing is switched off.
  TDebugConsole &console = Instance();
  if (!GDebugEnabled) return QString();
  QString text = Ivalue.toString();
  console.write(text);
  return text;
}

void FreeDeBug() {
  std::lock_guard lock(GCreateMutex);
  GInstance.reset();
}

}  // namespace vtl::ui
