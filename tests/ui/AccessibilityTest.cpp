// What a screen reader gets from live labels and instant pop-up menu
// buttons, the deferred user actions of the guard, and Qt's own texts in
// Chinese.
#include <QAccessible>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <memory>
#include <stdexcept>

#include "QtTestEnv.h"
#include "platform/core/Dialogs.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/Guard.h"
#include "platform/ui/Translations.h"

using namespace vtl;
using namespace vtl::ui;

namespace {

// Returns a marker when Qt has no interface for the object, so that a failed comparison shows the
// difference between a lacking interface and one with an empty text.
QString A11yText(QObject *Iobject, QAccessible::Text Itype) {
  QAccessibleInterface *i = QAccessible::queryAccessibleInterface(Iobject);
  return i ? i->text(Itype) : QStringLiteral("<no interface>");
}

// A tool button with an instant pop-up menu, as the main window's "系统设置".
struct TMenuButton {
  // Window has to stay the first member: the initialisers below pass its address as the parent. As
  // the parent it also deletes the button and the menu, so the raw pointers need no delete.
  QWidget Window;
  QToolButton *Button = new QToolButton(&Window);
  QMenu *Menu = new QMenu(&Window);
  TMenuButton() {
    Button->setText(QStringLiteral("系统设置"));
    Menu->addAction(QStringLiteral("自动升级客户端"));
    Button->setMenu(Menu);
    Button->setPopupMode(QToolButton::InstantPopup);
    Window.show();
  }
};

// Watches a menu from before the action that should open it: closes it as
// soon as it shows, also when it runs inside the action itself.
class TMenuWatch {
 public:
  explicit TMenuWatch(QMenu *Imenu) : FMenu(Imenu) {
    // Timers keep firing inside a nested event loop, so the poll also reaches a menu that is
    // executed within the action and would otherwise block the test. The timer is a member, so it
    // stops with the watch and the captured this cannot be used later.
    QObject::connect(&FPoll, &QTimer::timeout, Imenu, [this] {
      if (!FMenu->isVisible()) return;
      // Stays true after the close, so a menu that is already gone still counts as opened.
      Seen = true;
      FMenu->close();
    });
    FPoll.start(5);
  }
  // Processes events until the menu showed; true when it did.
  bool OpensLater() {
    // At most 100 waits of 5 ms, about half a second. A menu that opens ends the loop early; a
    // test that expects no menu pays for the whole time.
    for (int i = 0; i < 100 && !Seen; ++i) QTest::qWait(5);
    return Seen;
  }
  // Public, so that a test can read it without processing any events.
  bool Seen = false;

 private:
  QMenu *FMenu;
  QTimer FPoll;
};

}  // namespace

TEST(LiveLabel, NameAndValueFollowTheText) {
  struct Case {
    const char *caption;
    const char *text;
    const char *name;
  };
  const Case cases[] = {
      {"", "正在连接服务器......", "正在连接服务器......"},
      {"", "连接服务器失败，稍候再试...", "连接服务器失败，稍候再试..."},
      {"注册会员:", "1024", "注册会员:1024"},
      {"在线会员:", "", "在线会员:"},
  };
  for (const Case &c : cases) {
    QLabel label(QStringLiteral("旧的文字"));
    // Both the old text and this explicit name must disappear from the result: a name set by hand
    // would normally win over the label's text.
    label.setAccessibleName(QStringLiteral("状态"));
    // Qt keeps one interface for each object, so SetLiveLabel has to take effect on a label whose
    // interface already exists.
    QAccessible::queryAccessibleInterface(&label);  // an interface made before
    SetLiveLabel(&label, QString::fromUtf8(c.caption));
    SetLiveText(&label, QString::fromUtf8(c.text));
    // The name is the caption followed by the text, "注册会员:" and "1024" giving "注册会员:1024", while
    // the value is the text alone and the description the caption alone. An empty caption
    // therefore gives an empty description.
    EXPECT_EQ(A11yText(&label, QAccessible::Name), QString::fromUtf8(c.name)) << c.text;
    EXPECT_EQ(A11yText(&label, QAccessible::Value), QString::fromUtf8(c.text)) << c.text;
    EXPECT_EQ(A11yText(&label, QAccessible::Description), QString::fromUtf8(c.caption)) << c.text;
    // A plain setText is read as well: nothing is copied at the time of setting.
    label.setText(QStringLiteral("系统准备就绪..."));
    EXPECT_EQ(A11yText(&label, QAccessible::Name), QString::fromUtf8(c.caption) + QStringLiteral("系统准备就绪..."));
    EXPECT_EQ(A11yText(&label, QAccessible::Value), QStringLiteral("系统准备就绪..."));
  }
}

