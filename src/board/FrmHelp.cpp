/*
 * Names and captions a help window; the constructor leaves FrmHelp unassigned.
 */
#include "board/FrmHelp.h"

namespace vtl {

TFrmHelp *FrmHelp = nullptr;

TFrmHelp::TFrmHelp(QWidget *Iparent) : TFrmPub(Iparent) {
  setObjectName(QStringLiteral("FrmHelp"));
  setWindowTitle(QStringLiteral("帮助"));
}

}  // namespace vtl
