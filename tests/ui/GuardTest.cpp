// The guard around user actions and the real message boxes.
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <stdexcept>

#include "QtTestEnv.h"
#include "platform/core/Dialogs.h"
#include "platform/ui/Guard.h"
#include "platform/ui/QtDialogs.h"

using namespace vtl;
using namespace vtl::ui;

namespace {

// Q_OBJECT in a source file needs the GuardTest.moc include at the end of the file; without it the
// body of Fired and the meta object would be missing.
class TSource : public QObject {
  Q_OBJECT
 signals:
  void Fired(int Ivalue);
};

// Throws from its own event handler, as a window's handler might.
class TThrower : public QObject {
 protected:
  void customEvent(QEvent *) override { throw std::runtime_error("事件出错"); }
};

// Answers the next modal message box with Ibutton and keeps what it showed.
struct TBoxAnswer {
  // Filled in by the timer callback just before it clicks, so these can be read once the blocking
  // box call has returned.
  QString Title, Text;
  QMessageBox::Icon Icon = QMessageBox::NoIcon;
  QString ObjectName;
  // Call this before the call that opens the box: that call blocks in its own event loop, and the
  // timer answers from inside it. The callback writes through this, so the object has to outlive
  // the armed timer.
  void Arm(QMessageBox::StandardButton Ibutton) {
    auto *timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, timer, [this, timer, Ibutton] {
      auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
      // No box is up yet; the timer repeats, so the next look comes 5 ms later.
      if (!box) return;
      Title = box->windowTitle();
      Text = box->text();
      Icon = box->icon();
      ObjectName = box->objectName();
      // The timer's own callback is still running here, so it is only marked for deletion instead
      // of being destroyed at once.
      timer->deleteLater();
      // button() gives null for a button the box doesn't have, so Ibutton must be one that the box
      // under test offers.
      box->button(Ibutton)->click();
    });
    timer->start(5);
  }
};

}  // namespace

TEST(Guard, SwallowsEAbortSilently) {
  TScriptedDialogs dlg;
  TDialogsScope scope(dlg);
  bool after = false;
  EXPECT_FALSE(Guard([&] {
    ShowInfoAbort("该文件已经存在于本地目录！");
    after = true;
  }));
  // The exception left the lambda inside ShowInfoAbort, so the assignment after it was not
  // reached.
  EXPECT_FALSE(after);
  ASSERT_EQ(dlg.Count(), 1);  // only the box of ShowInfoAbort itself
  EXPECT_EQ(dlg.Last().Kind, TDialogKind::Info);
}

TEST(Guard, ShowsOtherErrorsText) {
  TScriptedDialogs dlg;
  TDialogsScope scope(dlg);
  EXPECT_TRUE(Guard([] {}));
  EXPECT_EQ(dlg.Count(), 0);
  EXPECT_FALSE(Guard([] { throw std::runtime_error("服务器错误: 对象名无效"); }));
  EXPECT_EQ(dlg.Last().Kind, TDialogKind::Error);
  EXPECT_EQ(dlg.Last().Text, QStringLiteral("服务器错误: 对象名无效"));
  // An int carries no what() text, so only the kind and the number of boxes are checked here.
  EXPECT_FALSE(Guard([] { throw 42; }));
  EXPECT_EQ(dlg.Count(), 2);
  EXPECT_EQ(dlg.Last().Kind, TDialogKind::Error);
}

TEST(Guard, ConnectGuardedPassesArgumentsAndCatches) {
  TScriptedDialogs dlg;
  TDialogsScope scope(dlg);
  TSource src;
  QObject ctx;
  int got = 0;
  ConnectGuarded(&src, &TSource::Fired, &ctx, [&](int v) {
    // Stored before the throw, so that got == -1 proves the handler ran for the failing call as
    // well.
    got = v;
    if (v < 0) throw std::runtime_error("negative");
  });
  emit src.Fired(7);
  EXPECT_EQ(got, 7);
  EXPECT_EQ(dlg.Count(), 0);
  emit src.Fired(-1);  // does not propagate out of emit
  EXPECT_EQ(got, -1);
  EXPECT_EQ(dlg.Last().Text, "negative");
}

