// The developer's debug log: lines, threshold, file copy, window keys,
// saving, timing and the statement templates.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <stdexcept>

#include "ShellFixture.h"
#include "local/DataModule.h"
#include "session/SessionState.h"
#include "shell/DebugLog.h"
#include "shell/DebugWindow.h"

namespace vtl::test {
namespace {

class DebugLogTest : public TShellFixture {
 protected:
  // sendEvent delivers at once, so the effect can be checked on the next line. The target is a
  // widget outside the debug window, which shows that the keys work across the application.
  static void PressAlt(QWidget *Itarget, Qt::Key Ikey) {
    QKeyEvent press(QEvent::KeyPress, Ikey, Qt::AltModifier);
    QApplication::sendEvent(Itarget, &press);
  }
};

TEST_F(DebugLogTest, LinesSeparatorAndClearThreshold) {
  QListWidget list;
  TDebugLog log(&list);
  // Without the time in front, the lines can be compared exactly.
  log.FIsAddTime = false;
  log.FClearTager = 5;
  QStringList seen;
  log.AfterShowed = [&](const QString &Iline) { seen << Iline; };
  // WriteLine returns the number of lines in the list after the call.
  EXPECT_EQ(log.WriteLine(QStringLiteral("a")), 1);
  // The separator belongs to the same item: the text, a line break and 63 equals signs.
  EXPECT_EQ(list.item(0)->text(), QStringLiteral("a\r\n") + QString(63, QLatin1Char('=')));
  log.IsNeedSplitChar = false;
  for (int i = 0; i < 3; ++i) log.WriteLine(QStringLiteral("b"));
  // One line with a separator and three without, still one below the threshold of 5.
  EXPECT_EQ(list.count(), 4);
  // The fifth line reaches the threshold: the list is emptied.
  EXPECT_EQ(log.WriteLine(QStringLiteral("c")), 0);
  // AfterShowed also reports the line that emptied the list, so all five were seen.
  EXPECT_EQ(seen.size(), 5);
  EXPECT_EQ(seen.last(), QStringLiteral("c"));
}

TEST_F(DebugLogTest, ControlAndFolderFailures) {
  QLabel label;
  try {
    TDebugLog log(&label);
    // Reached only if the constructor did not throw.
    FAIL() << "a label was accepted";
  } catch (const std::runtime_error &e) {
    EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("默认容器错误:QLabel"));
  }
  // A plain file stands where the folder's parent would be, so creating the folder fails whatever
  // rights the user running the test has.
  QFile blocker(GAppDir + QStringLiteral("blocker"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  QPlainTextEdit memo;
  try {
    TDebugLog log(&memo, GAppDir + QStringLiteral("blocker/logs"));
    FAIL() << "a folder under a file was accepted";
  } catch (const std::runtime_error &e) {
    EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("错误的路径，日志类对象不能被创建"));
  }
  TDebugLog withFile(&memo, GAppDir + QStringLiteral("logs"));
  withFile.FIsAddTime = false;
  withFile.WriteLine(QStringLiteral("to the file"));
  // The log object is still alive, so the line has to be on disk already and not only after
  // closing.
  QFile f(withFile.LogFile()->FileName());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_TRUE(f.readAll().startsWith("to the file"));
  EXPECT_TRUE(withFile.LogFile()->FileName().endsWith(QStringLiteral(".log")));
}

TEST_F(DebugLogTest, KeysToggleTheWindowAndAutoSave) {
  TDebugWindow debug;
  QWidget focus;
  focus.show();
  const QString start = debug.Shower()->toPlainText();
  EXPECT_TRUE(start.contains(QStringLiteral("程序启动...")));
  EXPECT_TRUE(start.contains(QStringLiteral("程序名(")));
  EXPECT_FALSE(debug.Form()->isVisible());
  PressAlt(&focus, Qt::Key_O);
  EXPECT_TRUE(debug.Form()->isVisible());
  PressAlt(&focus, Qt::Key_O);
  EXPECT_FALSE(debug.Form()->isVisible());
  // Two presses switch saving on and off again: the flag ends false, and the log holds one line
  // for each change.
  PressAlt(&focus, Qt::Key_P);
  PressAlt(&focus, Qt::Key_P);
  EXPECT_FALSE(debug.WantAutoSaveLog);
  const QString text = debug.Shower()->toPlainText();
  EXPECT_EQ(text.count(QStringLiteral("当前自动保存的状态改为： ")), 2);
  EXPECT_TRUE(text.contains(QStringLiteral("当前自动保存的状态改为： True")));
  EXPECT_TRUE(text.contains(QStringLiteral("当前自动保存的状态改为： False")));
  // A second instance takes the keys over.
  {
    // The newest instance receives the keys, and the older window stays hidden. When this one is
    // destroyed at the end of the block, the keys go back to the first.
    TDebugWindow second;
    PressAlt(&focus, Qt::Key_O);
    EXPECT_TRUE(second.Form()->isVisible());
    EXPECT_FALSE(debug.Form()->isVisible());
  }
  PressAlt(&focus, Qt::Key_O);
  EXPECT_TRUE(debug.Form()->isVisible());
}

TEST_F(DebugLogTest, AutoSaveWritesTheLogAtTheEnd) {
  {
    TDebugWindow debug;
    // Saving is off at the start, so one toggle turns it on. The file is written when debug is
    // destroyed at the end of the block.
    debug.ToggleAutoSave();
    debug.AddLogShower(QStringLiteral("宽度"), 42);
  }
  const QStringList files = QDir(GAppDir + QStringLiteral("DebugLog")).entryList(QDir::Files);
  ASSERT_EQ(files.size(), 1);
  EXPECT_TRUE(files.first().endsWith(QStringLiteral("LogFile.log")));
  // 14 characters stand in front of the 11 of LogFile.log, 25 in all.
  EXPECT_EQ(files.first().size(), 14 + 11);
  QFile f(GAppDir + QStringLiteral("DebugLog/") + files.first());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(f.readAll());
  EXPECT_TRUE(text.contains(QStringLiteral("描述<宽度> <值: 42>")));
  // This line is added at the very end, so its presence shows that the closing entry is saved too.
  EXPECT_TRUE(text.contains(QStringLiteral("程序结束时间(")));
}

TEST_F(DebugLogTest, TimingBufferRectAndTemplates) {
  TDebugWindow debug;
  const quint32 now = DebugTickCount();
  // With the start at 0 the result is the tick count itself, which cannot be below the value read
  // just before.
  EXPECT_GE(debug.EndLogTIme(), now);  // no start: measured from 0
  debug.StartLogTime();
  EXPECT_LT(debug.EndLogTIme(), 1000u);
  const unsigned char bytes[] = {0x01, 0xAB, 0xFF};
  // Each byte becomes a dollar sign and two upper-case hex digits, so 0x01 keeps its leading zero.
  EXPECT_EQ(debug.AddLogShower(bytes, 3), QStringLiteral("$01$AB$FF"));
  debug.AddLogShower(QRect(1, 2, 10, 20));
  debug.AddLogShower(QStringList{QStringLiteral("x"), QStringLiteral("y")});
  const QString text = debug.Shower()->toPlainText();
  EXPECT_TRUE(text.contains(QStringLiteral("内存数据<3>:$01$AB$FF")));
  // Right and bottom are origin plus size: 1 + 10 = 11 and 2 + 20 = 22. QRect::right() and
  // bottom() would give 10 and 21.
  EXPECT_TRUE(text.contains(QStringLiteral("rect : left<1> top<2> right<11> bottom<22>")));
  EXPECT_TRUE(text.contains(QStringLiteral(">>>开始显示Strings Items数量2")));
  EXPECT_TRUE(text.contains(QStringLiteral("显示Strings结束<<< Items数量2")));
  // The columns come from the local table itself: VipID gets a bare %d, the text columns a quoted
  // '%s'.
  EXPECT_EQ(debug.GetSqlWithTableName(GDataModule->Q_Temp5, QStringLiteral("WL_VIP"), SSk_insert),
            QStringLiteral("Insert into WL_VIP(VipID,VIP,privilege) Values(%d,'%s','%s')"));
  EXPECT_EQ(debug.GetSqlWithTableName(GDataModule->Q_Temp5, QStringLiteral("WL_VIP"), SSk_update),
            QStringLiteral("Update WL_VIP Set VipID=%d,VIP='%s',privilege='%s'"));
  // An unknown table throws nothing to the caller: the result is empty and the log says why.
  EXPECT_TRUE(debug.GetSqlWithTableName(GDataModule->Q_Temp5, QStringLiteral("NoSuchTable"), SSk_insert).isEmpty());
  EXPECT_TRUE(debug.Shower()->toPlainText().contains(QStringLiteral("生成语句函数读取数据库时异常,语句生成失败")));
}

}  // namespace
}  // namespace vtl::test

namespace vtl::test {
namespace {

// Without a session bus (tests, CI) no store answers: nothing is kept, and
// the store stops asking.
TEST(SystemCredentialStore, WithoutAStoreNothingIsKept) {
  // Both variables belong to the whole process, so they are kept and put back at the end if they
  // were set.
  const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
  const QByteArray display = qgetenv("DISPLAY");
  qunsetenv("DBUS_SESSION_BUS_ADDRESS");
  // With a display present, D-Bus may start a bus through X11, so removing the address alone might
  // not be enough.
  qunsetenv("DISPLAY");
  TSystemCredentialStore store(2000);
  EXPECT_FALSE(store.WritePassword(QStringLiteral("Login/PassWord"), QStringLiteral("secret")));
  // The failed write marks the store as unavailable, and the read that follows returns an empty
  // password.
  EXPECT_TRUE(store.Unavailable());
  EXPECT_TRUE(store.ReadPassword(QStringLiteral("Login/PassWord")).isEmpty());
  if (!bus.isEmpty()) qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
  if (!display.isEmpty()) qputenv("DISPLAY", display);
}

}  // namespace
}  // namespace vtl::test
