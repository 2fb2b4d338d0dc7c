#include "shell/ShellSettings.h"

#include <QFileInfo>
#include <QSettings>

namespace vtl {

TShellSettings &GShellSettings() {
  static TShellSettings s;
  return s;
}

namespace {

void TakeText(QSettings &Iini, const char *Ikey, QString &Itarget) {
  const QString v = Iini.value(QLatin1String(Ikey)).toString();
  if (!v.isEmpty()) Itarget = v;
}

// A port number that leaves room for the four ports above it.
bool TakePort(const QString &Itext, int &Itarget) {
  bool ok = false;
  const int v = Itext.toInt(&ok);
  if (!ok || v < 1 || v > 65531) return false;
  Itarget = v;
  return true;
}

}  // namespace

void TShellSettings::Load(const QString &IiniPath) {
  if (QFileInfo::exists(IiniPath)) {
    QSettings ini(IiniPath, QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("VTLClient"));
    TakeText(ini, "DefaultSvrIp", DefaultSvrIp);
    TakeText(ini, "AdvertUrl", AdvertUrl);
    TakeText(ini, "UpdateHost", UpdateHost);
    TakeText(ini, "AboutWebSite", AboutWebSite);
    TakeText(ini, "AboutCompany", AboutCompany);
    TakeText(ini, "AboutNotice", AboutNotice);
    TakeText(ini, "Locale", LocaleOverride);
    TakePort(ini.value(QStringLiteral("DataBasePort")).toString(), DataBasePort);
    ini.endGroup();
  }
  const QString locale = qEnvironmentVariable("VTL_LOCALE");
  if (!locale.isEmpty()) LocaleOverride = locale;
  const QString noIni = qEnvironmentVariable("VTL_NOINI_SVR_IP");
  if (!noIni.isEmpty()) NoIniSvrIp = noIni;
  TakePort(qEnvironmentVariable("VTL_DATA_BASE_PORT"), DataBasePort);
}

}  // namespace vtl
