#pragma once
// The developer's hidden debug window: a stay-on-top log memo with a
// transparency slider, toggled by Alt+O; Alt+P switches saving the log at
// exit.  The keys are application-wide shortcuts (they act while one of the
// client's windows has the focus and never take keys from other programs).
// The newest instance owns the keys.
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

#include "shell/DebugLog.h"

class QGroupBox;
class QPlainTextEdit;
class QSlider;

namespace vtl {

class TDataSet;
class TLocalQuery;

enum SShowKind { Sshowkind_None, Sshowkind_FieldHead, Sshowkind_Number, Sshowkind_All, Sshowkind_CurrNo };
enum SCreateSqlKind { SSk_insert, SSk_update };

class TDebugWindow : public QObject {
  Q_OBJECT

 public:
  TDebugWindow();
  ~TDebugWindow() override;

  void StartLogTime();
  // Milliseconds since StartLogTime (since 0 without one).
  quint32 EndLogTIme();
  QVariant ShowVar(const QVariant &Ivalue);
  QVariant AddLogShower(const QVariant &Ivalue);
  QVariant AddLogShower(const QString &Idescription, const QVariant &Ivalue);
  void AddLogShowerFmt(const QString &Iformat, const QVariantList &Iargs);
  QStringList AddLogShower(const QStringList &Istrings);
  QRect AddLogShower(const QRect &Irect);
  TDataSet *AddLogShower(TDataSet *IdataSet, SShowKind Ikind, int Inumber);
  QString AddLogShower(const void *Ibuffer, int Ilength);
  QString GetSqlWithTableName(TLocalQuery &Iquery, const QString &Itable, SCreateSqlKind Ikind);
  void ShowDebugform();
  // Saves the memo as AppPath + "DebugLog/" + "yyyyMMddhhmmss" + Iname;
  // throws "保存Debug日志失败" on failure.
  void SaveLog(const QString &Iname);

  // The window the keys give the focus back to.
  void SetMainWindow(QWidget *Iwindow) { FMainWindow = Iwindow; }
  // The keys' actions, also reachable without a keyboard.
  void ToggleForm();
  void ToggleAutoSave();

  bool WantAutoSaveLog = false;
  QWidget *Form() const { return FBugShowForm.get(); }
  QPlainTextEdit *Shower() const { return FShower; }
  int Transparency() const { return FAlphaValue; }

  // The instance that owns the keys (the newest alive).
  static TDebugWindow *KeyOwner();

 protected:
  bool eventFilter(QObject *Iobj, QEvent *Ievent) override;

 private:
  void Log(const QString &Itext);
  void Guarded(const std::function<void()> &Ifn);

  quint32 FStartTime = 0;
  quint32 FEndTime = 0;
  std::unique_ptr<QWidget> FBugShowForm;
  QPlainTextEdit *FShower = nullptr;
  QGroupBox *FGroupBox = nullptr;
  QSlider *FtrackBar = nullptr;
  std::unique_ptr<TDebugLog> FLoger;
  QPointer<QWidget> FMainWindow;
  int FAlphaValue = 200;
  TDebugWindow *FPreviousOwner = nullptr;
};

// Milliseconds of a monotonic clock (the tick count of the debug timing).
quint32 DebugTickCount();

// The instance made at start (main creates it; nullptr before).
extern TDebugWindow *GDebugWindow;

}  // namespace vtl
