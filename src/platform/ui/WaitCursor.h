#pragma once
// The wait cursor for the life of a scope (a read the user waits for).
#include <QGuiApplication>

namespace vtl::ui {

class TWaitCursor {
 public:
  TWaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TWaitCursor() { QGuiApplication::restoreOverrideCursor(); }
  TWaitCursor(const TWaitCursor &) = delete;
  TWaitCursor &operator=(const TWaitCursor &) = delete;
};

}  // namespace vtl::ui
