/*
 * Names and captions the driving map window; the constructor leaves FrmDiTu unassigned.
 */
#include "board/FrmDiTu.h"

namespace vtl {

TFrmDiTu *FrmDiTu = nullptr;

TFrmDiTu::TFrmDiTu(QWidget *Iparent) : TFrmPub(Iparent) {
  setObjectName(QStringLiteral("FrmDiTu"));
  setWindowTitle(QStringLiteral("驾车导航地图"));
}

}  // namespace vtl
