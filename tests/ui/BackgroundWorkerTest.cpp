// The thread component: hand-overs on the user-interface thread, handler
// order, one run at a time, Terminate and errors in the body.
#include <QSignalSpy>
#include <QThread>
#include <functional>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "QtTestEnv.h"
#include "platform/core/BackgroundWorker.h"
#include "platform/core/Dialogs.h"

using namespace vtl;
using namespace vtl::ui;

namespace {

// A log that several threads append to.
struct TLog {
  std::mutex M;
  std::vector<std::string> Items;
  void Add(const std::string &Is) {
    std::lock_guard lock(M);
    Items.push_back(Is);
  }
  std::vector<std::string> Get() {
    std::lock_guard lock(M);
    return Items;
  }
};

bool OnUiThread() { return QThread::currentThread() == QCoreApplication::instance()->thread(); }

}  // namespace

TEST(BackgroundWorker, HandOverRunsOnUiThreadAndBlocksTheWorker) {
  TBackgroundWorker w;
  TLog log;
  bool bodyOnUi = true, handOverOnUi = false, synced = false;
  w.OnStart = [&] { log.Add("start"); };
  w.OnExecute = [&](TBackgroundWorker &self) {
    bodyOnUi = OnUiThread();
    log.Add("body");
    synced = self.Synchronize([&] {
      handOverOnUi = OnUiThread();
      log.Add("hand-over begin");
      QThread::msleep(5);  // the worker must still be waiting afterwards
      log.Add("hand-over end");
    });
    log.Add("after hand-over");
  };
  w.OnFinish = [&] {
    EXPECT_FALSE(w.Running());
    log.Add("finish");
  };
  QSignalSpy finished(&w, &TBackgroundWorker::Finished);
  ASSERT_TRUE(w.Start());
  ASSERT_TRUE(finished.wait(5000));  // the ordinary event loop runs the hand-over
  EXPECT_FALSE(bodyOnUi);
  EXPECT_TRUE(handOverOnUi);
  EXPECT_TRUE(synced);
  const std::vector<std::string> want = {"start",           "body",  "hand-over begin", "hand-over end",
                                         "after hand-over", "finish"};
  EXPECT_EQ(log.Get(), want);
  EXPECT_FALSE(w.Running());
}

TEST(BackgroundWorker, OneRunAtATime) {
  TBackgroundWorker w;
  std::promise<void> release;
  std::shared_future<void> gate = release.get_future().share();
  int runs = 0, starts = 0;
  w.OnStart = [&] { ++starts; };
  w.OnExecute = [&](TBackgroundWorker &) {
    ++runs;
    gate.wait();
  };
  ASSERT_TRUE(w.Start());
  EXPECT_TRUE(w.Running());
  EXPECT_FALSE(w.Start());  // still running: nothing happens
  EXPECT_FALSE(w.WaitFor(10));
  release.set_value();
  ASSERT_TRUE(w.WaitFor(5000));
  EXPECT_FALSE(w.Running());
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(starts, 1);
  ASSERT_TRUE(w.Start());  // and it can run again afterwards
  ASSERT_TRUE(w.WaitFor(5000));
  EXPECT_EQ(runs, 2);
}

TEST(BackgroundWorker, WaitForRunsPendingHandOvers) {
  TBackgroundWorker w;
  int handOvers = 0;
  w.OnExecute = [&](TBackgroundWorker &self) {
    for (int i = 0; i < 3; ++i) self.Synchronize([&] { ++handOvers; });
  };
  int finishes = 0;
  w.OnFinish = [&] { ++finishes; };
  ASSERT_TRUE(w.Start());
  ASSERT_TRUE(w.WaitFor(5000));  // would deadlock if it only slept
  EXPECT_EQ(handOvers, 3);
  EXPECT_EQ(finishes, 1);
  QCoreApplication::processEvents();  // the queued end notice must not finish twice
  EXPECT_EQ(finishes, 1);
}

