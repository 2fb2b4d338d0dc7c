#pragma once
// The member record window: created once at start-up and shown and hidden
// afterwards.  Its controls and actions come with the window's own work;
// for now it carries its caption and name so that the start-up order holds.
#include "platform/ui/FrmPub.h"

namespace vtl {

class TFrmUserInfo : public TFrmPub {
  Q_OBJECT

 public:
  explicit TFrmUserInfo(QWidget *Iparent = nullptr);
};

extern TFrmUserInfo *FrmUserInfo;

}  // namespace vtl
