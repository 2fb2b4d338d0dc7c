#pragma once
// The client upgrade window "升级客户端": the installed and the offered
// version, the progress of the download and "开始升级".  Created once at
// start-up and shown and hidden afterwards; the log-in shows it when the
// versions differ, the menu item "自动升级客户端" shows it modally.
//
// The installed version (WL_SysSet."updateExe") is advanced by the updater
// once the new files are in place, never when the upgrade starts: a
// download that is aborted or fails its check is offered again.
#include <QDialog>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace vtl {

namespace upgrade {
class TAutoUpgrader;
}

class TUpgradeDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TUpgradeDialog(QWidget *Iparent = nullptr);
  ~TUpgradeDialog() override;

  // What the log-in hands to the upgrade: the installed and the offered
  // version, and the information file on the update server.
  QString LocalVersion;
  QString RemoteVersion;
  QString InfoFileUrl;

  void FormShow();
  void StartClick();
  // Hands the versions and the address to the component and starts it.
  void StartUpgrade();

  QLabel *FWaitText = nullptr;
  QLabel *FCurrentVersion = nullptr;
  QLabel *FProgressText = nullptr;
  QLabel *FNewVersion = nullptr;
  QProgressBar *FProgressBar = nullptr;
  QPushButton *FStart = nullptr;
  QPushButton *butClose = nullptr;
  QTimer *FStartTimer = nullptr;
  upgrade::TAutoUpgrader *FUpgrader = nullptr;
  // Ends the client once the updater runs (it replaces the client's files
  // after the client has ended).  Quits the application unless replaced.
  std::function<void()> EndClient;

 protected:
  void showEvent(QShowEvent *Ievent) override;
  void closeEvent(QCloseEvent *Ievent) override;
  void hideEvent(QHideEvent *Ievent) override;

 private:
  void Configure();
  void SetCaption(const QString &Icaption);
};

extern TUpgradeDialog *GUpgradeDialog;

}  // namespace vtl
