#include "admin/OnlineStatisticsWindow.h"

namespace vtl {

TOnlineStatisticsWindow *GOnlineStatisticsWindow = nullptr;

TOnlineStatisticsWindow::TOnlineStatisticsWindow(QWidget *Iparent) : QDialog(Iparent) {
  setObjectName(QStringLiteral("FrmUserOnline"));
  // No caption of its own: it is named after the menu item that opens it.
  setAccessibleName(QStringLiteral("会员在线统计"));
}

}  // namespace vtl
