/*
 * Delivers application events inside Guard; an event whose handler throws reports false.
 */
#include "platform/ui/Guard.h"

namespace vtl::ui {

bool TGuardedApplication::notify(QObject *Ireceiver, QEvent *Ievent) {
  bool handled = false;
  Guard([&] { handled = QApplication::notify(Ireceiver, Ievent); });
  return handled;
}

}  // namespace vtl::ui
