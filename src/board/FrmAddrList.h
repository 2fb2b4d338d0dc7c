#pragma once
// The place picker: created once at start-up and shown and hidden
// afterwards.  Its controls and actions come with the window's own work;
// for now it carries its caption and name so that the start-up order holds.
#include "platform/ui/FrmPub.h"

namespace vtl {

class TFrmAddrList : public TFrmPub {
  Q_OBJECT

 public:
  explicit TFrmAddrList(QWidget *Iparent = nullptr);
};

extern TFrmAddrList *FrmAddrList;

}  // namespace vtl
