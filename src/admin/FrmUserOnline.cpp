/*
 * Sets up a dialog with a name only; FrmUserOnline starts null.
 */
#include "shell/forms/FrmUserOnline.h"

namespace vtl {

TFrmUserOnline *FrmUserOnline = nullptr;

TFrmUserOnline::TFrmUserOnline(QWidget *Iparent) : QDialog(Iparent) {
  setObjectName(QStringLiteral("FrmUserOnline"));
}

}  // namespace vtl
