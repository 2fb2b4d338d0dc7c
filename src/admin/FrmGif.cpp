/*
 * Sets up a dialog with its name and caption; FrmGif starts null.
 */
#include "admin/FrmGif.h"

namespace vtl {

TFrmGif *FrmGif = nullptr;

TFrmGif::TFrmGif(QWidget *Iparent) : QDialog(Iparent) {
  setObjectName(QStringLiteral("FrmGif"));
  setWindowTitle(QStringLiteral("升级客户端"));
}

}  // namespace vtl
