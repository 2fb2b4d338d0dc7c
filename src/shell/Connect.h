#pragma once
// Connects a signal to an action that takes none of its arguments, run
// inside the guard of every user action.
#include <QObject>

#include <utility>

#include "platform/ui/Guard.h"

namespace vtl {

template <typename Sender, typename Signal, typename Fn>
QMetaObject::Connection OnSignal(const Sender *Isender, Signal Isignal, const QObject *Icontext, Fn Ifn) {
  return QObject::connect(Isender, Isignal, Icontext, [fn = std::move(Ifn)] { ui::Guard(fn); });
}

}  // namespace vtl
