/*
 * Sets up the member form's name and caption; FrmUserInfo starts out null.
 */
#include "admin/FrmUserInfo.h"

namespace vtl {

TFrmUserInfo *FrmUserInfo = nullptr;

TFrmUserInfo::TFrmUserInfo(QWidget *Iparent) : TFrmPub(Iparent) {
  setObjectName(QStringLiteral("FrmUserInfo"));
  setWindowTitle(QStringLiteral("用户资料"));
}

}  // namespace vtl
