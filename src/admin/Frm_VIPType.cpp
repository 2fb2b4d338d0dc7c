/*
 * Sets up the member type form's name and caption; Frm_VIPType starts null.
 */
#include "admin/Frm_VIPType.h"

namespace vtl {

TFrm_VIPType *Frm_VIPType = nullptr;

TFrm_VIPType::TFrm_VIPType(QWidget *Iparent) : TFrmPub(Iparent) {
  setObjectName(QStringLiteral("Frm_VIPType"));
  setWindowTitle(QStringLiteral("会员类型"));
}

}  // namespace vtl
