#pragma once
// The listing detail window: created once at start-up and shown and hidden
// afterwards.  Its controls and actions come with the window's own work;
// for now it carries its caption and name so that the start-up order holds.
#include "platform/ui/FrmPub.h"

namespace vtl {

class TFrmVInfo : public TFrmPub {
  Q_OBJECT

 public:
  explicit TFrmVInfo(QWidget *Iparent = nullptr);
};

extern TFrmVInfo *FrmVInfo;

}  // namespace vtl
