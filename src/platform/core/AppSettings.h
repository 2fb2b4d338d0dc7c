#pragma once
// The settings that stand in for values the client used to carry built in:
// the scramble keys, the service account and password, the local database
// password and the ANSI code page.  One process-wide object; defaults apply
// until config.ini's section "VTLClient" names a key.
#include <QString>

namespace vtl {

struct TAppSettings {
  QString ScrambleKey = QStringLiteral("brombaskelt");
  QString ChatScrambleKey = QStringLiteral("tarpelush73140586");
  QString ServicePassword = QStringLiteral("31746058");
  QString ServiceAccount = QStringLiteral("client");
  QString LocalDbPassword = QStringLiteral("quorvelat40517362");
  QString AnsiCodePage = QStringLiteral("GBK");

  // Reads the keys present in section "VTLClient" of an ini file; absent keys
  // keep their current values.  Empty keys are ignored (a scramble key must
  // never be empty).  Applies the code page.  False when the file is missing.
  bool LoadIni(const QString &iniPath);
};

// The process-wide settings object.
TAppSettings &GSettings();

}  // namespace vtl
