#pragma once
// The append-only file copy of a debug log: one file per log object, named
// by its creation time.
#include <QString>

namespace vtl {

class TDebugLogFile {
 public:
  // Creates Ifolder when missing and an empty file Ifolder +
  // "yyyyMMddhhmmss.log" in it; throws std::runtime_error with
  // "错误的路径，日志类对象不能被创建" when the folder cannot be made.
  explicit TDebugLogFile(const QString &Ifolder);

  // Appends Itext and a line end; a write error is ignored.
  void AddLog(const QString &Itext);
  const QString &FileName() const { return FFileName; }

  bool IsCreateToNew = true;

 private:
  QString FFileParth;
  QString FFileName;
};

}  // namespace vtl
