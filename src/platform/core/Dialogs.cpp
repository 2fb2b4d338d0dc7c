/*
 * Routes message boxes through one replaceable object and formats their texts. The free functions
 * fetch the installed TDialogs, or a stderr logger when there is none, and its convenience methods
 * build a TDialogRequest for the virtual Show. FormatStr works apart from that: it parses a
 * placeholder, Convert makes the text and Justify pads it, and a bad format throws.
 * TScriptedDialogs keeps its records and queued answers under its own mutex.
 */
#include "platform/core/Dialogs.h"

#include <QLocale>
#include <atomic>
#include <cstdio>
#include <stdexcept>

namespace vtl {

namespace {

std::atomic<TDialogs *> GInstalled{nullptr};

TDialogs &Logger() {
  static TStderrDialogs logger;
  return logger;
}

const char *KindName(TDialogKind Ikind) {
  switch (Ikind) {
    case TDialogKind::Info:
      return "info";
    case TDialogKind::Error:
      return "error";
    case TDialogKind::Question:
      return "question";
    case TDialogKind::Plain:
      break;
  }
  return "message";
}

QString Caption(const QString &Icaption, const QString &Ifallback) { return Icaption.isEmpty() ? Ifallback : Icaption; }

// One parsed placeholder: %[index:][-][width][.precision]letter.
struct TPlaceholder {
  bool Left = false;
  int Width = 0;
  // -1 means no precision was given, which differs from 0: 2.6 gives "2.60" with %f but "3" with
  // %.0f.
  int Precision = -1;
  QChar Letter;
};

[[noreturn]] void FormatError(const QString &Ifmt) {
  throw std::invalid_argument("Format '" + Ifmt.toStdString() + "' invalid or incompatible with argument");
}

// Returns 0 and leaves Ipos alone when there is no digit. The bound keeps n from overflowing: of
// "1234567" it reads 123456, and FormatStr then rejects the leftover 7 as a letter.
int ReadNumber(const QString &Ifmt, int &Ipos) {
  int n = 0;
  while (Ipos < Ifmt.size() && Ifmt[Ipos].isDigit() && n < 100000) n = n * 10 + Ifmt[Ipos++].digitValue();
  return n;
}

qlonglong IntegerArg(const QVariant &Iv, const QString &Ifmt) {
  bool ok = false;
  qlonglong n = Iv.toLongLong(&ok);
  if (!ok) FormatError(Ifmt);
  return n;
}

double FloatArg(const QVariant &Iv, const QString &Ifmt) {
  bool ok = false;
  double d = Iv.toDouble(&ok);
  if (!ok) FormatError(Ifmt);
  return d;
}

// The sign is set aside so that the zeros go behind it: "-7" with precision 3 becomes "-007".
QString ZeroPad(QString Idigits, int Iprecision) {
  bool neg = Idigits.startsWith(u'-');
  if (neg) Idigits.remove(0, 1);
  if (Idigits.size() < Iprecision) Idigits.prepend(QString(Iprecision - Idigits.size(), u'0'));
  return neg ? u'-' + Idigits : Idigits;
}

QString Convert(const TPlaceholder &Iph, const QVariant &Iv, const QString &Ifmt) {
  const int prec = Iph.Precision;
  switch (Iph.Letter.toLower().unicode()) {
    case 's': {
      QString s = Iv.toString();
      return prec >= 0 ? s.left(prec) : s;
    }
    case 'd':
      return ZeroPad(QString::number(IntegerArg(Iv, Ifmt)), prec);
    case 'u':
      // A negative value wraps to 64 bits: -1 prints as 18446744073709551615.
      return ZeroPad(QString::number(qulonglong(IntegerArg(Iv, Ifmt))), prec);
    case 'x':
      return ZeroPad(QString::number(qulonglong(IntegerArg(Iv, Ifmt)), 16).toUpper(), prec);
    case 'f':
      return QString::number(FloatArg(Iv, Ifmt), 'f', prec < 0 ? 2 : prec);
    case 'e':
      // The precision counts all digits, QString::number only those after the point, hence the
      // minus 1: %.3e of 1234.5 gives "1.23E+03".
      return QString::number(FloatArg(Iv, Ifmt), 'E', prec < 1 ? 14 : prec - 1);
    case 'g':
      return QString::number(FloatArg(Iv, Ifmt), 'g', prec < 1 ? 15 : prec);
    case 'n':
      // The fixed locale groups thousands the same way on every system: 1234567.5 gives
      // "1,234,567.50".
      return QLocale(QLocale::English, QLocale::UnitedStates).toString(FloatArg(Iv, Ifmt), 'f', prec < 0 ? 2 : prec);
    default:
      FormatError(Ifmt);
  }
}

QString Justify(const QString &Itext, const TPlaceholder &Iph) {
  // The width is a minimum; longer text is not cut.
  if (Itext.size() >= Iph.Width) return Itext;
  QString pad(Iph.Width - Itext.size(), u' ');
  return Iph.Left ? Itext + pad : pad + Itext;
}

}  // namespace

QString FormatStr(const QString &Ifmt, const QVariantList &Iargs) {
  QString out;
  out.reserve(Ifmt.size());
  int next = 0;
  for (int i = 0; i < Ifmt.size(); ++i) {
    if (Ifmt[i] != u'%') {
      out += Ifmt[i];
      continue;
    }
    if (++i >= Ifmt.size()) FormatError(Ifmt);
    if (Ifmt[i] == u'%') {
      out += u'%';
      continue;
    }
    TPlaceholder ph;
    int start = i;
    int n = ReadNumber(Ifmt, i);
    if (i < Ifmt.size() && Ifmt[i] == u':') {  // "%1:s" picks an argument
      // Later placeholders go on from the picked argument: "%1:s-%s" with a, b, c gives "b-c".
      next = n;
      ++i;
    } else {
      // Without a colon the digits were a width, as in %5d, so they are read again below.
      i = start;
    }
    if (i < Ifmt.size() && Ifmt[i] == u'-') ph.Left = true, ++i;
    ph.Width = ReadNumber(Ifmt, i);
    // The increment skips the point; "%.f" therefore has precision 0.
    if (i < Ifmt.size() && Ifmt[i] == u'.') ph.Precision = ReadNumber(Ifmt, ++i);
    if (i >= Ifmt.size() || next >= Iargs.size()) FormatError(Ifmt);
    ph.Letter = Ifmt[i];
    out += Justify(Convert(ph, Iargs[next++], Ifmt), ph);
  }
  return out;
}

void TDialogs::ShowInfo(const QString &Itext) {
  // The values follow the order of TDialogRequest's members. Text and caption are both QString, so
  // swapping them would still compile.
  Show({TDialogKind::Info, Itext, DefaultInfoCaption(), TDialogButtons::Ok});
}

void TDialogs::ShowError(const QString &Itext) {
  Show({TDialogKind::Error, Itext, DefaultCaption(), TDialogButtons::Ok});
}

bool TDialogs::AskYesNo(const QString &Itext) {
  return Show({TDialogKind::Question, Itext, DefaultCaption(), TDialogButtons::YesNo});
}

bool TDialogs::AskOkCancel(const QString &Itext, const QString &Icaption) {
  return Show({TDialogKind::Question, Itext, Caption(Icaption, DefaultCaption()), TDialogButtons::OkCancel});
}

void TDialogs::InfoBox(const QString &Itext, const QString &Icaption) {
  Show({TDialogKind::Info, Itext, Caption(Icaption, DefaultInfoCaption()), TDialogButtons::Ok});
}

void TDialogs::ErrorBox(const QString &Itext, const QString &Icaption) {
  Show({TDialogKind::Error, Itext, Caption(Icaption, DefaultCaption()), TDialogButtons::Ok});
}

void TDialogs::ShowMessage(const QString &Itext, const QString &Icaption) {
  Show({TDialogKind::Plain, Itext, Caption(Icaption, DefaultCaption()), TDialogButtons::Ok});
}

bool TStderrDialogs::Show(const TDialogRequest &Ireq) {
  std::fprintf(stderr, "[%s] %s: %s\n", KindName(Ireq.Kind), Ireq.Caption.toUtf8().constData(),
               Ireq.Text.toUtf8().constData());
  // Nobody can answer: a question is declined so nothing destructive follows.
  return Ireq.Kind != TDialogKind::Question;
}

TDialogs &GDialogs() {
  // Loaded once, so a SetDialogs between test and use cannot turn the result null.
  TDialogs *d = GInstalled.load();
  return d ? *d : Logger();
}

// Handing back the previous pointer lets nested scopes restore it in reverse order.
TDialogs *SetDialogs(TDialogs *Idialogs) { return GInstalled.exchange(Idialogs); }

void ShowInfo(const QString &Itext) { GDialogs().ShowInfo(Itext); }
void ShowError(const QString &Itext) { GDialogs().ShowError(Itext); }
bool AskYesNo(const QString &Itext) { return GDialogs().AskYesNo(Itext); }
bool AskOkCancel(const QString &Itext, const QString &Icaption) { return GDialogs().AskOkCancel(Itext, Icaption); }
void InfoBox(const QString &Itext, const QString &Icaption) { GDialogs().InfoBox(Itext, Icaption); }
void ErrorBox(const QString &Itext, const QString &Icaption) { GDialogs().ErrorBox(Itext, Icaption); }
void ShowMessage(const QString &Itext, const QString &Icaption) { GDialogs().ShowMessage(Itext, Icaption); }

void ShowInfoAbort(const QString &Itext) {
  // The box must come first, because Guard stays silent on EAbort.
  ShowInfo(Itext);
  throw EAbort();
}

bool TScriptedDialogs::Show(const TDialogRequest &Ireq) {
  std::lock_guard lock(FMutex);
  FRecords.push_back(Ireq);
  // Boxes of every kind take an answer, even plain information. With false queued and a default of
  // true, the first box returns false and the second true.
  if (FAnswers.empty()) return FDefaultAnswer;
  bool answer = FAnswers.front();
  FAnswers.pop_front();
  return answer;
}

void TScriptedDialogs::PushAnswer(bool Ianswer) {
  std::lock_guard lock(FMutex);
  FAnswers.push_back(Ianswer);
}

void TScriptedDialogs::SetDefaultAnswer(bool Ianswer) {
  std::lock_guard lock(FMutex);
  FDefaultAnswer = Ianswer;
}

std::vector<TDialogRequest> TScriptedDialogs::Records() const {
  std::lock_guard lock(FMutex);
  // A copy, so the caller can read it while other threads add records.
  return FRecords;
}

TDialogRequest TScriptedDialogs::Last() const {
  std::lock_guard lock(FMutex);
  return FRecords.empty() ? TDialogRequest{} : FRecords.back();
}

int TScriptedDialogs::Count() const {
  std::lock_guard lock(FMutex);
  return int(FRecords.size());
}

void TScriptedDialogs::Clear() {
  std::lock_guard lock(FMutex);
  // The default answer stays as it was set.
  FRecords.clear();
  FAnswers.clear();
}

}  // namespace vtl
