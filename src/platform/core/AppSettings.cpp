/*
 * Holds the process-wide settings and overlays them with values from an ini file. LoadIni returns
 * false for a missing file before anything changes; otherwise Load reads the texts through the key
 * table, then the time-out, then applies the code page.
 */
#include "platform/core/AppSettings.h"

#include "protocol/AnsiCodec.h"

namespace vtl {

TAppSettings &GSettings() {
  static TAppSettings s;
  return s;
}

bool TAppSettings::LoadIni(const QString &iniPath) {
  const TConfigFile ini(iniPath);
  if (!ini.Exists()) return false;
  Load(ini);
  return true;
}

namespace {

// The text settings and their keys; an empty value keeps the current text.
const TConfigText<TAppSettings> kTexts[] = {
    {EConfigKey::ScrambleKey, &TAppSettings::ScrambleKey},
    {EConfigKey::ChatScrambleKey, &TAppSettings::ChatScrambleKey},
    {EConfigKey::ServicePassword, &TAppSettings::ServicePassword},
    {EConfigKey::ServiceAccount, &TAppSettings::ServiceAccount},
    {EConfigKey::LocalDbPassword, &TAppSettings::LocalDbPassword},
    {EConfigKey::AnsiCodePage, &TAppSettings::AnsiCodePage},
    {EConfigKey::UpdatePublicKey, &TAppSettings::UpdatePublicKey},
};

}  // namespace

void TAppSettings::Load(const TConfigFile &Iini) {
  Iini.ReadTexts(*this, kTexts);
  // Zero and negative values are ignored, so an entry of 0 keeps the current time-out.
  if (const auto ms = Iini.Number(EConfigKey::LoginAnswerTimeoutMs); ms && *ms > 0) LoginAnswerTimeoutMs = *ms;
  // Must follow ReadTexts, which may have just replaced AnsiCodePage.
  SetAnsiCodePage(AnsiCodePage);
}

}  // namespace vtl
