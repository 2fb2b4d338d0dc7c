/*
 * Splits the remembered log-in between two places: name and choices go to the user's settings, the
 * password to the credential store. WriteLoginValues updates both, ReadLoginValues and
 * ReadRememberedPassword read them back separately, and RememberChangedPassword uses the settings
 * to decide whether the stored password may be replaced. SetAutostart is independent of these and
 * manages a desktop entry file.
 */
#include "shell/LoginStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>

#include "shell/CredentialStore.h"

namespace vtl {

namespace {

std::optional<bool> OptionalBool(QSettings &Is, const char *Ikey) {
  const QVariant v = Is.value(QLatin1String(Ikey));
  // Keeps "never stored" apart from a stored false, so the caller can choose its own default.
  if (!v.isValid()) return std::nullopt;
  return v.toBool();
}

QSettings UserSettings() {
  // QSettings cannot be copied; returning the temporary directly builds it in the caller's
  // variable.
  return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("VTLClient"));
}

// Desktop entry quoting: the path in double quotes, with the quote, the
// backquote, the dollar sign and the backslash escaped by a backslash.
QString QuoteExec(const QString &Iprogram) {
  QString out;
  // For example /opt/a$b becomes "/opt/a\$b", quotes included.
  for (QChar c : Iprogram) {
    if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
      out += QLatin1Char('\\');
    out += c;
  }
  return QLatin1Char('"') + out + QLatin1Char('"');
}

}  // namespace

TLoginValues ReadLoginValues() {
  TLoginValues out;
  QSettings s = UserSettings();
  s.beginGroup(QStringLiteral("Login"));
  out.UserName = s.value(QStringLiteral("UserName")).toString();
  out.SavePass = OptionalBool(s, "SavePass");
  out.AutoRun = OptionalBool(s, "AutoRun");
  out.IsNoOneRun = OptionalBool(s, "IsNoOneRun");
  s.endGroup();
  return out;
}

void ReadRememberedPassword(QObject *Icontext, std::function<void(const TStoredPassword &)> Idone) {
  GCredentialStore().ReadPasswordLater(RememberedPasswordKey(), Icontext, std::move(Idone));
}

bool WriteLoginValues(const QString &IuserName, bool IsavePass, bool IautoRun, bool IfirstRun,
                      const QString &Ipassword) {
  QSettings s = UserSettings();
  s.beginGroup(QStringLiteral("Login"));
  s.setValue(QStringLiteral("UserName"), IuserName);
  s.setValue(QStringLiteral("SavePass"), IsavePass);
  s.setValue(QStringLiteral("AutoRun"), IautoRun);
  // On later runs the key is left as it is, not set to false.
  if (IfirstRun) s.setValue(QStringLiteral("IsNoOneRun"), true);
  s.endGroup();
  s.sync();
  if (IsavePass) return GCredentialStore().WritePassword(RememberedPasswordKey(), Ipassword);
  // Turning the choice off also removes a password kept by an earlier log-in.
  GCredentialStore().DeletePassword(RememberedPasswordKey());
  return true;
}

void RememberChangedPassword(const QString &IuserName, const QString &Ipassword) {
  const TLoginValues v = ReadLoginValues();
  // A choice that was never stored counts as off. The name test keeps one account's new password
  // from replacing another's.
  if (v.SavePass.value_or(false) && v.UserName == IuserName)
    GCredentialStore().WritePassword(RememberedPasswordKey(), Ipassword);
}

QString AutostartEntryPath() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/autostart/vantrel.desktop");
}

bool SetAutostart(bool Ion, const QString &Iprogram) {
  const QString path = AutostartEntryPath();
  // An entry that is already absent counts as success, so switching off twice returns true.
  if (!Ion) return !QFileInfo::exists(path) || QFile::remove(path);
  if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
  // QSaveFile writes to a temporary file and replaces the entry at commit, so a failure leaves the
  // old entry intact.
  QSaveFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  const QString text = QStringLiteral(
                           "[Desktop Entry]\n"
                           "Type=Application\n"
                           "Name=Vantrel\n"
                           "Comment=Vantrel物流信息平台\n"
                           "Exec=%1\n"
                           "X-GNOME-Autostart-enabled=true\n")
                           .arg(QuoteExec(Iprogram));
  f.write(text.toUtf8());
  // Commit also fails after an earlier write error, which is why the result of write is not
  // tested.
  return f.commit();
}

}  // namespace vtl
