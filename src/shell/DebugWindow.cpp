/*
 * Builds a log window and offers helpers that write values, rectangles, data sets and raw memory
 * into it, mostly handing their argument back. The helpers run their formatting inside Guarded,
 * which turns a standard exception into a log line, and the text goes through Log to FLoger and on
 * to the FShower memo. An event filter on the application object catches the two Alt keys, and
 * GKeyOwner decides which live instance answers them. SaveLog writes the memo's text to a file,
 * also from the destructor when WantAutoSaveLog is on.
 */
#include "shell/DebugWindow.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSlider>
#include <QVBoxLayout>
#include <chrono>
#include <stdexcept>

#include "local/LocalQuery.h"
#include "platform/core/Dialogs.h"
#include "platform/core/Utils.h"
#include "platform/data/DataSource.h"
#include "platform/data/FormatSettings.h"

namespace vtl {

TDebugWindow *GDebugWindow = nullptr;

namespace {
// Head of a chain of instances linked through FPreviousOwner: the constructor puts the new window
// in front, and the destructor of the current head restores the one before it.
TDebugWindow *GKeyOwner = nullptr;
}

quint32 DebugTickCount() {
  using namespace std::chrono;
  // The cast keeps the low 32 bits, so the count wraps to 0 about every 49.7 days. Use it for
  // differences, not as a time of day.
  return quint32(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

TDebugWindow *TDebugWindow::KeyOwner() { return GKeyOwner; }

TDebugWindow::TDebugWindow() {
  FBugShowForm = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::WindowStaysOnTopHint);
  FBugShowForm->setObjectName(QStringLiteral("FBugShowForm"));
  FBugShowForm->setWindowTitle(QStringLiteral("Debug模块"));
  FBugShowForm->resize(430, 300);
  // Centres the window by its own half size: on a 1920x1080 screen at the origin the centres are
  // (959,539) and (214,149), so it moves to (745,390). Without a primary screen the position is
  // left to the window system.
  if (QScreen *screen = QGuiApplication::primaryScreen())
    FBugShowForm->move(screen->geometry().center() - FBugShowForm->rect().center());
  auto *layout = new QVBoxLayout(FBugShowForm.get());
  layout->setContentsMargins(0, 0, 0, 0);
  FShower = new QPlainTextEdit(FBugShowForm.get());
  FShower->setObjectName(QStringLiteral("FShower"));
  FShower->setAccessibleName(QStringLiteral("Debug日志"));
  FShower->setReadOnly(true);
  FShower->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  FShower->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  layout->addWidget(FShower, 1);
  FGroupBox = new QGroupBox(QStringLiteral("透明度"), FBugShowForm.get());
  FGroupBox->setObjectName(QStringLiteral("FGroupBox"));
  FGroupBox->setFixedHeight(40);
  auto *groupLayout = new QVBoxLayout(FGroupBox);
  groupLayout->setContentsMargins(4, 0, 4, 0);
  FtrackBar = new QSlider(Qt::Horizontal, FGroupBox);
  FtrackBar->setObjectName(QStringLiteral("FtrackBar"));
  FtrackBar->setAccessibleName(QStringLiteral("透明度"));
  // Range and value are set before valueChanged is connected, so they do not reach FAlphaValue.
  // That field starts at 200 in the header, and both starting values must be changed together.
  FtrackBar->setRange(50, 255);
  FtrackBar->setValue(200);
  FtrackBar->setTickPosition(QSlider::NoTicks);
  groupLayout->addWidget(FtrackBar);
  layout->addWidget(FGroupBox);
  // The value is kept as the window's translucency value; translucency
  // itself stays off, as on the original window.
  connect(FtrackBar, &QSlider::valueChanged, this, [this](int Iv) { FAlphaValue = Iv; });

  // The memo has to exist by now, because the logger is bound to it, and the logger has to exist
  // before the first Log call below.
  FLoger = std::make_unique<TDebugLog>(FShower);
  FLoger->IsNeedSplitChar = false;
  FLoger->FClearTager = 10000;
  WantAutoSaveLog = false;

  FPreviousOwner = GKeyOwner;
  GKeyOwner = this;
  // Installed on the application object, the filter sees key events for whichever widget has the
  // focus, so a QApplication must exist before this constructor runs.
  qApp->installEventFilter(this);

  Log(QStringLiteral("程序启动..."));
  Log(QStringLiteral("程序标题(%1)").arg(QApplication::applicationDisplayName()));
  Log(QStringLiteral("程序名(%1)").arg(QApplication::applicationFilePath()));
}

TDebugWindow::~TDebugWindow() {
  // Logged before the save below so that the end time is part of the saved file.
  Log(QStringLiteral("程序结束时间(%1)").arg(DateTimeToStr(QDateTime::currentDateTime())));
  // The pointer is null once the application object is gone, which can happen when this window
  // outlives it.
  if (qApp) qApp->removeEventFilter(this);
  if (GKeyOwner == this) GKeyOwner = FPreviousOwner;
  if (WantAutoSaveLog) {
    // An exception leaving a destructor would end the program, so a failed save is shown in a
    // dialog instead.
    try {
      SaveLog(QStringLiteral("LogFile.log"));
    } catch (const std::exception &e) {
      GDialogs().ShowError(QString::fromUtf8(e.what()));
    }
  }
  if (GDebugWindow == this) GDebugWindow = nullptr;
}

void TDebugWindow::Log(const QString &Itext) {
  try {
    FLoger->WriteLine(Itext);
  } catch (...) {
    // Nothing to report a failing log to.
  }
}

void TDebugWindow::Guarded(const std::function<void()> &Ifn) {
  // Standard exceptions end here as a log line, and the caller carries on with its return
  // statement. Other exception types pass through.
  try {
    Ifn();
  } catch (const std::exception &e) {
    Log(QString::fromUtf8(e.what()));
  }
}

bool TDebugWindow::eventFilter(QObject *Iobj, QEvent *Ievent) {
  // An older instance still has its filter installed while a newer one owns the keys. Without the
  // owner test one Alt+O would toggle several windows.
  if (Ievent->type() != QEvent::KeyPress || GKeyOwner != this) return QObject::eventFilter(Iobj, Ievent);
  auto *key = static_cast<QKeyEvent *>(Ievent);
  // The keypad flag is ignored, but other modifiers must be absent: Ctrl+Alt+O and Alt+Shift+O go
  // on to the focused widget.
  if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::AltModifier) return false;
  if (key->key() == Qt::Key_O) {
    ToggleForm();
    // Returning true consumes the key, so the focused control does not also receive it.
    return true;
  }
  if (key->key() == Qt::Key_P) {
    ToggleAutoSave();
    return true;
  }
  return false;
}

void TDebugWindow::ToggleForm() {
  if (FBugShowForm->isVisible())
    FBugShowForm->hide();
  else
    FBugShowForm->show();
  // Showing the form may take the focus, so it is given back here. The guarded pointer is null
  // when no window was set or that window has been destroyed.
  if (FMainWindow) FMainWindow->activateWindow();
}

void TDebugWindow::ToggleAutoSave() {
  WantAutoSaveLog = !WantAutoSaveLog;
  Log(QStringLiteral("当前自动保存的状态改为： ") +
      (WantAutoSaveLog ? QStringLiteral("True") : QStringLiteral("False")));
}

void TDebugWindow::StartLogTime() { FStartTime = DebugTickCount(); }

quint32 TDebugWindow::EndLogTIme() {
  FEndTime = DebugTickCount();
  // Unsigned subtraction stays right across one wrap of the counter: a start of 4294967290 and an
  // end of 10 give 16.
  return FEndTime - FStartTime;
}

QVariant TDebugWindow::ShowVar(const QVariant &Ivalue) {
  Guarded([&] { GDialogs().ShowMessage(Ivalue.toString(), QStringLiteral("Debug")); });
  // The value comes back even when showing it failed, so the call can be wrapped around an
  // expression without changing its result.
  return Ivalue;
}

QVariant TDebugWindow::AddLogShower(const QVariant &Ivalue) {
  Guarded([&] { Log(Ivalue.toString()); });
  return Ivalue;
}

QVariant TDebugWindow::AddLogShower(const QString &Idescription, const QVariant &Ivalue) {
  // Both values go into one arg call, which fills the places in a single pass. With chained calls
  // a description containing "%2" would swallow the value.
  Guarded([&] { Log(QStringLiteral("描述<%1> <值: %2>").arg(Idescription, Ivalue.toString())); });
  return Ivalue;
}

void TDebugWindow::AddLogShowerFmt(const QString &Iformat, const QVariantList &Iargs) {
  Guarded([&] { Log(FormatStr(Iformat, Iargs)); });
}

QStringList TDebugWindow::AddLogShower(const QStringList &Istrings) {
  Guarded([&] {
    Log(QStringLiteral(">>>开始显示Strings Items数量%1").arg(Istrings.size()));
    for (const QString &s : Istrings) Log(s);
    Log(QStringLiteral("显示Strings结束<<< Items数量%1").arg(Istrings.size()));
  });
  return Istrings;
}

QRect TDebugWindow::AddLogShower(const QRect &Irect) {
  Guarded([&] {
    // Right and bottom are computed from the size because QRect::right() is one less than left
    // plus width. A QRect(10, 20, 100, 50) is logged with right 110 and bottom 70.
    Log(QStringLiteral("rect : left<%1> top<%2> right<%3> bottom<%4>")
            .arg(Irect.left())
            .arg(Irect.top())
            .arg(Irect.left() + Irect.width())
            .arg(Irect.top() + Irect.height()));
  });
  return Irect;
}

namespace {

QString JoinRow(TDataSet &Ids, int Irow) {
  QString out;
  // Irow counts from 0. The separator precedes each cell, so a row reads " | a | b", in line with
  // the heading built in AddLogShower.
  for (int c = 0; c < Ids.FieldCount(); ++c) out += QStringLiteral(" | ") + Ids.CellValue(Irow, c).toString();
  return out;
}

}  // namespace

TDataSet *TDebugWindow::AddLogShower(TDataSet *IdataSet, SShowKind Ikind, int Inumber) {
  Guarded([&] {
    // A null data set becomes a log line through Guarded, and the null pointer is returned to the
    // caller.
    if (!IdataSet) throw std::runtime_error("数据集为空");
    TDataSet &ds = *IdataSet;
    Log(QStringLiteral(">>>开始显示DataSet"));
    Log(QStringLiteral("数据集%1打开与否:%2")
            .arg(ds.Name, ds.Active() ? QStringLiteral("True") : QStringLiteral("False")));
    // A closed data set is reported with 0 records and position 0 rather than being asked for
    // them.
    AddLogShower(QStringLiteral("总记录数"), ds.Active() ? ds.RecordCount() : 0);
    AddLogShower(QStringLiteral("当前记录数"), ds.Active() ? ds.RecNo() : 0);
    AddLogShower(QStringLiteral("记录大小"), ds.FieldCount());
    if (Ikind != Sshowkind_None && ds.Active()) {
      Log(QStringLiteral("开始显示数据集记录>>>"));
      QString head;
      for (int c = 0; c < ds.FieldCount(); ++c) head += QStringLiteral(" | ") + ds.Fields(c)->FieldName();
      Log(head);
      // Stays 0 for Sshowkind_FieldHead, which therefore logs the heading alone. Sshowkind_Number
      // is capped at the record count, so asking for 5 of 3 records gives 3, and a negative number
      // gives none.
      int rows = 0;
      if (Ikind == Sshowkind_Number) rows = qMin(Inumber, ds.RecordCount());
      if (Ikind == Sshowkind_All) rows = ds.RecordCount();
      // RecNo counts from 1 and JoinRow from 0, so record 3 is row 2. The test against 0 keeps row
      // -1 from being read when there is no current record.
      if (Ikind == Sshowkind_CurrNo && ds.RecNo() > 0) Log(JoinRow(ds, ds.RecNo() - 1));
      for (int r = 0; r < rows; ++r) Log(JoinRow(ds, r));
    }
    Log(QStringLiteral("显示DataSet完毕<<<"));
  });
  return IdataSet;
}

QString TDebugWindow::AddLogShower(const void *Ibuffer, int Ilength) {
  QString text;
  Guarded([&] {
    if (!Ibuffer || Ilength < 0) throw std::runtime_error("内存数据为空");
    const auto *bytes = static_cast<const unsigned char *>(Ibuffer);
    // Two padded hex digits per byte: the bytes 10 and 255 become "$0A$FF". A length of 0 with a
    // valid pointer gives an empty text, while a null pointer or a negative length logs an error.
    for (int i = 0; i < Ilength; ++i) text += QStringLiteral("$%1").arg(bytes[i], 2, 16, QLatin1Char('0')).toUpper();
    Log(QStringLiteral("内存数据<%1>:%2").arg(Ilength).arg(text));
  });
  return text;
}

namespace {

QString Placeholder(TFieldType Ikind, SCreateSqlKind Isql) {
  switch (Ikind) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftCurrency:
    case ftBCD:
    case ftBytes:
      return QStringLiteral("%d");
    case ftFloat:
      return Isql == SSk_insert ? QStringLiteral("%f") : QStringLiteral("%d");
    default:
      return QStringLiteral("'%s'");
  }
}

}  // namespace

