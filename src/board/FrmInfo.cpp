/*
 * Names and captions the publishing window; the constructor leaves FrmInfo unassigned.
 */
#include "board/FrmInfo.h"

namespace vtl {

TFrmInfo *FrmInfo = nullptr;

TFrmInfo::TFrmInfo(QWidget *Iparent) : TFrmPub(Iparent) {
  setObjectName(QStringLiteral("FrmInfo"));
  setWindowTitle(QStringLiteral("发布信息"));
}

}  // namespace vtl
