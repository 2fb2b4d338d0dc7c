#pragma once
// The forced log-out notice: the account logged in elsewhere; log in again
// (a new client process) or leave.
#include <QDialog>
#include <QStringList>
#include <functional>

class QPushButton;

namespace vtl {

class TForcedLogoutDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TForcedLogoutDialog(QWidget *Iparent = nullptr);

  void butCloseClick();
  void QuitClick();

  QPushButton *butClose = nullptr;
  QPushButton *FQuit = nullptr;

  // Starts a new client process; false when it could not be started.
  // Replaceable so that tests see the restart without a second client.
  static std::function<bool(const QString &Iprogram, const QStringList &Iarguments)> StartProgram;
  // Ends the application; replaceable for the same reason.
  static std::function<void()> Terminate;
};

extern TForcedLogoutDialog *GForcedLogoutDialog;

// The client program beside this one.
QString ClientProgramPath();

// The option that tells a client it replaces the process whose id follows: it
// waits for that one to let go of the local database before it compacts it.
inline constexpr char kRestartOfOption[] = "restart-of";
// The arguments of the client that replaces this process.
QStringList RestartArguments();

}  // namespace vtl
