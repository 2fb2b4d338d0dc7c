#pragma once
// Timestamped lines into a memo or a list box, with an optional file copy.
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

#include "shell/DebugLogFile.h"

namespace vtl {

class TDebugLog {
 public:
  // Ishower must be a QPlainTextEdit or a QListWidget; any other control
  // throws "默认容器错误:" + its class name.  A non-empty Ifolder adds the file
  // copy (and may throw as TDebugLogFile does).
  TDebugLog(QWidget *Ishower, const QString &Ifolder = QString());
  virtual ~TDebugLog();

  // Writes one line; returns the control's line count afterwards.
  virtual int WriteLine(const QString &Itext);

  quint16 FClearTager = 3000;
  bool FIsAddTime = true;
  std::function<void(const QString &)> AfterShowed;
  bool IsNeedSplitChar = true;
  QString SplitChar = QString(63, QLatin1Char('='));

  int LineCount() const;
  TDebugLogFile *LogFile() const { return FLog.get(); }

 private:
  void AddToShower(const QString &Iline);
  void ClearShower();

  QPointer<QWidget> FShower;
  std::unique_ptr<TDebugLogFile> FLog;
};

}  // namespace vtl
