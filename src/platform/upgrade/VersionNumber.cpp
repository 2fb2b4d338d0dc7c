/*
 * Checks, compares and encodes dotted version numbers; comparison and encoding both work on the
 * list of numbers from Parts.
 */
#include "platform/upgrade/VersionNumber.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>

namespace vtl::upgrade {

namespace {

QList<quint64> Parts(const QString &Iversion) {
  QList<quint64> parts;
  if (Iversion.trimmed().isEmpty()) return parts;
  for (const QString &p : Iversion.trimmed().split(QLatin1Char('.'))) {
    bool ok = false;
    const quint64 v = p.toULongLong(&ok);
    parts << (ok ? v : 0);
  }
  return parts;
}

}  // namespace

bool IsVersionText(const QString &Iversion) {
  // Nine digits at most keep each part far below the limit of quint64.
  static const QRegularExpression re(QStringLiteral("^[0-9]{1,9}(\\.[0-9]{1,9})*$"));
  return Iversion.size() <= 64 && re.match(Iversion).hasMatch();
}

int CompareVersions(const QString &Ia, const QString &Ib) {
  const QList<quint64> a = Parts(Ia), b = Parts(Ib);
  if (a.isEmpty() || b.isEmpty()) return a.isEmpty() == b.isEmpty() ? 0 : (a.isEmpty() ? -1 : 1);
  for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i) {
    // "1.10" against "1.9" is decided by 10 > 9; "1.0" against "1" compares 0 with a filled-in 0
    // and stays equal.
    const quint64 x = i < a.size() ? a[i] : 0, y = i < b.size() ? b[i] : 0;
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

int32_t VersionCode(const QString &Iversion) {
  const QList<quint64> p = Parts(Iversion);
  int32_t code = 0;
  // "1.10" gives (1 * 1000 + 10) * 1000 + 0 = 1010000. The cap keeps the largest result at
  // 999999999, which fits int32_t.
  for (int i = 0; i < 3; ++i) code = code * 1000 + int32_t(std::min<quint64>(i < p.size() ? p[i] : 0, 999));
  return code;
}

}  // namespace vtl::upgrade
