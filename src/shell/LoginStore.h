#pragma once
// The remembered log-in: name and choices in the user's settings
// (organisation "VTLClient", group "Login"), the password in the credential
// store, and the start-with-the-desktop entry.
#include <QString>
#include <functional>
#include <optional>

#include "shell/CredentialStore.h"

namespace vtl {

struct TLoginValues {
  QString UserName;
  std::optional<bool> SavePass;
  std::optional<bool> AutoRun;
  std::optional<bool> IsNoOneRun;
};

// The key of the password in the credential store.
inline QString RememberedPasswordKey() { return QStringLiteral("Login/PassWord"); }

// The name and the choices; the password is asked for apart, without
// waiting (ReadRememberedPassword).
TLoginValues ReadLoginValues();
// Asks the credential store for the remembered password; Idone gets the
// answer on Icontext's thread, now or later (see TCredentialStore).
void ReadRememberedPassword(QObject *Icontext, std::function<void(const TStoredPassword &)> Idone);
// Writes the name and the two choices; IsNoOneRun only when IfirstRun.
// The password goes to the credential store when IsavePass (false when the
// store did not keep it), else the stored one is removed.
bool WriteLoginValues(const QString &IuserName, bool IsavePass, bool IautoRun, bool IfirstRun,
                      const QString &Ipassword);

// After a password change: the credential store keeps Ipassword when the
// remembered log-in is IuserName's with "记住密码" on.
void RememberChangedPassword(const QString &IuserName, const QString &Ipassword);

// ~/.config/autostart/vantrel.desktop (XDG_CONFIG_HOME respected).
QString AutostartEntryPath();
// Writes the entry starting Iprogram (quoted) or removes it.  False when the
// file could not be written or removed.
bool SetAutostart(bool Ion, const QString &Iprogram);

}  // namespace vtl
