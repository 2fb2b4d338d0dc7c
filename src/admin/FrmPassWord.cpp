/*
 * Sets up the password form's name and caption; FrmPassWord starts out null.
 */
#include "admin/FrmPassWord.h"

namespace vtl {

TFrmPassWord *FrmPassWord = nullptr;

TFrmPassWord::TFrmPassWord(QWidget *Iparent) : TFrmPub(Iparent) {
  setObjectName(QStringLiteral("FrmPassWord"));
  setWindowTitle(QStringLiteral("修改密码"));
}

}  // namespace vtl
