/*
 * Brings date texts to one stored form, for C++ callers through NormalizeDateText and for SQL
 * through vtl_normdate, which wraps it and hands back whatever is no date as it came.
 */
#include "db/DateText.h"

#include <sqlite3.h>

#include <QRegularExpression>

namespace vtl::server {

QString NormalizeDateText(const QString &Itext) {
  static const QRegularExpression re(QStringLiteral(
      R"(^\s*(\d{4})[-/.](\d{1,2})[-/.](\d{1,2})(?:[ T]+(\d{1,2}):(\d{1,2})(?::(\d{1,2})(?:\.\d+)?)?)?\s*$)"));
  const auto m = re.match(Itext);
  if (!m.hasMatch()) return {};
  const int y = m.captured(1).toInt(), mo = m.captured(2).toInt(), d = m.captured(3).toInt();
  // An absent group captures an empty text, which toInt turns into 0: "2026/1/5 8:05" becomes
  // "2026-01-05 08:05:00".
  const int h = m.captured(4).toInt(), mi = m.captured(5).toInt(), s = m.captured(6).toInt();
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 59) return {};
  return QStringLiteral("%1-%2-%3 %4:%5:%6")
      .arg(y, 4, 10, QLatin1Char('0'))
      .arg(mo, 2, 10, QLatin1Char('0'))
      .arg(d, 2, 10, QLatin1Char('0'))
      .arg(h, 2, 10, QLatin1Char('0'))
      .arg(mi, 2, 10, QLatin1Char('0'))
      .arg(s, 2, 10, QLatin1Char('0'));
}

namespace {

void NormDateFunc(sqlite3_context *ctx, int, sqlite3_value **argv) {
  if (sqlite3_value_type(argv[0]) != SQLITE_TEXT) {
    sqlite3_result_value(ctx, argv[0]);
    return;
  }
  const auto *txt = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
  const QString norm = NormalizeDateText(QString::fromUtf8(txt, sqlite3_value_bytes(argv[0])));
  if (norm.isNull()) {
    sqlite3_result_value(ctx, argv[0]);
    return;
  }
  const QByteArray utf8 = norm.toUtf8();
  // SQLITE_TRANSIENT makes SQLite copy the text, since utf8 ends with this call.
  sqlite3_result_text(ctx, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

}  // namespace

void RegisterDateFunctions(sqlite3 *Idb) {
  // Innocuous is needed for use in triggers and views, because Open switches TRUSTED_SCHEMA off;
  // deterministic lets indexes use it.
  sqlite3_create_function_v2(Idb, "vtl_normdate", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                             NormDateFunc, nullptr, nullptr, nullptr);
}

}  // namespace vtl::server
