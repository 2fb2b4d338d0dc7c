#pragma once
// The settings that stand in for values the client used to carry built in:
// the scramble keys, the service account and password, the local database
// password and the ANSI code page.  One process-wide object; defaults apply
// until config.ini's section "VTLClient" names a key.
#include <QString>

#include "platform/core/ConfigFile.h"

namespace vtl {

struct TAppSettings {
  QString ScrambleKey = ConfigDefault(EConfigKey::ScrambleKey);
  QString ChatScrambleKey = ConfigDefault(EConfigKey::ChatScrambleKey);
  QString ServicePassword = ConfigDefault(EConfigKey::ServicePassword);
  QString ServiceAccount = ConfigDefault(EConfigKey::ServiceAccount);
  QString LocalDbPassword = ConfigDefault(EConfigKey::LocalDbPassword);
  QString AnsiCodePage = ConfigDefault(EConfigKey::AnsiCodePage);
  // How long a client waits for the server's answer to its log-in line; a
  // server that accepts and never answers must not hold the client for the
  // long read limit of replies.
  int LoginAnswerTimeoutMs = ConfigDefaultNumber(EConfigKey::LoginAnswerTimeoutMs);
  // The public key client releases are checked with (hex text).
  QString UpdatePublicKey = ConfigDefault(EConfigKey::UpdatePublicKey);

  // Reads the keys present in section "VTLClient" of an ini file; absent keys
  // keep their current values.  Empty keys are ignored (a scramble key must
  // never be empty).  Applies the code page.  False when the file is missing.
  bool LoadIni(const QString &iniPath);
  void Load(const TConfigFile &Iini);
};

// The process-wide settings object.
TAppSettings &GSettings();

}  // namespace vtl
