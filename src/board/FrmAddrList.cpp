/*
 * Gives the place picker its name and caption; the constructor does not set FrmAddrList.
 */
#include "board/FrmAddrList.h"

namespace vtl {

TFrmAddrList *FrmAddrList = nullptr;

TFrmAddrList::TFrmAddrList(QWidget *Iparent) : TFrmPub(Iparent) {
  setObjectName(QStringLiteral("FrmAddrList"));
  setWindowTitle(QStringLiteral("选择出发地/目的地"));
}

}  // namespace vtl