TEST(MenuButton, AccessibilityActionsOpenTheMenuAfterReturning) {
  for (const QString &action :
       {QAccessibleActionInterface::showMenuAction(), QAccessibleActionInterface::pressAction()}) {
    // A fresh button for each action, so a menu opened by the first one cannot count for the
    // second.
    TMenuButton b;
    SetMenuButtonReachable(b.Button);
    QAccessibleInterface *i = QAccessible::queryAccessibleInterface(b.Button);
    ASSERT_TRUE(i && i->actionInterface());
    EXPECT_EQ(i->text(QAccessible::Name), QStringLiteral("系统设置"));
    EXPECT_TRUE(i->state().hasPopup);
    EXPECT_TRUE(i->actionInterface()->actionNames().contains(action)) << action.toStdString();
    // The watch has to run before doAction. If the action executed the menu itself, the poll would
    // close it and set Seen, and the test would fail instead of hanging.
    TMenuWatch watch(b.Menu);
    i->actionInterface()->doAction(action);
    // No events were processed by the test since doAction, so Seen can be true here only if the
    // action ran an event loop of its own.
    EXPECT_FALSE(watch.Seen) << "the action waited for the menu: " << action.toStdString();
    EXPECT_TRUE(watch.OpensLater()) << action.toStdString();
  }
}

TEST(MenuButton, DisabledButtonOffersNoAction) {
  TMenuButton b;
  SetMenuButtonReachable(b.Button);
  // Disabled after the set-up, so the interface has to look at the button's state when it is asked
  // and not when it was made reachable.
  b.Button->setEnabled(false);
  QAccessibleInterface *i = QAccessible::queryAccessibleInterface(b.Button);
  EXPECT_TRUE(i->actionInterface()->actionNames().isEmpty());
  TMenuWatch watch(b.Menu);
  // The action is called although it is not listed, because listing and calling are separate
  // requests: an empty list alone would not keep the menu shut.
  i->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
  EXPECT_FALSE(watch.OpensLater());
}

TEST(MenuButton, EnterAndReturnOpenTheMenu) {
  // Qt reports the main key as Key_Return and the one on the number pad as Key_Enter, so both need
  // handling.
  for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
    TMenuButton b;
    SetMenuButtonReachable(b.Button);
    TMenuWatch watch(b.Menu);
    QTest::keyClick(b.Button, key);
    EXPECT_TRUE(watch.OpensLater()) << key;
  }
}

TEST(DeferredAction, RunsAfterTheSignalReturnedAndStaysGuarded) {
  TScriptedDialogs dlg;
  // While the scope lives, messages go to the scripted dialogs, where the test reads them through
  // Count and Last instead of facing a real box.
  TDialogsScope scope(dlg);
  QPushButton button;
  QObject context;
  int runs = 0;
  bool fail = false;
  ConnectDeferred(&button, &QPushButton::clicked, &context, [&] {
    ++runs;
    if (fail) throw std::runtime_error("保存失败");
  });
  button.click();
  // click() has already returned from the signal, but the action is only queued; it runs in
  // processEvents below.
  EXPECT_EQ(runs, 0);
  QCoreApplication::processEvents();
  EXPECT_EQ(runs, 1);
  // The action captures this flag by reference, so the same connection throws on its second run.
  // It counts before it throws, which is why runs still reaches 2.
  fail = true;
  button.click();
  QCoreApplication::processEvents();
  EXPECT_EQ(runs, 2);
  ASSERT_EQ(dlg.Count(), 1);
  EXPECT_EQ(dlg.Last().Text, QStringLiteral("保存失败"));
}

TEST(DeferredAction, DroppedWhenItsContextIsGone) {
  int runs = 0;
  auto context = std::make_unique<QObject>();
  PostGuarded(context.get(), [&] { ++runs; });
  // The context dies between posting and event processing, so the queued call has to be dropped
  // with it.
  context.reset();
  QCoreApplication::processEvents();
  EXPECT_EQ(runs, 0);
}

TEST(QtTranslations, MessageBoxButtonsReadChinese) {
  if (!QFileInfo::exists(QtTranslationsFile()))
    GTEST_SKIP() << QtTranslationsFile().toStdString() << " is absent (Debian package qt6-translations-l10n)";
  // Install before building the box, so that its standard buttons get their texts through the
  // translator. Without it the comparisons below would say nothing, hence the ASSERT.
  ASSERT_TRUE(InstallQtTranslations());
  QMessageBox box(QMessageBox::Question, QStringLiteral("Vantrel"), QStringLiteral("确认退出系统吗？"),
                  QMessageBox::Ok | QMessageBox::Cancel);
  EXPECT_EQ(box.button(QMessageBox::Ok)->text(), QStringLiteral("确定"));
  EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), QStringLiteral("取消"));
}
