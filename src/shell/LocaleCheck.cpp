/*
 * Reduces a locale to a short language name and compares it with "CHS"; SystemDefaultLocale
 * supplies the locale for that check.
 */
#include "shell/LocaleCheck.h"

#include "shell/ShellSettings.h"

namespace vtl {

QString LocaleAbbrevName(const QLocale &Ilocale) {
  const QLocale::Language lang = Ilocale.language();
  const QLocale::Territory where = Ilocale.territory();
  if (lang == QLocale::Chinese) {
    const QLocale::Script script = Ilocale.script();
    // The script outranks the territory: zh_Hans_HK gives "CHS" although Hong Kong is not listed
    // below.
    if (script == QLocale::SimplifiedHanScript) return QStringLiteral("CHS");
    if (script == QLocale::AnyScript && (where == QLocale::China || where == QLocale::Singapore))
      return QStringLiteral("CHS");
    return QStringLiteral("CHT");
  }
  if (lang == QLocale::English) {
    if (where == QLocale::UnitedKingdom) return QStringLiteral("ENG");
    return QStringLiteral("ENU");
  }
  if (lang == QLocale::C) return QStringLiteral("ENU");
  // The terminological codes are used, so German gives "DEU", not "GER".
  return QLocale::languageToCode(lang, QLocale::ISO639Part2T).toUpper().left(19);
}

QLocale SystemDefaultLocale() {
  const QString over = GShellSettings().LocaleOverride;
  // A name that QLocale cannot interpret yields the C locale, which is then reported as "ENU".
  return over.isEmpty() ? QLocale::system() : QLocale(over);
}

bool IsSimplifiedChineseSystem() { return LocaleAbbrevName(SystemDefaultLocale()) == QLatin1String("CHS"); }

}  // namespace vtl
