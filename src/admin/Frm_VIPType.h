#pragma once
// The member-type window: created once at start-up and shown and hidden
// afterwards.  Its controls and actions come with the window's own work;
// for now it carries its caption and name so that the start-up order holds.
#include "platform/ui/FrmPub.h"

namespace vtl {

class TFrm_VIPType : public TFrmPub {
  Q_OBJECT

 public:
  explicit TFrm_VIPType(QWidget *Iparent = nullptr);
};

extern TFrm_VIPType *Frm_VIPType;

}  // namespace vtl
