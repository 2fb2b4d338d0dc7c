#pragma once
// The online statistics window: created once at start-up and shown and hidden
// afterwards.  Its controls and actions come with the window's own work;
// for now it carries its caption and name so that the start-up order holds.
#include <QDialog>

namespace vtl {

class TOnlineStatisticsWindow : public QDialog {
  Q_OBJECT

 public:
  explicit TOnlineStatisticsWindow(QWidget *Iparent = nullptr);
};

extern TOnlineStatisticsWindow *GOnlineStatisticsWindow;

}  // namespace vtl
