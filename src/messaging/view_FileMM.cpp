/*
 * Gives the file manager dialog its object name and caption; the global pointer starts null.
 */
#include "messaging/view_FileMM.h"

namespace vtl {

Tview_FileMM *view_FileMM = nullptr;

Tview_FileMM::Tview_FileMM(QWidget *Iparent) : QDialog(Iparent) {
  setObjectName(QStringLiteral("view_FileMM"));
  setWindowTitle(QStringLiteral("文件管理"));
}

}  // namespace vtl
