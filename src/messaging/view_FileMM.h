#pragma once
// The file manager: created once at start-up and shown and hidden
// afterwards.  Its controls and actions come with the window's own work;
// for now it carries its caption and name so that the start-up order holds.
#include <QDialog>

namespace vtl {

class Tview_FileMM : public QDialog {
  Q_OBJECT

 public:
  explicit Tview_FileMM(QWidget *Iparent = nullptr);
};

extern Tview_FileMM *view_FileMM;

}  // namespace vtl
