/*
 * Turns what an action throws into silence or an error box.
 */
#include "platform/core/Guard.h"

#include <exception>

#include "platform/core/Dialogs.h"

namespace vtl {

bool Guard(const std::function<void()> &Iaction) {
  try {
    Iaction();
    return true;
  } catch (const EAbort &) {
    // The action ended on purpose; whoever aborted has already spoken.
  } catch (const std::exception &e) {
    ShowError(QString::fromUtf8(e.what()));
  } catch (...) {
    ShowError(QStringLiteral("未知错误"));
  }
  return false;
}

void PostGuarded(const QObject *Icontext, std::function<void()> Iaction) {
  // The queued call owns the action, since the caller's may be gone when it runs. The cast is
  // there because invokeMethod takes a non-const receiver.
  QMetaObject::invokeMethod(
      const_cast<QObject *>(Icontext), [action = std::move(Iaction)] { Guard(action); }, Qt::QueuedConnection);
}

}  // namespace vtl
