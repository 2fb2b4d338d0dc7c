#include "admin/FrmGuangGao.h"

namespace vtl {

TFrmGuangGao *FrmGuangGao = nullptr;

TFrmGuangGao::TFrmGuangGao(QWidget *Iparent) : QDialog(Iparent) {
  setObjectName(QStringLiteral("FrmGuangGao"));
  // No caption of its own: it is named after the menu item that opens it.
  setAccessibleName(QStringLiteral("广告管理"));
}

}  // namespace vtl
