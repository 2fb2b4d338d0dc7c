/*
 * Sets up a dialog's name and its deal request caption; FrmSendBargain starts null.
 */
#include "admin/FrmSendBargain.h"

namespace vtl {

TFrmSendBargain *FrmSendBargain = nullptr;

TFrmSendBargain::TFrmSendBargain(QWidget *Iparent) : QDialog(Iparent) {
  setObjectName(QStringLiteral("FrmSendBargain"));
  setWindowTitle(QStringLiteral("接收到的成交请求"));
}

}  // namespace vtl
