#pragma once
// The one guard around every user action and every handler of a background
// run: an EAbort ends the action silently, any other exception shows its
// text in the error box.  Nothing thrown by a handler crosses the event loop.
#include <QObject>
#include <functional>

namespace vtl {

// Runs Iaction; true when it completed without an exception.
bool Guard(const std::function<void()> &Iaction);

// Runs Iaction inside Guard from Icontext's event loop, after the caller has
// returned; dropped when Icontext is gone by then.  A user action that may
// ask a question runs this way, so that whatever pressed the control (a
// click, a key, a screen reader's press action) is answered at once and the
// message box's loop is not nested in that call.
void PostGuarded(const QObject *Icontext, std::function<void()> Iaction);

}  // namespace vtl
