// The main window and the log-in window as a screen reader meets them: the
// status line and the counters read by what they show, "系统设置" opened
// through its action, "退出系统" answering its press at once, and "记住密码"
// with a credential store that answers late or not at all.
#include <QAccessible>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <map>
#include <vector>

#include "ShellFixture.h"
#include "session/SessionState.h"
#include "shell/LoginStore.h"
#include "shell/LoginWindow.h"
#include "shell/MainWindow.h"
#include "support/RefusedPorts.h"

namespace vtl::test {
namespace {

QAccessibleInterface *A11y(QObject *Iobject) { return QAccessible::queryAccessibleInterface(Iobject); }

// A missing interface gives a visible marker instead of an empty text, so a check that expects an
// empty description fails as well.
QString A11yText(QObject *Iobject, QAccessible::Text Itype) {
  QAccessibleInterface *i = A11y(Iobject);
  return i ? i->text(Itype) : QStringLiteral("<no interface>");
}

// Processes events until Ipred holds; false when it never did.
bool Within(const std::function<bool()> &Ipred, int Irounds = 200) {
  // The predicate is tested before each wait, so a condition that already holds costs no time.
  // With the default 200 rounds of 5 ms the limit is about one second.
  for (int i = 0; i < Irounds && !Ipred(); ++i) QTest::qWait(5);
  // Asked once more after the loop, so that a condition met during the last wait still counts.
  return Ipred();
}

// A credential store that keeps every read waiting until the test answers.
class TLateCredentialStore : public TCredentialStore {
 public:
  struct TAsk {
    QString Key;
    // A QPointer turns null when its object is destroyed, which lets Answer tell that the asking
    // window is gone without touching it.
    QPointer<QObject> Context;
    std::function<void(const TStoredPassword &)> Done;
  };
  std::vector<TAsk> Asks;
  std::map<QString, QString> Items;
  int Writes = 0;

