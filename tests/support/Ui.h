#pragma once
// Acting on windows as a user does: find a control by its object name, click
// it, type into it, and answer a modal window that the action opens.  A
// missing control fails the test with its name instead of crashing it.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QString>
#include <QWidget>
#include <functional>

namespace vtl::test {

// The descendant of Iroot named Iname; a failure (and null) when absent.
template <typename T = QWidget>
T *Control(const QWidget *Iroot, const QString &Iname) {
  T *w = Iroot ? Iroot->findChild<T *>(Iname) : nullptr;
  if (!w)
    ADD_FAILURE() << "no control " << Iname.toStdString() << " in "
                  << (Iroot ? Iroot->objectName().toStdString() : std::string("(null)"));
  return w;
}

// The test program's one application object, created on first use with a
// temporary folder of its own as the program folder (VTL_APP_DIR), so that
// files the windows keep beside the program stay out of the build tree.
QApplication &AppInTempFolder(const char *Iprogram);

// Clicks the centre of a control with the left mouse button; the control
// must be visible and enabled, as for a user.  False (with a failure) when
// the click cannot happen.
bool Click(QWidget *Icontrol);
bool Click(const QWidget *Iroot, const QString &Iname);

// Clicks a check box when it is not already in state Ion.
bool Tick(QAbstractButton *Ibox, bool Ion);

// Gives Icontrol the focus, clears what it holds and types Itext.
bool TypeInto(QWidget *Icontrol, const QString &Itext);
bool TypeInto(const QWidget *Iroot, const QString &Iname, const QString &Itext);

// Runs Ianswer on the next modal window that opens within Ims, from inside
// its own event loop (the action that opens it blocks until it closes).
// Returns at once; TModalAnswer::Answered says whether it ran.  The wait is
// long by default: a dialog that opens after the answer gave up would block
// its test until the test's time limit, and a loaded machine may take
// seconds to get there.
class TModalAnswer {
 public:
  explicit TModalAnswer(std::function<void(QWidget *)> Ianswer, int Ims = 60000);
  ~TModalAnswer();
  bool Answered() const;

 private:
  struct TState;
  TState *FState;
};

// Presses the button of a modal message box whose text is Itext
// (e.g. "确定", "取消"); false when there is none.
bool PressBoxButton(QWidget *Ibox, const QString &Itext);

}  // namespace vtl::test
