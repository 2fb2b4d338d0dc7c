/*
 * Names and captions the listing detail window; the constructor leaves FrmVInfo unassigned.
 */
#include "board/FrmVInfo.h"

namespace vtl {

TFrmVInfo *FrmVInfo = nullptr;

TFrmVInfo::TFrmVInfo(QWidget *Iparent) : TFrmPub(Iparent) {
  setObjectName(QStringLiteral("FrmVInfo"));
  setWindowTitle(QStringLiteral("信息内容"));
}

}  // namespace vtl
