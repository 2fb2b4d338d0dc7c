#pragma once
// config.ini beside the executable, section "VTLClient": every key the
// program reads, with its default, in one table, and one reader of the file.
// The settings objects take their defaults from the table and their values
// through the reader, so a key's name and default are written once.
#include <QHash>
#include <QString>
#include <optional>

namespace vtl {

enum class EConfigKey {
  // Values the protocol needs that are secrets (TAppSettings).
  ScrambleKey,
  ChatScrambleKey,
  ServicePassword,
  ServiceAccount,
  LocalDbPassword,
  AnsiCodePage,
  LoginAnswerTimeoutMs,
  // The shell's built-in values (TShellSettings).
  DefaultSvrIp,
  AdvertUrl,
  UpdateHost,
  AboutWebSite,
  AboutCompany,
  AboutNotice,
  Locale,
  DataBasePort,
  // The session's servers and statement texts (the main window's reading).
  LoginSvrIp,
  LoginSvrPort,
  ChatSvrIp,
  ChatSvrPort,
  InfoSql,
  UserInfoSql,
  InfoFlagField,
  // The key that client releases must be signed with (hex, 32 bytes).
  UpdatePublicKey,
};

struct TConfigKeyDef {
  EConfigKey Key;
  const char *Name;     // as written in the file
  const char *Default;  // UTF-8; "" = empty
};

// The key's entry of the table.
const TConfigKeyDef &ConfigKeyDef(EConfigKey Ikey);
QString ConfigDefault(EConfigKey Ikey);
int ConfigDefaultNumber(EConfigKey Ikey);

// A settings object's text member and the key it is read from.
template <typename TSettings>
struct TConfigText {
  EConfigKey Key;
  QString TSettings::*Member;
};

class TConfigFile {
 public:
  // Reads section "VTLClient" of Ipath once; a missing file reads as empty.
  explicit TConfigFile(const QString &Ipath);

  bool Exists() const { return FExists; }
  const QString &Path() const { return FPath; }
  // The key's text as written (possibly empty), or nothing when absent.
  std::optional<QString> Value(EConfigKey Ikey) const;
  // The text as written, or the default when the key is absent.
  QString Text(EConfigKey Ikey) const;
  // The text when present and not empty, else Ifallback.
  QString NonEmpty(EConfigKey Ikey, const QString &Ifallback) const;
  // The value as a whole number when it is one (blanks around allowed),
  // else nothing.
  std::optional<int> Number(EConfigKey Ikey) const;
  // Sets each listed text member whose key is present and not empty.
  template <typename TSettings, size_t N>
  void ReadTexts(TSettings &Isettings, const TConfigText<TSettings> (&Itexts)[N]) const {
    for (const auto &t : Itexts) Isettings.*t.Member = NonEmpty(t.Key, Isettings.*t.Member);
  }

 private:
  QString FPath;
  bool FExists = false;
  QHash<int, QString> FValues;
};

}  // namespace vtl
