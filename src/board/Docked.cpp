/*
 * Finds the stacked widget two parents above a docked window and flips it to index 0, leaving
 * top-level windows alone.
 */
#include "board/Docked.h"

#include <QStackedWidget>

namespace vtl::board {

void LeaveHostPage(QWidget *Iwindow) {
  QWidget *page = Iwindow->isWindow() ? nullptr : Iwindow->parentWidget();
  auto *pages = page ? qobject_cast<QStackedWidget *>(page->parentWidget()) : nullptr;
  if (pages && pages->currentWidget() == page && page->isVisible() && pages->currentIndex() != 0)
    pages->setCurrentIndex(0);
}

}  // namespace vtl::board
