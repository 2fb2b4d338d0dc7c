/*
 * Drives Qt widgets with synthetic mouse and key events, so tests pass through the same signals as
 * a user's actions. The overloads taking a root and a name look the control up with Control, which
 * records the failure when it finds nothing; the null then simply comes back as false. An action
 * that opens a modal window blocks, so a TModalAnswer must be created before it. Its timer then
 * fires inside the modal window's own event loop.
 */
#include "support/Ui.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <chrono>

namespace vtl::test {

QApplication &AppInTempFolder(const char *Iprogram) {
  // QApplication keeps references to argc and argv, so these and the bytes behind them must live
  // as long as it does. Only the first call's Iprogram counts.
  static int argc = 1;
  static QByteArray name = Iprogram;
  static char *argv[] = {name.data(), nullptr};
  static QTemporaryDir appDir;
  static QApplication *app = [] {
    // Set before the application is built, so code that reads it during start-up already finds the
    // folder.
    qputenv("VTL_APP_DIR", appDir.path().toUtf8());
    return new QApplication(argc, argv);
  }();
  return *app;
}

bool Click(QWidget *Icontrol) {
  if (!Icontrol) return false;
  if (!Icontrol->isVisible() || !Icontrol->isEnabled()) {
    ADD_FAILURE() << "control " << Icontrol->objectName().toStdString() << " is "
                  << (Icontrol->isVisible() ? "disabled" : "hidden");
    return false;
  }
  QTest::mouseClick(Icontrol, Qt::LeftButton, Qt::NoModifier, Icontrol->rect().center());
  // An action may finish in a queued call; let it run as it would for a user.
  QCoreApplication::processEvents();
  return true;
}

bool Click(const QWidget *Iroot, const QString &Iname) { return Click(Control(Iroot, Iname)); }

bool Tick(QAbstractButton *Ibox, bool Ion) {
  if (!Ibox) return false;
  // A box already in state Ion succeeds without a click, even when hidden or disabled.
  return Ibox->isChecked() == Ion || Click(Ibox);
}

bool TypeInto(QWidget *Icontrol, const QString &Itext) {
  if (!Icontrol) return false;
  Icontrol->setFocus(Qt::OtherFocusReason);
  if (auto *edit = qobject_cast<QLineEdit *>(Icontrol)) {
    edit->selectAll();
    if (edit->hasSelectedText()) QTest::keyClick(Icontrol, Qt::Key_Backspace);
  }
  QTest::keyClicks(Icontrol, Itext);
  QCoreApplication::processEvents();
  return true;
}

bool TypeInto(const QWidget *Iroot, const QString &Iname, const QString &Itext) {
  return TypeInto(Control(Iroot, Iname), Itext);
}

struct TModalAnswer::TState {
  std::function<void(QWidget *)> Answer;
  std::chrono::steady_clock::time_point End;
  QTimer Timer;
  bool Answered = false;
};

TModalAnswer::TModalAnswer(std::function<void(QWidget *)> Ianswer, int Ims) : FState(new TState) {
  FState->Answer = std::move(Ianswer);
  FState->End = std::chrono::steady_clock::now() + std::chrono::milliseconds(Ims);
  FState->Timer.setInterval(10);
  // Captures the state, not this. Timer is part of that state, so deleting FState also ends the
  // connection.
  QObject::connect(&FState->Timer, &QTimer::timeout, [s = FState] {
    if (QWidget *modal = QApplication::activeModalWidget()) {
      // Stopped before the answer runs: the answer may process events itself, and another tick
      // would then answer a second time.
      s->Timer.stop();
      s->Answered = true;
      s->Answer(modal);
    } else if (std::chrono::steady_clock::now() >= s->End) {
      s->Timer.stop();
    }
  });
  FState->Timer.start();
}

TModalAnswer::~TModalAnswer() { delete FState; }

bool TModalAnswer::Answered() const { return FState->Answered; }

bool PressBoxButton(QWidget *Ibox, const QString &Itext) {
  if (!Ibox) return false;
  for (QAbstractButton *b : Ibox->findChildren<QAbstractButton *>()) {
    // '&' marks the shortcut key, so "&OK" matches "OK".
    if (b->text().remove(QLatin1Char('&')) == Itext) {
      b->click();
      return true;
    }
  }
  return false;
}

}  // namespace vtl::test