TEST(BackgroundWorker, TerminateSkipsPendingHandOvers) {
  TBackgroundWorker w;
  std::promise<void> aboutToSync;
  std::atomic<int> ran{0};
  std::vector<bool> results;
  w.OnExecute = [&](TBackgroundWorker &self) {
    aboutToSync.set_value();
    // The user-interface thread is busy, so this waits until Terminate.
    results.push_back(self.Synchronize([&] { ++ran; }));
    results.push_back(self.Synchronize([&] { ++ran; }));
    results.push_back(self.Terminated());
  };
  ASSERT_TRUE(w.Start());
  aboutToSync.get_future().wait();
  QThread::msleep(10);
  w.Terminate();
  ASSERT_TRUE(w.WaitFor(5000));
  QCoreApplication::processEvents();  // a queued hand-over, if any, must stay skipped
  EXPECT_EQ(ran.load(), 0);
  EXPECT_EQ(results, (std::vector<bool>{false, false, true}));
}

TEST(BackgroundWorker, ExceptionInBodyIsReportedOnUiThread) {
  TBackgroundWorker w;
  QString error;
  bool errorOnUi = false, finished = false, finishAfterError = false;
  w.OnExecute = [](TBackgroundWorker &) { throw std::runtime_error("连接已断开"); };
  w.OnError = [&](const QString &Itext) {
    error = Itext;
    errorOnUi = OnUiThread();
  };
  w.OnFinish = [&] {
    finished = true;
    finishAfterError = !error.isEmpty();
  };
  QSignalSpy failed(&w, &TBackgroundWorker::Failed);
  ASSERT_TRUE(w.Start());
  ASSERT_TRUE(w.WaitFor(5000));
  EXPECT_EQ(error, QStringLiteral("连接已断开"));
  EXPECT_TRUE(errorOnUi);
  EXPECT_TRUE(finished);
  EXPECT_TRUE(finishAfterError);
  EXPECT_EQ(failed.count(), 1);
}

TEST(BackgroundWorker, ErrorsInHandOverAndAbortInBody) {
  struct Case {
    const char *name;
    std::function<void(TBackgroundWorker &)> body;
    QString want;
  };
  const Case cases[] = {
      {"hand-over throws", [](TBackgroundWorker &s) { s.Synchronize([] { throw std::runtime_error("grid"); }); },
       "grid"},
      {"body aborts", [](TBackgroundWorker &) { throw EAbort(); }, QString()},
  };
  for (const auto &c : cases) {
    TBackgroundWorker w;
    QString error;
    int errors = 0;
    w.OnExecute = c.body;
    w.OnError = [&](const QString &t) { error = t, ++errors; };
    ASSERT_TRUE(w.Start()) << c.name;
    ASSERT_TRUE(w.WaitFor(5000)) << c.name;
    EXPECT_EQ(errors, c.want.isEmpty() ? 0 : 1) << c.name;
    EXPECT_EQ(error, c.want) << c.name;
  }
}

TEST(BackgroundWorker, DestroyedWhileTheBodyWaitsForAHandOver) {
  std::atomic<bool> bodyEnded{false};
  {
    TBackgroundWorker w;
    std::promise<void> entered;
    w.OnExecute = [&](TBackgroundWorker &self) {
      entered.set_value();
      self.Synchronize([] {});
      bodyEnded = true;
    };
    ASSERT_TRUE(w.Start());
    entered.get_future().wait();
  }  // must neither hang nor crash
  EXPECT_TRUE(bodyEnded.load());
  QCoreApplication::processEvents();  // the dropped end notice must not touch the dead object
}

TEST(BackgroundWorker, WaitForServesABoxAskedForByTheWorker) {
  // A worker asking the user something waits for the user-interface thread;
  // a wait there must not stall it.
  TBackgroundWorker w;
  bool answered = false, onUi = false;
  w.OnExecute = [&](TBackgroundWorker &) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [&] {
          onUi = OnUiThread();
          answered = true;
        },
        Qt::BlockingQueuedConnection);
  };
  ASSERT_TRUE(w.Start());
  ASSERT_TRUE(w.WaitFor(5000));
  EXPECT_TRUE(answered);
  EXPECT_TRUE(onUi);
}
