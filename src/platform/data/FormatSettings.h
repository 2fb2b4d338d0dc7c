#pragma once
// Process-wide date and time formats: every field text of a date, time or
// date-time follows them.  Set once at start-up, read everywhere after.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

namespace vtl {

struct TFormatSettings {
  QString LongDateFormat = QStringLiteral("yyyy年MM月dd日");
  QString ShortDateFormat = QStringLiteral("yyyy-MM-dd");
  QString ShortTimeFormat = QStringLiteral("HH:mm");
  QString LongTimeFormat = QStringLiteral("HH:mm");
};

TFormatSettings &GFormatSettings();

QString DateToStr(const QDate &d);
QString TimeToStr(const QTime &t);
// Date followed by the long time; the time is left out at exact midnight.
QString DateTimeToStr(const QDateTime &dt);

// Parsers accept the current formats first, then ISO forms.  They return an
// invalid value when nothing matches.
QDate StrToDate(const QString &text);
QTime StrToTime(const QString &text);
QDateTime StrToDateTime(const QString &text);

}  // namespace vtl
