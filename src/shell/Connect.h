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

// The same for a control that starts a user action which may show a message
// box: the action runs from the event loop once the click (or a reader's
// press) has returned.
template <typename Sender, typename Signal, typename Fn>
QMetaObject::Connection OnClick(const Sender *Isender, Signal Isignal, const QObject *Icontext, Fn Ifn) {
  return ui::ConnectDeferred(Isender, Isignal, Icontext, std::move(Ifn));
}

}  // namespace vtl
