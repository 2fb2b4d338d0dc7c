// ProcessDelay and the debug console.
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTimer>
#include <thread>

#include "QtTestEnv.h"
#include "platform/ui/DebugConsole.h"
#include "platform/ui/ProcessDelay.h"

using namespace vtl::ui;

TEST(ProcessDelay, KeepsHandlingEventsUntilTheTimeHasPassed) {
  int queued = 0, timers = 0;
  // A queued call runs only when the event loop gets control, so the counter shows whether
  // ProcessDelay handles events while it waits.
  QMetaObject::invokeMethod(
      &vtl::test::App(), [&] { ++queued; }, Qt::QueuedConnection);
  QTimer::singleShot(5, [&] { ++timers; });
  QElapsedTimer clock;
  clock.start();
  ProcessDelay(30);
  // One millisecond of slack, as elapsed() counts whole milliseconds.
  EXPECT_GE(clock.elapsed(), 29);
  EXPECT_EQ(queued, 1);
  EXPECT_EQ(timers, 1);
  QMetaObject::invokeMethod(
      &vtl::test::App(), [&] { ++queued; }, Qt::QueuedConnection);
  ProcessDelay(0);  // no wait, but pending events run
  EXPECT_EQ(queued, 2);
}

TEST(DeBug, CreatedOnFirstWriteAndReused) {
  // The console is global, so one left by an earlier test is removed first.
  FreeDeBug();
  ASSERT_EQ(GDeBug(), nullptr);
  EXPECT_EQ(DebugWrite(QStringLiteral("异常数据")), QStringLiteral("异常数据"));
  TDebugConsole *first = GDeBug();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(first->Window(), nullptr);
  EXPECT_EQ(first->Window()->windowTitle(), QStringLiteral("清凉级Debug窗体"));
  EXPECT_EQ(DebugWrite(42), "42");
  EXPECT_EQ(GDeBug(), first);
  const QStringList lines = first->Lines();
  ASSERT_EQ(lines.size(), 2);
  // Matches a line such as "12:34:56-> 42" and captures the part after the arrow, here "42".
  QRegularExpression line(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d-> (.*)$"));
  auto m = line.match(lines[0]);
  ASSERT_TRUE(m.hasMatch()) << lines[0].toStdString();
  EXPECT_EQ(m.captured(1), QStringLiteral("异常数据"));
  EXPECT_TRUE(line.match(lines[1]).hasMatch());
  EXPECT_EQ(first->Window()->toPlainText(), lines.join(u'\n'));
  FreeDeBug();
}

TEST(DeBug, DisabledWritesNothingAndOtherThreadsAreHandedOver) {
  FreeDeBug();
  // A global switch shared with the other tests, so it has to be set back to true below.
  GDebugEnabled = false;
  EXPECT_EQ(DebugWrite("x"), QString());
  ASSERT_NE(GDeBug(), nullptr);  // the console still opens
  EXPECT_TRUE(GDeBug()->Lines().isEmpty());
  GDebugEnabled = true;
  std::thread t([] { DebugWrite("from worker"); });
  t.join();
  // Widgets belong to the main thread, so the worker's text shows up only once this thread has
  // handled its events; join() alone is not enough.
  QCoreApplication::processEvents();
  ASSERT_EQ(GDeBug()->Lines().size(), 1);
  EXPECT_TRUE(GDeBug()->Window()->toPlainText().endsWith(QStringLiteral("-> from worker")));
  FreeDeBug();
}
