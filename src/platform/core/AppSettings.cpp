#include "platform/core/AppSettings.h"

#include "platform/core/AnsiCodec.h"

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

void TAppSettings::Load(const TConfigFile &Iini) {
  ScrambleKey = Iini.NonEmpty(EConfigKey::ScrambleKey, ScrambleKey);
  ChatScrambleKey = Iini.NonEmpty(EConfigKey::ChatScrambleKey, ChatScrambleKey);
  ServicePassword = Iini.NonEmpty(EConfigKey::ServicePassword, ServicePassword);
  ServiceAccount = Iini.NonEmpty(EConfigKey::ServiceAccount, ServiceAccount);
  LocalDbPassword = Iini.NonEmpty(EConfigKey::LocalDbPassword, LocalDbPassword);
  AnsiCodePage = Iini.NonEmpty(EConfigKey::AnsiCodePage, AnsiCodePage);
  if (const auto ms = Iini.Number(EConfigKey::LoginAnswerTimeoutMs); ms && *ms > 0) LoginAnswerTimeoutMs = *ms;
  UpdatePublicKey = Iini.NonEmpty(EConfigKey::UpdatePublicKey, UpdatePublicKey);
  SetAnsiCodePage(AnsiCodePage);
}

}  // namespace vtl
