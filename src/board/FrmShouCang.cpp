/*
 * Gives the favourites window its name and caption; the constructor does not set FrmShouCang.
 */
#include "board/FrmShouCang.h"

namespace vtl {

TFrmShouCang *FrmShouCang = nullptr;

TFrmShouCang::TFrmShouCang(QWidget *Iparent) : TFrmPub(Iparent) {
  setObjectName(QStringLiteral("FrmShouCang"));
  setWindowTitle(QStringLiteral("整理收藏夹"));
}

}  // namespace vtl
