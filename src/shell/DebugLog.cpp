/*
 * Shows debug lines in a text edit or a list and, given a folder, also writes them to a log file.
 * The widget is held by a guarded pointer and cast anew at each use, so once it is gone the
 * display steps do nothing while the file and the callback go on.
 */
#include "shell/DebugLog.h"

#include <QDateTime>
#include <QListWidget>
#include <QPlainTextEdit>
#include <stdexcept>

#include "platform/data/FormatSettings.h"

namespace vtl {

TDebugLog::TDebugLog(QWidget *Ishower, const QString &Ifolder) : FShower(Ishower) {
  // A null widget fails both casts too and is reported as nil.
  if (!qobject_cast<QPlainTextEdit *>(Ishower) && !qobject_cast<QListWidget *>(Ishower)) {
    const QString name = Ishower ? QString::fromLatin1(Ishower->metaObject()->className()) : QStringLiteral("nil");
    throw std::runtime_error(("默认容器错误:" + name).toStdString());
  }
  if (!Ifolder.isEmpty()) FLog = std::make_unique<TDebugLogFile>(Ifolder);
}

TDebugLog::~TDebugLog() = default;

int TDebugLog::LineCount() const {
  // Counts text blocks, so an emptied text edit gives 1 where an emptied list gives 0.
  if (auto *memo = qobject_cast<QPlainTextEdit *>(FShower.data())) return memo->blockCount();
  if (auto *list = qobject_cast<QListWidget *>(FShower.data())) return list->count();
  return 0;
}

void TDebugLog::AddToShower(const QString &Iline) {
  if (auto *memo = qobject_cast<QPlainTextEdit *>(FShower.data()))
    memo->appendPlainText(Iline);
  else if (auto *list = qobject_cast<QListWidget *>(FShower.data()))
    list->addItem(Iline);
}

void TDebugLog::ClearShower() {
  if (auto *memo = qobject_cast<QPlainTextEdit *>(FShower.data()))
    memo->clear();
  else if (auto *list = qobject_cast<QListWidget *>(FShower.data()))
    list->clear();
}

int TDebugLog::WriteLine(const QString &Itext) {
  QString line = Itext;
  if (FIsAddTime) {
    const QDateTime now = QDateTime::currentDateTime();
    line = DateToStr(now.date()) + QLatin1Char(' ') + TimeToStr(now.time()) + QLatin1Char(' ') + Itext;
  }
  // Becomes part of the line, so the file and the callback receive the separator as well.
  if (IsNeedSplitChar) line += QStringLiteral("\r\n") + SplitChar;
  AddToShower(line);
  // Empties the whole display, the new line included: with a limit of 3, the third item added to a
  // list clears it and the call returns 0. The file still gets the line.
  if (LineCount() >= FClearTager) ClearShower();
  if (FLog) FLog->AddLog(line);
  if (AfterShowed) AfterShowed(line);
  return LineCount();
}

}  // namespace vtl
