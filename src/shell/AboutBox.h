#pragma once
// The about box: logo, product name and version, web address, company and
// legal notice (the texts are settings).
#include "platform/ui/BaseWindow.h"

namespace vtl {

class TFrmAbout : public TFrmPub {
  Q_OBJECT

 public:
  explicit TFrmAbout(QWidget *Iparent = nullptr);
  void FormShow() override;
};

extern TFrmAbout *FrmAbout;

}  // namespace vtl
