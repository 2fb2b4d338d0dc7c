/*
 * Escapes text for SQL statements by doubling characters.
 */
#include "platform/core/SqlText.h"

namespace vtl {

QString QuoteLevels(const QString &Itext, int Ilevels) {
  QString s = Itext;
  // Each pass doubles the apostrophes left by the one before, so one becomes two, then four.
  for (int i = 0; i < Ilevels; ++i) s.replace(QLatin1Char('\''), QLatin1String("''"));
  return s;
}

QString SqlLiteral(const QString &Itext) { return QLatin1Char('\'') + QuoteLevels(Itext, 1) + QLatin1Char('\''); }

QString FormatLiteral(const QString &Itext) { return SqlLiteral(Itext).replace(QLatin1Char('%'), QLatin1String("%%")); }

}  // namespace vtl
