/*
 * Decides whether a release path may be used below a folder, and joins the two only if it may.
 */
#include "platform/upgrade/ReleasePath.h"

#include <QDir>

#include "platform/upgrade/UpgradeError.h"

namespace vtl::upgrade {

bool IsSafeReleasePath(const QString &Ipath) {
  if (Ipath.isEmpty() || Ipath.size() > 1024) return false;
  for (const QChar ch : Ipath)
    if (ch.unicode() < 0x20 || ch == QChar(0x7f) || ch == QLatin1Char('\\') || ch == QLatin1Char(':') ||
        ch == QLatin1Char('|'))
      return false;
  // Splitting keeps empty parts, so this one test refuses "/x", "a//b" and "a/" as well as
  // "a/../b".
  for (const QString &part : Ipath.split(QLatin1Char('/')))
    if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..")) return false;
  return true;
}

QString PathInside(const QString &Ifolder, const QString &Ipath) {
  if (!IsSafeReleasePath(Ipath)) throw EUpgradeError(QStringLiteral("不安全的文件路径：%1").arg(Ipath));
  return QDir(Ifolder).filePath(Ipath);
}

}  // namespace vtl::upgrade
