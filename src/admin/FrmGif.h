#pragma once
// The client upgrade window: created once at start-up and shown and hidden
// afterwards.  Its controls and actions come with the window's own work;
// for now it carries its caption and name so that the start-up order holds.
#include <QDialog>

namespace vtl {

class TFrmGif : public QDialog {
  Q_OBJECT

 public:
  explicit TFrmGif(QWidget *Iparent = nullptr);

  // What the log-in hands to the upgrade: the installed and the offered
  // version, and the information file on the update server.
  QString LocalVersion;
  QString RemoteVersion;
  QString InfoFileUrl;
};

extern TFrmGif *FrmGif;

}  // namespace vtl
