#include "shell/forms/FrmGuangGao.h"

namespace vtl {

TFrmGuangGao *FrmGuangGao = nullptr;

TFrmGuangGao::TFrmGuangGao(QWidget *Iparent) : QDialog(Iparent) {
  setObjectName(QStringLiteral("FrmGuangGao"));
}

}  // namespace vtl
