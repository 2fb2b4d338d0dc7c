#pragma once
// The one guard around every user action: an EAbort ends the action
// silently, any other exception shows its text in the error box.  Nothing
// thrown by a handler crosses the Qt event loop.
#include <QApplication>
#include <QObject>
#include <functional>
#include <utility>

namespace vtl::ui {

// Runs Iaction; true when it completed without an exception.
bool Guard(const std::function<void()> &Iaction);

// Runs Iaction inside Guard from Icontext's event loop, after the caller has
// returned; dropped when Icontext is gone by then.  A user action that may
// ask a question runs this way, so that whatever pressed the control (a
// click, a key, a screen reader's press action) is answered at once and the
// message box's loop is not nested in that call.
void PostGuarded(const QObject *Icontext, std::function<void()> Iaction);

// Connects Isignal of Isender to Ifn, run inside Guard, in Icontext's thread.
template <typename Sender, typename Signal, typename Fn>
QMetaObject::Connection ConnectGuarded(const Sender *Isender, Signal Isignal, const QObject *Icontext, Fn Ifn) {
  return QObject::connect(Isender, Isignal, Icontext, [fn = std::move(Ifn)](auto &&...Iargs) {
    Guard([&] { fn(std::forward<decltype(Iargs)>(Iargs)...); });
  });
}

// Connects Isignal of Isender to Ifn, run through PostGuarded.
template <typename Sender, typename Signal, typename Fn>
QMetaObject::Connection ConnectDeferred(const Sender *Isender, Signal Isignal, const QObject *Icontext, Fn Ifn) {
  return QObject::connect(Isender, Isignal, Icontext, [Icontext, fn = std::move(Ifn)] { PostGuarded(Icontext, fn); });
}

// An application whose event delivery runs inside Guard, so that an
// exception from any handler becomes an error box instead of ending the
// program.
class TGuardedApplication : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject *Ireceiver, QEvent *Ievent) override;
};

}  // namespace vtl::ui
