/*
 * Gives the board management window its name and caption; the constructor does not set
 * FrmForuminfo.
 */
#include "board/FrmForuminfo.h"

namespace vtl {

TFrmForuminfo *FrmForuminfo = nullptr;

TFrmForuminfo::TFrmForuminfo(QWidget *Iparent) : TFrmPub(Iparent) {
  setObjectName(QStringLiteral("FrmForuminfo"));
  setWindowTitle(QStringLiteral("版块管理"));
}

}  // namespace vtl