QString TDebugWindow::GetSqlWithTableName(TLocalQuery &Iquery, const QString &Itable, SCreateSqlKind Ikind) {
  try {
    Iquery.Close();
    // The condition is never true, so the query returns no rows but still describes the fields.
    // Iquery is left open on this statement, replacing whatever it held before.
    Iquery.SetSQL(QStringLiteral("Select * from %1 Where 1=2").arg(Itable));
    Iquery.Open();
  } catch (const std::exception &e) {
    Log(QStringLiteral("生成语句函数读取数据库时异常,语句生成失败") + QString::fromUtf8(e.what()));
    return QString();
  }
  // For a table T with an integer A and a string B, insert gives "Insert into T(A,B)
  // Values(%d,'%s')" and update gives "Update T Set A=%d,B='%s'". The update text has no Where
  // clause.
  QStringList names, marks, pairs;
  for (int c = 0; c < Iquery.FieldCount(); ++c) {
    const TField *f = Iquery.Fields(c);
    const QString mark = Placeholder(f->DataType(), Ikind);
    names << f->FieldName();
    marks << mark;
    pairs << f->FieldName() + QLatin1Char('=') + mark;
  }
  if (Ikind == SSk_insert)
    return QStringLiteral("Insert into ") + Itable + QLatin1Char('(') + names.join(QLatin1Char(',')) +
           QStringLiteral(") Values(") + marks.join(QLatin1Char(',')) + QLatin1Char(')');
  return QStringLiteral("Update ") + Itable + QStringLiteral(" Set ") + pairs.join(QLatin1Char(','));
}

void TDebugWindow::ShowDebugform() {
  FBugShowForm->show();
  // Lets the window paint before the caller goes on. Other pending events are handled here too, so
  // their handlers can run inside this call.
  QCoreApplication::processEvents();
}

void TDebugWindow::SaveLog(const QString &Iname) {
  const QString folder = AppPath() + QStringLiteral("DebugLog/");
  const QString path = folder + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss")) + Iname;
  QFile f(path);
  // The order matters: the folder must exist before the file can be opened, and the write is
  // reached only after both succeed.
  if (!QDir().mkpath(folder) || !f.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      f.write(FShower->toPlainText().toUtf8()) < 0)
    throw std::runtime_error("保存Debug日志失败");
}

}  // namespace vtl
