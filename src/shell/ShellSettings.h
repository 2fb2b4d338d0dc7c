#pragma once
// The shell's own settings: values the client used to carry built in (the
// two default server addresses, the data server's base port, the advert and
// update addresses, the about box's texts).  Read from config.ini, section
// "VTLClient", with the defaults below when a key is missing.
#include <QString>

namespace vtl {

struct TShellSettings {
  // Address used for a missing "LoginSvrIp"/"ChatSvrIp" key.
  QString DefaultSvrIp = QStringLiteral("127.0.0.1");
  // Address used when config.ini does not exist at all; with no file to
  // carry it, the environment variable VTL_NOINI_SVR_IP may set it.
  QString NoIniSvrIp = QStringLiteral("127.0.0.1");
  // The data server listens on DataBasePort .. DataBasePort + 4.
  int DataBasePort = 9000;
  QString AdvertUrl = QStringLiteral("http://www.vantrel.example/");
  QString UpdateHost = QStringLiteral("http://update.vantrel.example");
  QString AboutWebSite = QStringLiteral("http://www.vantrel.example");
  QString AboutCompany = QStringLiteral("Vantrel物流信息平台");
  QString AboutNotice = QStringLiteral(
      "警告：本计算机程序受著作权法和国际条约保护。未经授权擅自复制或传播本程序的全部或部分，"
      "可能受到严厉的民事及刑事制裁。");
  // A locale name ("zh_CN") that stands in for the system's own, for tests
  // and machines whose locale is not generated; empty = the system's.
  QString LocaleOverride;

  // Reads the keys present in Iini's section "VTLClient" (missing file:
  // nothing changes) and then the environment (VTL_LOCALE, VTL_NOINI_SVR_IP,
  // VTL_DATA_BASE_PORT).
  void Load(const QString &IiniPath);
};

TShellSettings &GShellSettings();

}  // namespace vtl