TEST(Guard, ApplicationCatchesHandlerExceptions) {
  TScriptedDialogs dlg;
  TDialogsScope scope(dlg);
  TThrower obj;
  // The event queue takes ownership of a posted event, so it has to come from the heap.
  QCoreApplication::postEvent(&obj, new QEvent(QEvent::User));
  // Delivers the event right now, inside this call; an exception that got past the application
  // object would surface in this test.
  QCoreApplication::sendPostedEvents(&obj);
  ASSERT_EQ(dlg.Count(), 1);
  EXPECT_EQ(dlg.Last().Text, QStringLiteral("事件出错"));
}

TEST(QtDialogs, QuestionAnsweredYesAndNo) {
  TQtDialogs qt;
  TDialogsScope scope(qt);
  TBoxAnswer yes;
  yes.Arm(QMessageBox::Yes);
  // The second argument replaces %s, which turns 确认%s吗？ into 确认退出吗？. No caption is given, so the
  // default title is expected.
  EXPECT_TRUE(AskYesNo(QStringLiteral("确认%s吗？"), QStringLiteral("退出")));
  EXPECT_EQ(yes.Title, QStringLiteral("Vantrel"));
  EXPECT_EQ(yes.Text, QStringLiteral("确认退出吗？"));
  EXPECT_EQ(yes.Icon, QMessageBox::Question);
  EXPECT_EQ(yes.ObjectName, "msgBox");
  TBoxAnswer cancel;
  cancel.Arm(QMessageBox::Cancel);
  EXPECT_FALSE(AskOkCancel(QStringLiteral("是否确认删除？"), QStringLiteral("删除确认")));
  EXPECT_EQ(cancel.Title, QStringLiteral("删除确认"));
}

TEST(QtDialogs, ErrorAndInfoBoxesUseTheirIconsAndCaptions) {
  TQtDialogs qt;
  TDialogsScope scope(qt);
  TBoxAnswer err;
  err.Arm(QMessageBox::Ok);
  ErrorBox(QStringLiteral("信息发布失败,请重试"), QStringLiteral("信息发布"));
  EXPECT_EQ(err.Icon, QMessageBox::Critical);
  EXPECT_EQ(err.Title, QStringLiteral("信息发布"));
  TBoxAnswer info;
  info.Arm(QMessageBox::Ok);
  // Called without a caption as well, but an information box has a default title of its own,
  // unlike the question above.
  ShowInfo(QStringLiteral("暂未实现！"));
  EXPECT_EQ(info.Icon, QMessageBox::Information);
  EXPECT_EQ(info.Title, QStringLiteral("Vantrel温馨提示"));
}

// A window that ends while its box runs (the splash closes itself on a
// timer) takes the box with it: the call returns unanswered, nothing is
// freed twice.
TEST(QtDialogs, BoxWhoseWindowEndsWhileItRunsReturnsUnanswered) {
  TQtDialogs qt;
  TDialogsScope scope(qt);
  // A plain pointer, because the timer callback below deletes the window while the box is running.
  auto *window = new QWidget;
  window->setObjectName(QStringLiteral("ending"));
  window->show();
  window->activateWindow();
  QElapsedTimer wait;
  wait.start();
  while (QApplication::activeWindow() != window && wait.elapsed() < 2000) QCoreApplication::processEvents();
  // The case depends on this window being the active one when the box opens. Activation arrives as
  // an event, hence the loop above, which gives up after 2 seconds.
  ASSERT_EQ(QApplication::activeWindow(), window);
  // QPointer turns null by itself when the box is destroyed, so it can be tested afterwards
  // without touching freed memory.
  QPointer<QMessageBox> seen;
  // Fires inside the event loop of AskOkCancel. The locals it captures by reference are still
  // alive then, because the test is blocked in that call.
  QTimer::singleShot(50, [&] {
    seen = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    delete window;
  });
  EXPECT_FALSE(AskOkCancel(QStringLiteral("是否确认？"), QStringLiteral("确认")));
  EXPECT_TRUE(seen.isNull());  // it was the window's, and went with it
}

#include "GuardTest.moc"
