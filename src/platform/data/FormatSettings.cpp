/*
 * Formats and parses dates and times with one shared settings object, created on first use.
 * Formatting reads the current formats on each call, so a change to them affects all later text.
 * Parsing trims its input, tries the current formats and then the fixed forms in list order, and
 * the first that fits wins.
 */
#include "platform/data/FormatSettings.h"

#include <QRegularExpression>
#include <QStringList>

namespace vtl {

TFormatSettings &GFormatSettings() {
  static TFormatSettings settings;
  return settings;
}

QString DateToStr(const QDate &d) { return d.toString(GFormatSettings().ShortDateFormat); }

QString TimeToStr(const QTime &t) { return t.toString(GFormatSettings().LongTimeFormat); }

QString DateTimeToStr(const QDateTime &dt) {
  QString text = DateToStr(dt.date());
  if (dt.time() != QTime(0, 0)) text += QLatin1Char(' ') + TimeToStr(dt.time());
  return text;
}

namespace {

const QStringList &IsoDateForms() {
  static const QStringList forms{QStringLiteral("yyyy-MM-dd"), QStringLiteral("yyyy-M-d"), QStringLiteral("yyyy/M/d"),
                                 QStringLiteral("yyyyMMdd")};
  return forms;
}

const QStringList &IsoTimeForms() {
  static const QStringList forms{QStringLiteral("HH:mm:ss.zzz"), QStringLiteral("HH:mm:ss"), QStringLiteral("H:mm:ss"),
                                 QStringLiteral("HH:mm"), QStringLiteral("H:mm")};
  return forms;
}

}  // namespace

QDate StrToDate(const QString &text) {
  const QString t = text.trimmed();
  QDate d = QDate::fromString(t, GFormatSettings().ShortDateFormat);
  for (qsizetype i = 0; !d.isValid() && i < IsoDateForms().size(); ++i) d = QDate::fromString(t, IsoDateForms()[i]);
  return d;
}

QTime StrToTime(const QString &text) {
  const QString t = text.trimmed();
  QTime tm = QTime::fromString(t, GFormatSettings().LongTimeFormat);
  if (!tm.isValid()) tm = QTime::fromString(t, GFormatSettings().ShortTimeFormat);
  for (qsizetype i = 0; !tm.isValid() && i < IsoTimeForms().size(); ++i) tm = QTime::fromString(t, IsoTimeForms()[i]);
  return tm;
}

// Splits at the first space or capital T, so the date part must contain neither:
// "2024-03-05T14:30" gives 2024-03-05 and 14:30. Both halves must parse, or the whole result is
// invalid.
QDateTime StrToDateTime(const QString &text) {
  const QString t = text.trimmed();
  const qsizetype sep = t.indexOf(QRegularExpression(QStringLiteral("[ T]")));
  if (sep < 0) {
    const QDate d = StrToDate(t);
    // A date alone means midnight, which DateTimeToStr writes back as a date alone.
    return d.isValid() ? QDateTime(d, QTime(0, 0)) : QDateTime();
  }
  const QDate d = StrToDate(t.left(sep));
  const QTime tm = StrToTime(t.mid(sep + 1));
  if (!d.isValid() || !tm.isValid()) return QDateTime();
  return QDateTime(d, tm);
}

}  // namespace vtl
