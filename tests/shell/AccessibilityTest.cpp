// The main window as a screen reader meets it: the status line and the
// counters read by what they show, "系统设置" opened through its action, and
// "退出系统" answering its press at once.
#include <QAccessible>
#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>

#include "ShellFixture.h"
#include "shell/FrmMain.h"
#include "shell/GoableVar.h"

namespace vtl::test {
namespace {

QAccessibleInterface *A11y(QObject *Iobject) { return QAccessible::queryAccessibleInterface(Iobject); }

QString A11yText(QObject *Iobject, QAccessible::Text Itype) {
  QAccessibleInterface *i = A11y(Iobject);
  return i ? i->text(Itype) : QStringLiteral("<no interface>");
}

// Processes events until Ipred holds; false when it never did.
bool Within(const std::function<bool()> &Ipred, int Irounds = 200) {
  for (int i = 0; i < Irounds && !Ipred(); ++i) QTest::qWait(5);
  return Ipred();
}

class AccessibilityTest : public TShellFixture {
 protected:
  void Ready() {
    CreateMainWindow(SharedServer().Server().DataPorts().at(0));
    ASSERT_TRUE(WaitReady()) << State().toStdString();
  }
};

TEST_F(AccessibilityTest, StatusLineIsReadByItsText) {
  CreateMainWindow(SharedServer().Server().DataPorts().at(0));
  QLabel *state = FrmMain->labState;
  EXPECT_EQ(A11yText(state, QAccessible::Name), state->text());
  ASSERT_TRUE(WaitReady()) << State().toStdString();
  EXPECT_EQ(A11yText(state, QAccessible::Name), QStringLiteral("系统准备就绪..."));
  EXPECT_EQ(A11yText(state, QAccessible::Value), QStringLiteral("系统准备就绪..."));
  EXPECT_EQ(A11yText(state, QAccessible::Description), QStringLiteral("状态"));
}

TEST_F(AccessibilityTest, StatusLineReadsAConnectionFailure) {
  CreateMainWindow(FindFreePortRange());
  ASSERT_FALSE(GLoginSvrConned);
  EXPECT_EQ(A11yText(FrmMain->labState, QAccessible::Name), QStringLiteral("连接服务器失败，稍候再试..."));
}

TEST_F(AccessibilityTest, CountersAreReadWithTheirNumbers) {
  Ready();
  struct Case {
    QLabel *label;
    const char *caption;
    const QString *value;
  };
  const Case cases[] = {
      {FrmMain->labRegNum, "注册会员:", &GRegNum},
      {FrmMain->labOnlineNum, "在线会员:", &GOnlineNum},
      {FrmMain->labInfoNum, "今日信息:", &GInfoNum},
      {FrmMain->labInfoOldNum, "历史信息:", &GInfoOldNum},
  };
  for (const Case &c : cases) {
    ASSERT_FALSE(c.value->isEmpty()) << c.caption;
    EXPECT_EQ(A11yText(c.label, QAccessible::Name), QString::fromUtf8(c.caption) + *c.value) << c.caption;
    EXPECT_EQ(A11yText(c.label, QAccessible::Value), *c.value) << c.caption;
  }
  // New counts are read as soon as they are shown.
  GRegNum = QStringLiteral("4321");
  GOnlineNum = QStringLiteral("3100");
  FrmMain->ShowCounters();
  EXPECT_EQ(A11yText(FrmMain->labRegNum, QAccessible::Name), QStringLiteral("注册会员:4321"));
  EXPECT_EQ(A11yText(FrmMain->labOnlineNum, QAccessible::Name), QStringLiteral("在线会员:3100"));
}

TEST_F(AccessibilityTest, SystemSettingsMenuOpensThroughItsAction) {
  CreateMainWindow(SharedServer().Server().DataPorts().at(0));
  FrmMain->show();
  FrmMain->butSysSet->setEnabled(true);  // as after the first read of the list
  QAccessibleInterface *i = A11y(FrmMain->butSysSet);
  ASSERT_TRUE(i && i->actionInterface());
  EXPECT_EQ(i->text(QAccessible::Name), QStringLiteral("系统设置"));
  ASSERT_TRUE(i->actionInterface()->actionNames().contains(QAccessibleActionInterface::showMenuAction()));
  bool opened = false;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, FrmMain->FrmPM, [&] {
    if (!FrmMain->FrmPM->isVisible()) return;
    opened = true;
    FrmMain->FrmPM->close();
  });
  poll.start(5);
  i->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
  EXPECT_FALSE(opened);
  EXPECT_TRUE(Within([&] { return opened; }));
}

TEST_F(AccessibilityTest, ExitPressReturnsBeforeTheQuestionAndCancelKeepsTheWindow) {
  Ready();
  FrmMain->show();
  ASSERT_TRUE(FrmMain->butClose->isEnabled());
  QAccessibleInterface *i = A11y(FrmMain->butClose);
  ASSERT_TRUE(i && i->actionInterface());
  EXPECT_EQ(i->text(QAccessible::Name), QStringLiteral("退出系统"));
  FDialogs.Clear();
  FDialogs.PushAnswer(false);
  i->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(FDialogs.Count(), 0) << "the press waited for the answer";
  ASSERT_TRUE(Within([&] { return FDialogs.Count() == 1; }));
  EXPECT_EQ(FDialogs.Last().Text, QStringLiteral("确认退出系统吗？"));
  EXPECT_EQ(FDialogs.Last().Kind, TDialogKind::Question);
  EXPECT_TRUE(FrmMain->isVisible());
  EXPECT_FALSE(GAppClosing);
}

TEST_F(AccessibilityTest, ExitPressAnsweredYesEndsTheApplication) {
  Ready();
  FrmMain->show();
  FDialogs.Clear();
  FDialogs.PushAnswer(true);
  int askedDuringPress = -1;
  QTimer::singleShot(0, FrmMain, [&] {
    A11y(FrmMain->butClose)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    askedDuringPress = FDialogs.Count();
  });
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(7); });
  guard.start(10000);
  // The application's loop ends when the answer closes the main window.
  const int code = QCoreApplication::exec();
  guard.stop();
  EXPECT_EQ(code, 0);
  EXPECT_EQ(askedDuringPress, 0);
  ASSERT_GE(FDialogs.Count(), 1);
  EXPECT_EQ(FDialogs.Records().front().Text, QStringLiteral("确认退出系统吗？"));
  EXPECT_FALSE(FrmMain->isVisible());
  EXPECT_TRUE(GAppClosing);
}

}  // namespace
}  // namespace vtl::test
