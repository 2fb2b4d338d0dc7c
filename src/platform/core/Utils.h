#pragma once
// Small helpers shared by every layer: the password scramble, the IPv4 check,
// time stamps, the application folder and string splitting.
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace vtl {

// Reversible hex scramble over the ANSI bytes of Itext; the first pair is a
// random seed, so two calls differ.
QString ScrambleHex(const QString &Itext, const QString &Ikey);
QString UnscrambleHex(const QString &Ihex, const QString &Ikey);
// Byte-level forms, for callers that already hold ANSI bytes.
QString ScrambleHexBytes(const QByteArray &Ibytes, const QByteArray &Ikey, int Iseed = -1);
QByteArray UnscrambleHexBytes(const QString &Ihex, const QByteArray &Ikey);

bool IsIPv4(const QString &Itext);

// Folder of the executable with a trailing separator; VTL_APP_DIR overrides it.
QString AppPath();

QString NowTimeStr();  // "hh:nn:ss"
QString TimeStamp6();  // "hhnnss"
QString DateStamp8();  // "yyyymmdd"

inline int IIfInt(bool Iflag, int a, int b) { return Iflag ? a : b; }
inline QString IIfStr(bool Iflag, const QString &a, const QString &b) { return Iflag ? a : b; }

// Splits at a one-character separator: every part before a separator is kept
// (empty ones too); the rest after the last one is kept when it is not blank.
void SplitToList(const QString &Itext, QStringList &Ilist, QChar Isep);
// Same, into one shared list valid until the next call (one thread only).
const QStringList &SplitShared(const QString &Itext, QChar Isep);

// Lists that own their objects: C++ ownership frees them; this clears the list.
template <typename T>
void FreeListObjects(std::vector<std::unique_ptr<T>> &Ilist) {
  Ilist.clear();
}

}  // namespace vtl
