#pragma once
// Message boxes as a replaceable service, and the silent abort.
//
// Every message box of the client goes through GDialogs(), so that code
// without windows (the write-back of edited datasets, for one) can ask and
// inform, the program installs real Qt boxes at start, and tests install
// TScriptedDialogs to read what was shown and to answer.
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <deque>
#include <exception>
#include <mutex>
#include <vector>

namespace vtl {

// Ends the current user action without any further message: the guard
// around every user action swallows it.
class EAbort : public std::exception {
 public:
  const char *what() const noexcept override { return "Operation aborted"; }
};

enum class TDialogKind { Info, Error, Question, Plain };
enum class TDialogButtons { Ok, OkCancel, YesNo };

struct TDialogRequest {
  TDialogKind Kind = TDialogKind::Plain;
  QString Text;
  QString Caption;
  TDialogButtons Buttons = TDialogButtons::Ok;
};

// Captions used when the caller names none.
inline const QString &DefaultInfoCaption() {
  static const QString s = QStringLiteral("Vantrel温馨提示");
  return s;
}
inline const QString &DefaultCaption() {
  static const QString s = QStringLiteral("Vantrel");
  return s;
}

class TDialogs {
 public:
  virtual ~TDialogs() = default;

  // Shows one box; true when the user chose OK or Yes.
  virtual bool Show(const TDialogRequest &Ireq) = 0;

  void ShowInfo(const QString &Itext);
  void ShowError(const QString &Itext);
  bool AskYesNo(const QString &Itext);
  // Question with OK and Cancel under the caller's caption ("删除确认").
  bool AskOkCancel(const QString &Itext, const QString &Icaption = QString());
  void InfoBox(const QString &Itext, const QString &Icaption = QString());
  void ErrorBox(const QString &Itext, const QString &Icaption = QString());
  // The plain box without an icon.
  void ShowMessage(const QString &Itext, const QString &Icaption = QString());
};

// The installed service; a stderr logger that answers "no" when nothing is
// installed (a process without windows).
TDialogs &GDialogs();
// Installs Idialogs (not owned; nullptr restores the logger) and returns the
// previous one.
TDialogs *SetDialogs(TDialogs *Idialogs);

// Installs a service for the lifetime of a scope (tests, the program's main).
class TDialogsScope {
 public:
  explicit TDialogsScope(TDialogs &Idialogs) : FPrevious(SetDialogs(&Idialogs)) {}
  ~TDialogsScope() { SetDialogs(FPrevious); }
  TDialogsScope(const TDialogsScope &) = delete;
  TDialogsScope &operator=(const TDialogsScope &) = delete;

 private:
  TDialogs *FPrevious;
};

// The logger used when no service is installed.
class TStderrDialogs : public TDialogs {
 public:
  bool Show(const TDialogRequest &Ireq) override;
};

// Formats with the usual placeholders: %s %d %u %x %X %f %g %e %n and %%,
// each with optional "-", width and ".precision".  A placeholder without an
// argument or an unknown letter throws std::invalid_argument.
QString FormatStr(const QString &Ifmt, const QVariantList &Iargs);

namespace detail {
inline QVariant ToFormatArg(const char *Is) { return QString::fromUtf8(Is); }
template <typename T>
QVariant ToFormatArg(const T &Iv) {
  return QVariant::fromValue(Iv);
}
}  // namespace detail

// The shared free functions; they forward to GDialogs().
void ShowInfo(const QString &Itext);
void ShowError(const QString &Itext);
bool AskYesNo(const QString &Itext);
template <typename... Args>
bool AskYesNo(const QString &Ifmt, const Args &...Iargs) {
  return AskYesNo(FormatStr(Ifmt, QVariantList{detail::ToFormatArg(Iargs)...}));
}
bool AskOkCancel(const QString &Itext, const QString &Icaption = QString());
void InfoBox(const QString &Itext, const QString &Icaption = QString());
void ErrorBox(const QString &Itext, const QString &Icaption = QString());
void ShowMessage(const QString &Itext, const QString &Icaption = QString());
// Shows the information box, then ends the current action silently.
[[noreturn]] void ShowInfoAbort(const QString &Itext);

// Test double: records every box and answers from a queue, then from the
// default answer.  Safe to call from several threads.
class TScriptedDialogs : public TDialogs {
 public:
  bool Show(const TDialogRequest &Ireq) override;

  void PushAnswer(bool Ianswer);
  void SetDefaultAnswer(bool Ianswer);
  std::vector<TDialogRequest> Records() const;
  TDialogRequest Last() const;  // an empty Plain request when none
  int Count() const;
  void Clear();

 private:
  mutable std::mutex FMutex;
  std::vector<TDialogRequest> FRecords;
  std::deque<bool> FAnswers;
  bool FDefaultAnswer = true;
};

}  // namespace vtl
