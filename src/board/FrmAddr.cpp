/*
 * Names and captions the area maintenance window; its constructor leaves the global FrmAddr
 * unassigned.
 */
#include "board/FrmAddr.h"

namespace vtl {

TFrmAddr *FrmAddr = nullptr;

TFrmAddr::TFrmAddr(QWidget *Iparent) : TFrmPub(Iparent) {
  setObjectName(QStringLiteral("FrmAddr"));
  setWindowTitle(QStringLiteral("地区维护"));
}

}  // namespace vtl
