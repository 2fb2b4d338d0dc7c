// Every window the program creates, and every control in it that a user can
// act on or read, carries an object name (tests and readers of the code find
// it by that) and an accessible name (what a screen reader speaks).
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTabBar>
#include <QTextEdit>
#include <QToolButton>

#include "ShellFixture.h"
#include "board/BoardBar.h"
#include "board/PlaceTree.h"
#include "local/DataModule.h"
#include "platform/ui/DataSetTreeModel.h"
#include "session/SessionState.h"
#include "shell/AppForms.h"
#include "shell/LoginWindow.h"
#include "shell/MainWindow.h"
#include "shell/ShellSettings.h"
#include "shell/SplashWindow.h"
#include "support/Ui.h"
#include "support/Wait.h"

namespace vtl::test {
namespace {

QString AccessibleName(QWidget *Iw) {
  QAccessibleInterface *a = QAccessible::queryAccessibleInterface(Iw);
  return a ? a->text(QAccessible::Name).trimmed() : QString();
}

// Parts that Qt builds inside a control (a spin box's edit, a view's
// scroll bars and headers, a combo's list) are the control's own business.
bool InsideCompositeControl(const QWidget *Iw, const QWidget *Iwindow) {
  for (const QWidget *p = Iw->parentWidget(); p && p != Iwindow; p = p->parentWidget()) {
    if (qobject_cast<const QAbstractSpinBox *>(p) || qobject_cast<const QComboBox *>(p) ||
        qobject_cast<const QAbstractItemView *>(p) || p->objectName().startsWith(QLatin1String("qt_")))
      return true;
  }
  return Iw->objectName().startsWith(QLatin1String("qt_"));
}

// A control a user acts on, or a label that shows something to read.
bool UserFacing(QWidget *Iw) {
  if (auto *label = qobject_cast<QLabel *>(Iw))
    return !label->text().isEmpty() || !label->pixmap().isNull() || label->movie();
  return qobject_cast<QAbstractButton *>(Iw) || qobject_cast<QLineEdit *>(Iw) || qobject_cast<QTextEdit *>(Iw) ||
         qobject_cast<QPlainTextEdit *>(Iw) || qobject_cast<QAbstractSpinBox *>(Iw) || qobject_cast<QComboBox *>(Iw) ||
         qobject_cast<QAbstractItemView *>(Iw) || qobject_cast<QProgressBar *>(Iw) ||
         qobject_cast<QAbstractSlider *>(Iw) || qobject_cast<QTabBar *>(Iw);
}

// What is missing on Iwindow and its controls, one line each.
QStringList MissingNames(QWidget *Iwindow) {
  QStringList out;
  if (Iwindow->objectName().isEmpty()) out << QStringLiteral("window without object name");
  if (AccessibleName(Iwindow).isEmpty()) out << QStringLiteral("window without accessible name");
  for (QWidget *w : Iwindow->findChildren<QWidget *>()) {
    if (InsideCompositeControl(w, Iwindow) || !UserFacing(w)) continue;
    const QString what = QString::fromLatin1(w->metaObject()->className());
    if (w->objectName().isEmpty())
      out << what + QStringLiteral(" \"") + AccessibleName(w) + QStringLiteral("\" without object name");
    if (AccessibleName(w).isEmpty())
      out << what + QLatin1Char(' ') + w->objectName() + QStringLiteral(" without accessible name");
  }
  return out;
}

class AccessibleNamesTest : public TShellFixture {};

TEST_F(AccessibleNamesTest, EveryWindowAndControlIsNamed) {
  // The splash closes itself once its time is up, which a loaded machine
  // may reach before the log-in is ready: it is looked at while it shows.
  auto *splash = new TSplashWindow;
  EXPECT_TRUE(MissingNames(splash).isEmpty()) << MissingNames(splash).join(QLatin1Char('\n')).toStdString();
  GShellSettings().DataBasePort = SharedServer().DataBasePort();
  CreateAppForms();  // the main window first, connected to the demo server
  ASSERT_TRUE(GMainWindow);
  ASSERT_TRUE(WaitReady()) << State().toStdString();

  QList<QWidget *> windows = CreatedForms();
  windows << GLoginWindow.data();
  ASSERT_GE(windows.size(), 25);
  for (QWidget *window : windows) {
    ASSERT_TRUE(window);
    // The scratch editor of the friends window is never shown to anyone.
    if (window->objectName() == QLatin1String("TempForm")) continue;
    SCOPED_TRACE(window->objectName().toStdString());
    const QStringList missing = MissingNames(window);
    EXPECT_TRUE(missing.isEmpty()) << missing.join(QLatin1Char('\n')).toStdString();
  }
}

// The main window once an administrator has logged in: the board bar, the
// menus, the place trees and the picture buttons as a reader meets them.
TEST_F(AccessibleNamesTest, MainWindowAfterLogInIsNamed) {
  CreateMainWindow(SharedServer().DataBasePort());
  ASSERT_TRUE(WaitReady()) << State().toStdString();
  TypeInto(GLoginWindow, QStringLiteral("UserName"), QStringLiteral("admin"));
  TypeInto(GLoginWindow, QStringLiteral("Password"), QStringLiteral("admin888"));
  ASSERT_TRUE(Click(GLoginWindow, QStringLiteral("butLogin")));
  ASSERT_TRUE(WaitFor([] { return !GLoginWindow && !GLoggingIn; }, 20000));
  ASSERT_TRUE(WaitFor([] { return !GMainWindow->AddrRefreshRunning() && !GDataModule->AddrRefreshPending(); }, 30000));

  const QStringList missing = MissingNames(GMainWindow);
  EXPECT_TRUE(missing.isEmpty()) << missing.join(QLatin1Char('\n')).toStdString();
  // Board buttons by board name; their menus' items by board name.
  const std::vector<QToolButton *> boards = GMainWindow->rzToolMain->Buttons();
  ASSERT_EQ(boards.size(), 3u);
  const char *const names[] = {"海运", "陆运", "空运"};
  for (size_t i = 0; i < boards.size(); ++i) {
    EXPECT_EQ(AccessibleName(boards[i]), QString::fromUtf8(names[i]));
    for (QAction *a : boards[i]->menu()->actions()) EXPECT_FALSE(a->text().trimmed().isEmpty());
  }
  // Toolbar buttons by caption, picture buttons by their action.
  const struct {
    const char *Control, *Name;
  } controls[] = {
      {"RzToolButton4", "我的发布"}, {"butSysSet", "系统设置"}, {"butQiYeKu", "企业库"},  {"butClose", "退出系统"},
      {"butGuoLv", "过滤"},          {"butFind", "搜索"},       {"butChuFaDi", "出发地"}, {"ButMuDiDi", "目的地"},
      {"butSendInfo", "发布信息"},   {"TV", "出发地"}};
  for (const auto &c : controls) {
    SCOPED_TRACE(c.Control);
    QWidget *w = Control(GMainWindow, QLatin1String(c.Control));
    ASSERT_TRUE(w);
    EXPECT_EQ(AccessibleName(w), QString::fromUtf8(c.Name));
  }
  // A combo box speaks its value; its name is what its label says.
  EXPECT_EQ(Control(GMainWindow, QStringLiteral("LoopChuFa"))->accessibleName(), QStringLiteral("出发地"));
  EXPECT_EQ(Control(GMainWindow, QStringLiteral("cxComboBox1"))->accessibleName(), QStringLiteral("时间"));
  for (QAction *a : GMainWindow->FrmPM->actions()) {
    if (a->isSeparator()) continue;
    EXPECT_FALSE(a->text().isEmpty()) << a->objectName().toStdString();
  }
  // Tree items by place name, as the reader gets them from the tree.
  for (board::TPlaceTree *tree : {GMainWindow->FDepartureTree, GMainWindow->FDestinationTree}) {
    SCOPED_TRACE(tree->objectName().toStdString());
    if (!tree->isVisible()) GMainWindow->ButMuDiDiClick();
    ASSERT_TRUE(tree->isVisible());
    ui::TDataSetTreeModel *model = tree->Model();
    ASSERT_GT(model->rowCount(), 2);
    for (int r = 0; r < model->rowCount(); ++r) {
      const QModelIndex i = model->index(r, 0);
      EXPECT_EQ(i.data(Qt::AccessibleTextRole).toString(), i.data(Qt::DisplayRole).toString());
      EXPECT_FALSE(i.data(Qt::AccessibleTextRole).toString().isEmpty());
    }
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(tree);
    ASSERT_TRUE(a);
    bool spoken = false;
    for (int c = 0; c < a->childCount() && !spoken; ++c)
      if (QAccessibleInterface *child = a->child(c)) spoken = child->text(QAccessible::Name) == QStringLiteral("全部");
    EXPECT_TRUE(spoken);
  }
}

}  // namespace
}  // namespace vtl::test
