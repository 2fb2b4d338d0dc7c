/*
 * Turns a picture's file name into an icon, taking the file from the first folder that holds it.
 */
#include "shell/Pictures.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include "session/SessionState.h"

namespace vtl {

QString ShellPicturePath(const QString &Iname) {
  for (const QString &dir : {GAppDir, QCoreApplication::applicationDirPath()}) {
    // QDir treats an empty path as the current directory, so an unset GAppDir would otherwise pick
    // up pictures from there.
    if (dir.isEmpty()) continue;
    const QString path = QDir(dir).filePath(Iname);
    if (QFile::exists(path)) return path;
  }
  return QString();
}

QIcon ShellPicture(const QString &Inormal, const QString &Ihot) {
  QIcon icon;
  const QString normal = ShellPicturePath(Inormal);
  if (normal.isEmpty()) return icon;
  icon.addFile(normal, QSize(), QIcon::Normal);
  const QString hot = Ihot.isEmpty() ? QString() : ShellPicturePath(Ihot);
  if (!hot.isEmpty()) icon.addFile(hot, QSize(), QIcon::Active);
  return icon;
}

}  // namespace vtl
