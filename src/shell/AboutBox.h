#pragma once
// The about box: logo, product name and version, web address, company and
// legal notice (the texts are settings).
#include "platform/ui/BaseWindow.h"

namespace vtl {

class TAboutBox : public TBaseWindow {
  Q_OBJECT

 public:
  explicit TAboutBox(QWidget *Iparent = nullptr);
  void FormShow() override;
};

extern TAboutBox *GAboutBox;

}  // namespace vtl