  bool WritePassword(const QString &Ikey, const QString &Ipassword) override {
    ++Writes;
    Items[Ikey] = Ipassword;
    return true;
  }
  // The blocking read is itself the failure. ADD_FAILURE does not end the test, so a value still
  // has to be returned.
  QString ReadPassword(const QString &) override {
    ADD_FAILURE() << "the log-in window waited for the credential store";
    return QString();
  }
  void DeletePassword(const QString &Ikey) override { Items.erase(Ikey); }
  void ReadPasswordLater(const QString &Ikey, QObject *Icontext,
                         std::function<void(const TStoredPassword &)> Idone) override {
    // Only records the request. Idone is not called here, so the caller gets control back before
    // any answer exists, and the test picks the moment.
    Asks.push_back({Ikey, Icontext, std::move(Idone)});
  }
  // Answers every waiting read whose window still exists.
  void Answer(TStoredPassword::TKind Ikind, const QString &Ipassword = QString()) {
    std::vector<TAsk> asks;
    // The list is emptied before the callbacks run. A callback that asks again adds to the fresh
    // Asks, leaving this loop's vector alone, and its read waits for the next Answer.
    asks.swap(Asks);
    for (TAsk &a : asks)
      if (a.Context) a.Done({Ikind, Ipassword, QStringLiteral("locked")});
  }
};

class AccessibilityTest : public TShellFixture {
 protected:
  // ASSERT_TRUE returns from the function it stands in, so this helper must return void, and a
  // failure here ends the helper, not the calling test.
  void Ready() {
    CreateMainWindow(SharedServer().DataBasePort());
    ASSERT_TRUE(WaitReady()) << State().toStdString();
  }
  // Call this before the log-in window is set up: the user name and the tick it writes are what
  // the tests then expect to find there.
  void RememberLogin(bool IsavePass) {
    QSettings s(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("VTLClient"));
    s.setValue(QStringLiteral("Login/UserName"), QStringLiteral("hbsd"));
    s.setValue(QStringLiteral("Login/SavePass"), IsavePass);
    s.setValue(QStringLiteral("Login/IsNoOneRun"), true);
    s.sync();
  }
  // Lives as long as the fixture object, so the address given to SetCredentialStore outlasts a
  // log-in window that is local to a test body.
  TLateCredentialStore FLate;
};

TEST_F(AccessibilityTest, StatusLineIsReadByItsText) {
  CreateMainWindow(SharedServer().DataBasePort());
  QLabel *state = GMainWindow->labState;
  // Before the window is ready the wording depends on how far the connection has got, so the name
  // is compared with the label's own text. The fixed wording is checked only after WaitReady.
  EXPECT_EQ(A11yText(state, QAccessible::Name), state->text());
  ASSERT_TRUE(WaitReady()) << State().toStdString();
  EXPECT_EQ(A11yText(state, QAccessible::Name), QStringLiteral("系统准备就绪..."));
  EXPECT_EQ(A11yText(state, QAccessible::Value), QStringLiteral("系统准备就绪..."));
  EXPECT_EQ(A11yText(state, QAccessible::Description), QStringLiteral("状态"));
}

TEST_F(AccessibilityTest, StatusLineReadsAConnectionFailure) {
  TRefusedPorts refused;
  CreateMainWindow(refused.Base());
  ASSERT_FALSE(GLoginSvrConned);
  // Checked without waiting: the failure text has to be on the label by the time CreateMainWindow
  // returns.
  EXPECT_EQ(A11yText(GMainWindow->labState, QAccessible::Name), QStringLiteral("连接服务器失败，稍候再试..."));
}

TEST_F(AccessibilityTest, CountersAreReadWithTheirNumbers) {
  Ready();
  struct Case {
    QLabel *label;
    const char *caption;
    // Points at the global string, so the loop compares with the count as it stands at that
    // moment.
    const QString *value;
  };
  const Case cases[] = {
      {GMainWindow->labRegNum, "注册会员:", &GRegNum},
      {GMainWindow->labOnlineNum, "在线会员:", &GOnlineNum},
      {GMainWindow->labInfoNum, "今日信息:", &GInfoNum},
      {GMainWindow->labInfoOldNum, "历史信息:", &GInfoOldNum},
  };
  for (const Case &c : cases) {
    // With an empty count the name would equal the bare caption, and the checks below would pass
    // without a number ever being read.
    ASSERT_FALSE(c.value->isEmpty()) << c.caption;
    // The name joins caption and count, the value is the count alone: for a count of 4321,
    // "注册会员:4321" and "4321".
    EXPECT_EQ(A11yText(c.label, QAccessible::Name), QString::fromUtf8(c.caption) + *c.value) << c.caption;
    EXPECT_EQ(A11yText(c.label, QAccessible::Value), *c.value) << c.caption;
  }
  // New counts are read as soon as they are shown.
  GRegNum = QStringLiteral("4321");
  GOnlineNum = QStringLiteral("3100");
  // No events are processed between this call and the checks, so ShowCounters must update the
  // labels before it returns.
  GMainWindow->ShowCounters();
  EXPECT_EQ(A11yText(GMainWindow->labRegNum, QAccessible::Name), QStringLiteral("注册会员:4321"));
  EXPECT_EQ(A11yText(GMainWindow->labOnlineNum, QAccessible::Name), QStringLiteral("在线会员:3100"));
}

TEST_F(AccessibilityTest, MenuButtonsOpenTheirMenusThroughTheirActions) {
  CreateMainWindow(SharedServer().DataBasePort());
  GMainWindow->show();
  const struct {
    const char *Button;
    const char *Name;
    QMenu *Menu;
  } cases[] = {{"butSysSet", "系统设置", GMainWindow->FrmPM}, {"butMyShouCang", "我的收藏", GMainWindow->menuShouCang}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Button);
    auto *button = GMainWindow->findChild<QToolButton *>(QLatin1String(c.Button));
    ASSERT_TRUE(button);
    button->setEnabled(true);  // as after the first read of the list
    QAccessibleInterface *i = A11y(button);
    ASSERT_TRUE(i && i->actionInterface());
    EXPECT_EQ(i->text(QAccessible::Name), QString::fromUtf8(c.Name));
    // Each button is tried with both actions, so each menu has to open twice, the second time
    // after having been closed.
    for (const QString &action :
         {QAccessibleActionInterface::showMenuAction(), QAccessibleActionInterface::pressAction()}) {
      ASSERT_TRUE(i->actionInterface()->actionNames().contains(action)) << action.toStdString();
      bool opened = false;
      QTimer poll;
      // Connected and started before the action, because an open menu may run its own event loop.
      // The timer still fires inside that loop, notes that the menu is visible and closes it so
      // that the test can go on.
      QObject::connect(&poll, &QTimer::timeout, c.Menu, [&] {
        if (!c.Menu->isVisible()) return;
        opened = true;
        c.Menu->close();
      });
      poll.start(5);
      i->actionInterface()->doAction(action);
      // The action must return before its menu is up. Had it stayed in the menu's loop, the poll
      // would have set the flag by now.
      EXPECT_FALSE(opened);
      EXPECT_TRUE(Within([&] { return opened; })) << action.toStdString();
    }
  }
}

TEST_F(AccessibilityTest, ExitPressReturnsBeforeTheQuestionAndCancelKeepsTheWindow) {
  Ready();
  GMainWindow->show();
  ASSERT_TRUE(GMainWindow->butClose->isEnabled());
  QAccessibleInterface *i = A11y(GMainWindow->butClose);
  ASSERT_TRUE(i && i->actionInterface());
  EXPECT_EQ(i->text(QAccessible::Name), QStringLiteral("退出系统"));
  // Earlier dialogs are dropped first, so that Count() starts from zero for this press.
  FDialogs.Clear();
  FDialogs.PushAnswer(false);
  i->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(FDialogs.Count(), 0) << "the press waited for the answer";
  // The question comes only once events are processed. This is an ASSERT because Last() below
  // needs a recorded dialog.
  ASSERT_TRUE(Within([&] { return FDialogs.Count() == 1; }));
  EXPECT_EQ(FDialogs.Last().Text, QStringLiteral("确认退出系统吗？"));
  EXPECT_EQ(FDialogs.Last().Kind, TDialogKind::Question);
  EXPECT_TRUE(GMainWindow->isVisible());
  EXPECT_FALSE(GAppClosing);
}

TEST_F(AccessibilityTest, ExitPressAnsweredYesEndsTheApplication) {
  Ready();
  GMainWindow->show();
  FDialogs.Clear();
  FDialogs.PushAnswer(true);
  // Starts at -1 so that a press that never ran can be told from one that returned with no
  // question asked, which gives 0.
  int askedDuringPress = -1;
  // Queued so that the press happens inside exec(): closing the window can only end a loop that is
  // already running.
  QTimer::singleShot(0, GMainWindow, [&] {
    A11y(GMainWindow->butClose)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    askedDuringPress = FDialogs.Count();
  });
  QTimer guard;
  guard.setSingleShot(true);
  // Ends the loop after ten seconds if the answer does not. Exit code 7 then fails the check for 0
  // instead of leaving the test hanging.
  QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(7); });
  guard.start(10000);
  // The application's loop ends when the answer closes the main window.
  const int code = QCoreApplication::exec();
  guard.stop();
  EXPECT_EQ(code, 0);
  EXPECT_EQ(askedDuringPress, 0);
  ASSERT_GE(FDialogs.Count(), 1);
  EXPECT_EQ(FDialogs.Records().front().Text, QStringLiteral("确认退出系统吗？"));
  EXPECT_FALSE(GMainWindow->isVisible());
  EXPECT_TRUE(GAppClosing);
}

