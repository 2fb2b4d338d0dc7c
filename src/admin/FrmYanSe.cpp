/*
 * Sets up the font and colour form's name and caption; FrmYanSe starts null.
 */
#include "admin/FrmYanSe.h"

namespace vtl {

TFrmYanSe *FrmYanSe = nullptr;

TFrmYanSe::TFrmYanSe(QWidget *Iparent) : TFrmPub(Iparent) {
  setObjectName(QStringLiteral("FrmYanSe"));
  setWindowTitle(QStringLiteral("设置字体及颜色"));
}

}  // namespace vtl
