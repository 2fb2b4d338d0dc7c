/*
 * Fills the session's server addresses, ports and statement texts from config.ini and returns a
 * QSettings on the same path. The values themselves are read through TConfigFile, not through the
 * returned object.
 */
#include "shell/ConfigIni.h"

#include "platform/core/ConfigFile.h"
#include "session/SessionState.h"
#include "shell/ShellSettings.h"

namespace vtl {

std::unique_ptr<QSettings> ReadConfigIni(const QString &IappDir) {
  // No separator is added, so IappDir has to end in one.
  const QString path = IappDir + QStringLiteral("config.ini");
  const TShellSettings &s = GShellSettings();
  auto ini = std::make_unique<QSettings>(path, QSettings::IniFormat);
  const TConfigFile file(path);
  if (!file.Exists()) {
    // The three statement texts are not touched on this path and keep what they held.
    GLoginSvrIp = s.NoIniSvrIp;
    GChatSvrIp = s.NoIniSvrIp;
    GChatSvrPort = ConfigDefaultNumber(EConfigKey::ChatSvrPort);
    GLoginSvrPort = ConfigDefaultNumber(EConfigKey::LoginSvrPort);
    return ini;
  }
  // A missing address takes the shell's default address; a port that is
  // not a number counts as missing.
  auto port = [&file](EConfigKey Ikey) { return file.Number(Ikey).value_or(ConfigDefaultNumber(Ikey)); };
  // Each key falls back by itself: with only the chat port given, both addresses become
  // DefaultSvrIp.
  GLoginSvrIp = file.Value(EConfigKey::LoginSvrIp).value_or(s.DefaultSvrIp);
  GLoginSvrPort = port(EConfigKey::LoginSvrPort);
  GChatSvrIp = file.Value(EConfigKey::ChatSvrIp).value_or(s.DefaultSvrIp);
  GChatSvrPort = port(EConfigKey::ChatSvrPort);
  GInfoSql = file.Text(EConfigKey::InfoSql);
  GUserInfoSql = file.Text(EConfigKey::UserInfoSql);
  GInfoFlagField = file.Text(EConfigKey::InfoFlagField);
  return ini;
}

}  // namespace vtl