// The stored password comes when the store answers; the window is usable
// before, and what the user typed meanwhile stays.
TEST_F(AccessibilityTest, RememberedPasswordArrivesWithoutHoldingUpTheWindow) {
  struct Case {
    const char *name;
    TStoredPassword::TKind answer;
    const char *typed;
    const char *want;
    bool note;
  };
  const Case cases[] = {
      {"late answer fills the box", TStoredPassword::Found, "", "hbsd123", false},
      {"typed text wins over a late answer", TStoredPassword::Found, "abc", "abc", false},
      {"nothing stored", TStoredPassword::NotFound, "", "", false},
      {"no store answers", TStoredPassword::Unavailable, "", "", true},
  };
  SetCredentialStore(&FLate);
  RememberLogin(true);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TLoginWindow login;
    // Shown first because isVisible() on the note label is false while its window is hidden,
    // whatever the label's own state.
    login.show();
    login.FormCreate();
    EXPECT_EQ(login.UserName->text(), QStringLiteral("hbsd"));
    EXPECT_TRUE(login.ChkSavePass->isChecked());
    // One read per window: Answer emptied the list in the previous round, so a count of 1 belongs
    // to this case alone.
    ASSERT_EQ(FLate.Asks.size(), 1u);
    EXPECT_EQ(FLate.Asks[0].Key, RememberedPasswordKey());
    EXPECT_TRUE(login.Password->text().isEmpty());
    QTest::keyClicks(login.Password, QString::fromUtf8(c.typed));
    // The same password is passed in every case, even with NotFound and Unavailable, so an empty
    // box there shows that the kind decides. In the second case "abc" is typed before "hbsd123"
    // arrives, and "abc" must remain.
    FLate.Answer(c.answer, QStringLiteral("hbsd123"));
    EXPECT_EQ(login.Password->text(), QString::fromUtf8(c.want));
    EXPECT_EQ(login.labSavePass->isVisible(), c.note);
    const QString note = c.note ? TLoginWindow::NoCredentialStoreText() : QString();
    // A hidden label counts as no text, so the label, the tool tip and the accessible description
    // are all held to the same note.
    EXPECT_EQ(login.labSavePass->isVisible() ? login.labSavePass->text() : QString(), note);
    EXPECT_EQ(login.ChkSavePass->toolTip(), note);
    EXPECT_EQ(A11yText(login.ChkSavePass, QAccessible::Description), note);
  }
}

