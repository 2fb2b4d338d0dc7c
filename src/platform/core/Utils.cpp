/*
 * Free functions that keep nothing between calls, apart from the list behind SplitShared. The
 * scramble runs as a chain: each output pair depends on the pair before it and on the next key
 * byte, so decoding has to start at the first pair and use the same key. The QString forms only
 * convert to and from ANSI around the byte forms.
 */
#include "platform/core/Utils.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include "protocol/AnsiCodec.h"

namespace vtl {

namespace {
const char kHex[] = "0123456789ABCDEF";

void appendHex(QString &out, int v) {
  out.append(QLatin1Char(kHex[(v >> 4) & 15]));
  out.append(QLatin1Char(kHex[v & 15]));
}

int hexValue(QChar c) {
  ushort u = c.unicode();
  if (u >= '0' && u <= '9') return u - '0';
  if (u >= 'a' && u <= 'f') return u - 'a' + 10;
  if (u >= 'A' && u <= 'F') return u - 'A' + 10;
  return -1;
}

// Reads s[i] and s[i + 1] without a check, so the caller must make sure both exist. Either digit
// being invalid makes the whole pair -1.
int pairValue(const QString &s, qsizetype i) {
  int hi = hexValue(s[i]), lo = hexValue(s[i + 1]);
  return (hi < 0 || lo < 0) ? -1 : hi * 16 + lo;
}
}  // namespace

QString ScrambleHexBytes(const QByteArray &Ibytes, const QByteArray &Ikey, int Iseed) {
  // A non-negative Iseed is cut to its low byte and gives repeatable output; a negative one asks
  // for a random byte.
  int seed = Iseed >= 0 ? (Iseed & 255) : static_cast<int>(QRandomGenerator::global()->bounded(256));
  QString out;
  out.reserve((Ibytes.size() + 1) * 2);
  appendHex(out, seed);
  // Without a key only the seed pair is returned. This also keeps the index and the modulo below
  // from meeting a key of size 0.
  if (Ikey.isEmpty()) return out;
  qsizetype k = 0;
  for (char ch : Ibytes) {
    int c = static_cast<unsigned char>(ch);
    int kb = static_cast<unsigned char>(Ikey[k]);
    k = (k + 1) % Ikey.size();
    // With seed 10, byte 65 and key byte 3: (10 + 65) % 255 = 75, and 75 ^ 3 = 72, written as
    // "48". That 72 is the seed for the next byte.
    seed = ((seed + c) % 255) ^ kb;
    appendHex(out, seed & 255);
  }
  return out;
}

QString ScrambleHex(const QString &Itext, const QString &Ikey) { return ScrambleHexBytes(ToAnsi(Itext), ToAnsi(Ikey)); }

QByteArray UnscrambleHexBytes(const QString &Ihex, const QByteArray &Ikey) {
  QByteArray out;
  if (Ihex.size() < 2 || Ikey.isEmpty()) return out;
  int prev = pairValue(Ihex, 0);
  if (prev < 0) return out;  // not produced by ScrambleHex
  int cur = 0;
  qsizetype k = 0;
  // The bound needs a full pair, so an odd last digit is ignored.
  for (qsizetype i = 2; i + 1 < Ihex.size(); i += 2) {
    int v = pairValue(Ihex, i);
    // A pair that is not hex reuses the previous value of cur instead of ending the decode.
    if (v >= 0) cur = v;
    int x = cur ^ static_cast<unsigned char>(Ikey[k]);
    k = (k + 1) % Ikey.size();
    // Undoes the sum modulo 255. From the example above, 72 ^ 3 = 75 and 75 - 10 = 65; after a
    // wrap, x = 60 with prev = 250 gives 60 - 250 + 255 = 65.
    int b = x > prev ? x - prev : x - prev + 255;
    out.append(static_cast<char>(b & 255));
    prev = cur;
  }
  return out;
}

QString UnscrambleHex(const QString &Ihex, const QString &Ikey) {
  return FromAnsi(UnscrambleHexBytes(Ihex, ToAnsi(Ikey)));
}

// Counts dots in parts and needs three of them with digits on both sides of each. Leading zeros
// pass.
bool IsIPv4(const QString &Itext) {
  int parts = 0, value = 0, digits = 0;
  for (QChar c : Itext) {
    if (c == QLatin1Char('.')) {
      if (digits == 0 || parts == 3) return false;
      ++parts;
      value = digits = 0;
    } else if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
      value = value * 10 + (c.unicode() - '0');
      // Tested at each digit, so a long run of digits cannot overflow value.
      if (value > 255) return false;
      ++digits;
    } else {
      return false;
    }
  }
  return parts == 3 && digits > 0;
}

QString AppPath() {
  QString dir = qEnvironmentVariable("VTL_APP_DIR");
  if (dir.isEmpty()) {
    // Before the application object exists, the folder comes from the process's own executable
    // link.
    dir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath()
                                       : QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
  }
  dir = QDir::cleanPath(dir);
  // cleanPath drops a trailing slash except for the root folder, hence the test.
  if (!dir.endsWith(QLatin1Char('/'))) dir += QLatin1Char('/');
  return dir;
}

QString NowTimeStr() { return QTime::currentTime().toString(QStringLiteral("hh:mm:ss")); }
QString TimeStamp6() { return QTime::currentTime().toString(QStringLiteral("hhmmss")); }
QString DateStamp8() { return QDate::currentDate().toString(QStringLiteral("yyyyMMdd")); }

// "a;;b" gives "a", "", "b", while "a;b; " gives "a", "b". Itext must not be an element of Ilist,
// because the list is cleared before the text is read.
void SplitToList(const QString &Itext, QStringList &Ilist, QChar Isep) {
  Ilist.clear();
  qsizetype start = 0;
  for (;;) {
    qsizetype at = Itext.indexOf(Isep, start);
    if (at < 0) break;
    Ilist.append(Itext.mid(start, at - start));
    start = at + 1;
  }
  QString rest = Itext.mid(start);
  if (!rest.trimmed().isEmpty()) Ilist.append(rest);
}

const QStringList &SplitShared(const QString &Itext, QChar Isep) {
  static QStringList shared;
  SplitToList(Itext, shared, Isep);
  return shared;
}

}  // namespace vtl
