#include "shell/ConfigIni.h"

#include <QFileInfo>

#include "shell/GoableVar.h"
#include "shell/ShellSettings.h"

namespace vtl {

std::unique_ptr<QSettings> ReadConfigIni(const QString &IappDir) {
  const QString path = IappDir + QStringLiteral("config.ini");
  const TShellSettings &s = GShellSettings();
  auto ini = std::make_unique<QSettings>(path, QSettings::IniFormat);
  if (!QFileInfo::exists(path)) {
    GLoginSvrIp = s.NoIniSvrIp;
    GChatSvrIp = s.NoIniSvrIp;
    GChatSvrPort = 9951;
    GLoginSvrPort = 9000;
    return ini;
  }
  auto text = [&ini](const char *Ikey, const QString &Idefault) {
    return ini->value(QLatin1String(Ikey), Idefault).toString();
  };
  // A value that is not a number counts as missing.
  auto port = [&ini](const char *Ikey, int Idefault) {
    bool ok = false;
    const int v = ini->value(QLatin1String(Ikey)).toString().trimmed().toInt(&ok);
    return ok ? v : Idefault;
  };
  ini->beginGroup(QStringLiteral("VTLClient"));
  GLoginSvrIp = text("LoginSvrIp", s.DefaultSvrIp);
  GLoginSvrPort = port("LoginSvrPort", 9000);
  GChatSvrIp = text("ChatSvrIp", s.DefaultSvrIp);
  GChatSvrPort = port("ChatSvrPort", 9951);
  GInfoSql = text("infosql", QString());
  GUserInfoSql = text("userinfosql", QString());
  GInfoFlagField = text("infoFlagField", QString());
  ini->endGroup();
  return ini;
}

}  // namespace vtl
