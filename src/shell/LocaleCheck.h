#pragma once
// The client runs on a Simplified-Chinese system only.  The check reads the
// abbreviated language name of the default locale, the three letters a
// Windows system reports ("CHS", "CHT", "ENU").
#include <QLocale>
#include <QString>

namespace vtl {

// "CHS" for Chinese in simplified script (or China/Singapore without a
// script), "CHT" for other Chinese, a few common names, else the ISO 639-2
// code in capitals.  At most 19 characters.
QString LocaleAbbrevName(const QLocale &Ilocale);
// The system's locale, or the settings' override when one is set.
QLocale SystemDefaultLocale();
bool IsSimplifiedChineseSystem();

}  // namespace vtl
