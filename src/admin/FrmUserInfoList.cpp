/*
 * Sets up a plain dialog's name and member management caption; FrmUserInfoList starts null.
 */
#include "admin/FrmUserInfoList.h"

namespace vtl {

TFrmUserInfoList *FrmUserInfoList = nullptr;

TFrmUserInfoList::TFrmUserInfoList(QWidget *Iparent) : QDialog(Iparent) {
  setObjectName(QStringLiteral("FrmUserInfoList"));
  setWindowTitle(QStringLiteral("会员管理"));
}

}  // namespace vtl
