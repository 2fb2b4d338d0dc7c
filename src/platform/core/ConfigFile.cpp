/*
 * Keeps the setting names and default texts in one table and copies the file's section into a hash
 * when a TConfigFile is built. Later lookups use that hash alone, so edits made to the file
 * afterwards are not seen. Value tells an absent key from an empty one, and Text, NonEmpty and
 * Number build on it, each with its own answer for a missing value.
 */
#include "platform/core/ConfigFile.h"

#include <QFileInfo>
#include <QSettings>
#include <iterator>

namespace vtl {

namespace {

// Every key of the section, in the order of EConfigKey.
const TConfigKeyDef kKeys[] = {
    {EConfigKey::ScrambleKey, "ScrambleKey", "brombaskelt"},
    {EConfigKey::ChatScrambleKey, "ChatScrambleKey", "tarpelush73140586"},
    {EConfigKey::ServicePassword, "ServicePassword", "31746058"},
    {EConfigKey::ServiceAccount, "ServiceAccount", "client"},
    {EConfigKey::LocalDbPassword, "LocalDbPassword", "quorvelat40517362"},
    {EConfigKey::AnsiCodePage, "AnsiCodePage", "GBK"},
    {EConfigKey::LoginAnswerTimeoutMs, "LoginAnswerTimeoutMs", "5000"},
    {EConfigKey::DefaultSvrIp, "DefaultSvrIp", "127.0.0.1"},
    {EConfigKey::AdvertUrl, "AdvertUrl", "http://www.vantrel.example/"},
    {EConfigKey::UpdateHost, "UpdateHost", "http://update.vantrel.example"},
    {EConfigKey::AboutWebSite, "AboutWebSite", "http://www.vantrel.example"},
    {EConfigKey::AboutCompany, "AboutCompany", "Vantrel物流信息平台"},
    {EConfigKey::AboutNotice, "AboutNotice",
     "警告：本计算机程序受著作权法和国际条约保护。未经授权擅自复制或传播本程序的全部或部分，"
     "可能受到严厉的民事及刑事制裁。"},
    {EConfigKey::Locale, "Locale", ""},
    {EConfigKey::DataBasePort, "DataBasePort", "9000"},
    {EConfigKey::LoginSvrIp, "LoginSvrIp", "127.0.0.1"},
    {EConfigKey::LoginSvrPort, "LoginSvrPort", "9000"},
    {EConfigKey::ChatSvrIp, "ChatSvrIp", "127.0.0.1"},
    {EConfigKey::ChatSvrPort, "ChatSvrPort", "9951"},
    {EConfigKey::InfoSql, "infosql", ""},
    {EConfigKey::UserInfoSql, "userinfosql", ""},
    {EConfigKey::InfoFlagField, "infoFlagField", ""},
    // The demo's release key (data/release/demo-release.pub); a real service
    // sets its own.
    {EConfigKey::UpdatePublicKey, "UpdatePublicKey",
     "3f93038792f942c783c4ae50efca74011e21b9da2e84d5c0afda8887b28825b0"},
};

}  // namespace

const TConfigKeyDef &ConfigKeyDef(EConfigKey Ikey) {
  // The enumerator's number is the index below, so the table must follow the enum's order. The
  // assertion compares the count with the last enumerator; it does not notice two swapped entries,
  // and a key added at the end must be named here.
  static_assert(std::size(kKeys) == size_t(EConfigKey::UpdatePublicKey) + 1, "one entry a key");
  return kKeys[int(Ikey)];
}

QString ConfigDefault(EConfigKey Ikey) { return QString::fromUtf8(ConfigKeyDef(Ikey).Default); }

// A default that is not a number gives 0: "5000" becomes 5000, "GBK" becomes 0.
int ConfigDefaultNumber(EConfigKey Ikey) { return ConfigDefault(Ikey).toInt(); }

TConfigFile::TConfigFile(const QString &Ipath) : FPath(Ipath), FExists(QFileInfo::exists(Ipath)) {
  if (!FExists) return;
  QSettings ini(Ipath, QSettings::IniFormat);
  ini.beginGroup(QStringLiteral("VTLClient"));
  for (const TConfigKeyDef &def : kKeys) {
    const QString name = QLatin1String(def.Name);
    // Absent keys are left out of the hash, while a key with nothing after the equals sign is
    // stored as empty text.
    if (ini.contains(name)) FValues.insert(int(def.Key), ini.value(name).toString());
  }
}

std::optional<QString> TConfigFile::Value(EConfigKey Ikey) const {
  auto it = FValues.constFind(int(Ikey));
  if (it == FValues.constEnd()) return std::nullopt;
  return *it;
}

QString TConfigFile::Text(EConfigKey Ikey) const { return Value(Ikey).value_or(ConfigDefault(Ikey)); }

QString TConfigFile::NonEmpty(EConfigKey Ikey, const QString &Ifallback) const {
  const auto v = Value(Ikey);
  // An empty value counts as absent here, unlike in Text. ReadTexts passes the member's current
  // text as the fallback, so such a key leaves the member unchanged.
  return v && !v->isEmpty() ? *v : Ifallback;
}

std::optional<int> TConfigFile::Number(EConfigKey Ikey) const {
  const auto v = Value(Ikey);
  if (!v) return std::nullopt;
  bool ok = false;
  // The flag is needed because 0 is a valid value. " 9000 " gives 9000; "", "9000x" and a number
  // too large for int give nothing.
  const int n = v->trimmed().toInt(&ok);
  if (!ok) return std::nullopt;
  return n;
}

}  // namespace vtl
