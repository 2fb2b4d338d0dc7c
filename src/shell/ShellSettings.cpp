#include "shell/ShellSettings.h"

namespace vtl {

TShellSettings &GShellSettings() {
  static TShellSettings s;
  return s;
}

namespace {

// A port number that leaves room for the four ports above it.
bool TakePort(std::optional<int> Ivalue, int &Itarget) {
  if (!Ivalue || *Ivalue < 1 || *Ivalue > 65531) return false;
  Itarget = *Ivalue;
  return true;
}

// The text settings and their keys; an empty value keeps the current text.
const TConfigText<TShellSettings> kTexts[] = {
    {EConfigKey::DefaultSvrIp, &TShellSettings::DefaultSvrIp},
    {EConfigKey::AdvertUrl, &TShellSettings::AdvertUrl},
    {EConfigKey::UpdateHost, &TShellSettings::UpdateHost},
    {EConfigKey::AboutWebSite, &TShellSettings::AboutWebSite},
    {EConfigKey::AboutCompany, &TShellSettings::AboutCompany},
    {EConfigKey::AboutNotice, &TShellSettings::AboutNotice},
    {EConfigKey::Locale, &TShellSettings::LocaleOverride},
};

}  // namespace

void TShellSettings::Load(const QString &IiniPath) { Load(TConfigFile(IiniPath)); }

void TShellSettings::Load(const TConfigFile &Iini) {
  Iini.ReadTexts(*this, kTexts);
  TakePort(Iini.Number(EConfigKey::DataBasePort), DataBasePort);
  const QString locale = qEnvironmentVariable("VTL_LOCALE");
  if (!locale.isEmpty()) LocaleOverride = locale;
  const QString noIni = qEnvironmentVariable("VTL_NOINI_SVR_IP");
  if (!noIni.isEmpty()) NoIniSvrIp = noIni;
  bool ok = false;
  const int port = qEnvironmentVariable("VTL_DATA_BASE_PORT").toInt(&ok);
  if (ok) TakePort(port, DataBasePort);
}

}  // namespace vtl
