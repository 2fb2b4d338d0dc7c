#pragma once
// The shell's own settings: values the client used to carry built in (the
// two default server addresses, the data server's base port, the advert and
// update addresses, the about box's texts).  Read from config.ini, section
// "VTLClient", with the defaults below when a key is missing.
#include <QString>

#include "platform/core/ConfigFile.h"

namespace vtl {

struct TShellSettings {
  // Address used for a missing "LoginSvrIp"/"ChatSvrIp" key.
  QString DefaultSvrIp = ConfigDefault(EConfigKey::DefaultSvrIp);
  // Address used when config.ini does not exist at all; with no file to
  // carry it, the environment variable VTL_NOINI_SVR_IP may set it.
  QString NoIniSvrIp = QStringLiteral("127.0.0.1");
  // The data server listens on DataBasePort .. DataBasePort + 4.
  int DataBasePort = ConfigDefaultNumber(EConfigKey::DataBasePort);
  QString AdvertUrl = ConfigDefault(EConfigKey::AdvertUrl);
  QString UpdateHost = ConfigDefault(EConfigKey::UpdateHost);
  QString AboutWebSite = ConfigDefault(EConfigKey::AboutWebSite);
  QString AboutCompany = ConfigDefault(EConfigKey::AboutCompany);
  QString AboutNotice = ConfigDefault(EConfigKey::AboutNotice);
  // A locale name ("zh_CN") that stands in for the system's own, for tests
  // and machines whose locale is not generated; empty = the system's.
  QString LocaleOverride;

  // Reads the keys present in Iini's section "VTLClient" (missing file:
  // nothing changes) and then the environment (VTL_LOCALE, VTL_NOINI_SVR_IP,
  // VTL_DATA_BASE_PORT).
  void Load(const QString &IiniPath);
  void Load(const TConfigFile &Iini);
};

TShellSettings &GShellSettings();

}  // namespace vtl
