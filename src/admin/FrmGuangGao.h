#pragma once
// The advert maintenance window: created once at start-up and shown and hidden
// afterwards.  Its controls and actions come with the window's own work;
// for now it carries its caption and name so that the start-up order holds.
#include <QDialog>

namespace vtl {

class TFrmGuangGao : public QDialog {
  Q_OBJECT

 public:
  explicit TFrmGuangGao(QWidget *Iparent = nullptr);
};

extern TFrmGuangGao *FrmGuangGao;

}  // namespace vtl
