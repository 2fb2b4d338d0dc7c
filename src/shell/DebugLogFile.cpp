/*
 * Keeps a log on disk without holding it open: the constructor fixes the name and creates the file
 * empty, and AddLog reopens it by that name to append a line.
 */
#include "shell/DebugLogFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <stdexcept>

namespace vtl {

TDebugLogFile::TDebugLogFile(const QString &Ifolder) : FFileParth(Ifolder) {
  if (!QDir().mkpath(Ifolder)) throw std::runtime_error("错误的路径，日志类对象不能被创建");
  QString folder = Ifolder;
  // Without the slash the time stamp would be glued to the folder's own name and the file would
  // land beside the folder.
  if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  FFileName = folder + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss")) + QStringLiteral(".log");
  QFile f(FFileName);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw std::runtime_error("错误的路径，日志类对象不能被创建");
}

void TDebugLogFile::AddLog(const QString &Itext) {
  QFile f(FFileName);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Append)) return;
  f.write((Itext + QLatin1Char('\n')).toUtf8());
}

}  // namespace vtl