TEST_F(AccessibilityTest, TickingRememberAsksTheStoreAndSaysWhenNoneAnswers) {
  SetCredentialStore(&FLate);
  RememberLogin(false);
  TLoginWindow login;
  login.show();
  login.FormCreate();
  EXPECT_TRUE(FLate.Asks.empty());  // nothing remembered: nothing to ask for
  // The box starts unticked because of RememberLogin(false), so this one click turns it on, and
  // the tick itself must start the read.
  QTest::mouseClick(login.ChkSavePass, Qt::LeftButton);
  ASSERT_TRUE(login.ChkSavePass->isChecked());
  ASSERT_EQ(FLate.Asks.size(), 1u);
  FLate.Answer(TStoredPassword::Unavailable);
  EXPECT_TRUE(login.labSavePass->isVisible());
  EXPECT_EQ(login.ChkSavePass->toolTip(), TLoginWindow::NoCredentialStoreText());
  EXPECT_TRUE(login.Password->text().isEmpty());
}

TEST_F(AccessibilityTest, AnswerAfterTheWindowClosedIsDropped) {
  SetCredentialStore(&FLate);
  RememberLogin(true);
  {
    TLoginWindow login;
    login.FormCreate();
    ASSERT_EQ(FLate.Asks.size(), 1u);
  }
  // Destroying the window does not take its request out of the store. The request stays with a
  // null Context, and that is what makes Answer skip the callback.
  ASSERT_EQ(FLate.Asks.size(), 1u);
  EXPECT_FALSE(FLate.Asks[0].Context);
  FLate.Answer(TStoredPassword::Found, QStringLiteral("hbsd123"));  // must not touch the window
}

// A store that did not answer at start is asked again when the log-in saves.
TEST_F(AccessibilityTest, LoginSavesToAStoreThatDidNotAnswerAtStart) {
  SetCredentialStore(&FLate);
  // The store and the settings are in place before Ready creates the windows, since the log-in
  // window sends its read during that start.
  RememberLogin(true);
  Ready();
  GMainWindow->show();
  ASSERT_EQ(FLate.Asks.size(), 1u);
  FLate.Answer(TStoredPassword::Unavailable);
  ASSERT_TRUE(GLoginWindow->labSavePass->isVisible());
  QTest::keyClicks(GLoginWindow->Password, QStringLiteral("hbsd123"));
  FDialogs.Clear();
  QTest::mouseClick(GLoginWindow->butLogin, Qt::LeftButton);
  // 2000 rounds allow about ten seconds, as the log-in needs more than the default second may
  // give. A non-zero GUserID marks its success.
  ASSERT_TRUE(Within([] { return GUserID != 0; }, 2000)) << FDialogs.Last().Text.toStdString();
  // The store accepts writes even though its read was answered with Unavailable, so one write
  // shows that the earlier answer did not switch saving off.
  EXPECT_EQ(FLate.Writes, 1);
  EXPECT_EQ(FLate.Items[RememberedPasswordKey()], QStringLiteral("hbsd123"));
}

}  // namespace
}  // namespace vtl::test
