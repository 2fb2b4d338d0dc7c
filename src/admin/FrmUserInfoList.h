#pragma once
// The member list: created once at start-up and shown and hidden
// afterwards.  Its controls and actions come with the window's own work;
// for now it carries its caption and name so that the start-up order holds.
#include <QDialog>

namespace vtl {

class TFrmUserInfoList : public QDialog {
  Q_OBJECT

 public:
  explicit TFrmUserInfoList(QWidget *Iparent = nullptr);
};

extern TFrmUserInfoList *FrmUserInfoList;

}  // namespace vtl
