#include "platform/core/AppSettings.h"

#include <QFileInfo>
#include <QSettings>

#include "platform/core/AnsiCodec.h"

namespace vtl {

TAppSettings &GSettings() {
  static TAppSettings s;
  return s;
}

bool TAppSettings::LoadIni(const QString &iniPath) {
  if (!QFileInfo::exists(iniPath)) return false;
  QSettings ini(iniPath, QSettings::IniFormat);
  ini.beginGroup(QStringLiteral("VTLClient"));
  auto take = [&ini](const char *key, QString &target) {
    QString v = ini.value(QLatin1String(key)).toString();
    if (!v.isEmpty()) target = v;
  };
  take("ScrambleKey", ScrambleKey);
  take("ChatScrambleKey", ChatScrambleKey);
  take("ServicePassword", ServicePassword);
  take("ServiceAccount", ServiceAccount);
  take("LocalDbPassword", LocalDbPassword);
  take("AnsiCodePage", AnsiCodePage);
  ini.endGroup();
  SetAnsiCodePage(AnsiCodePage);
  return true;
}

}  // namespace vtl
