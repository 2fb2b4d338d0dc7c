#pragma once
// The developer's debug console: a small text window titled "清凉级Debug窗体"
// that shows timestamped lines; on stderr where there is no display.  It is
// created by the first DebugWrite and reused after.
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <mutex>

class QPlainTextEdit;

namespace vtl::ui {

class TDebugConsole {
 public:
  static constexpr int MaxLines = 5000;

  TDebugConsole();
  ~TDebugConsole();
  TDebugConsole(const TDebugConsole &) = delete;
  TDebugConsole &operator=(const TDebugConsole &) = delete;

  // Writes one line: NowTimeStr() + "-> " + Istr.  Any thread.
  void write(const QString &Istr);
  QStringList Lines() const;
  // The text window; nullptr without a display.
  QPlainTextEdit *Window() const { return FWindow; }

 private:
  void Append(const QString &Iline);

  mutable std::mutex FMutex;
  QStringList FLines;
  QPointer<QPlainTextEdit> FWindow;
};

// Writes are shown while this is set; it starts set.
extern bool GDebugEnabled;

// The console, or nullptr before the first DebugWrite.
TDebugConsole *GDeBug();
// Creates the console on first use; writes Ivalue as text and returns that
// text when GDebugEnabled, else returns empty text.
QString DebugWrite(const QVariant &Ivalue);
// Frees the console (at exit; tests use it to start afresh).
void FreeDeBug();

}  // namespace vtl::ui
