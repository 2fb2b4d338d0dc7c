#pragma once
// The guard of platform/core wired to signals, and the application whose
// every event runs inside it.
#include <QApplication>
#include <QObject>
#include <functional>
#include <utility>

#include "platform/core/Guard.h"

namespace vtl::ui {

using vtl::Guard;
using vtl::PostGuarded;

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
