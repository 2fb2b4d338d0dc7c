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
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTabBar>
#include <QTextEdit>

#include "ShellFixture.h"
#include "shell/AppForms.h"
#include "shell/FrmLogin.h"
#include "shell/FrmMain.h"
#include "shell/FrmSplash.h"
#include "shell/ShellSettings.h"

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
  new TFrmSplash;
  GShellSettings().DataBasePort = SharedServer().DataBasePort();
  CreateAppForms();  // the main window first, connected to the demo server
  ASSERT_TRUE(FrmMain);
  ASSERT_TRUE(WaitReady()) << State().toStdString();

  QList<QWidget *> windows = CreatedForms();
  windows << FrmLogin.data() << FrmSplash.data();
  ASSERT_GE(windows.size(), 26);
  for (QWidget *window : windows) {
    ASSERT_TRUE(window);
    // The scratch editor of the friends window is never shown to anyone.
    if (window->objectName() == QLatin1String("TempForm")) continue;
    SCOPED_TRACE(window->objectName().toStdString());
    const QStringList missing = MissingNames(window);
    EXPECT_TRUE(missing.isEmpty()) << missing.join(QLatin1Char('\n')).toStdString();
  }
}

}  // namespace
}  // namespace vtl::test
