/*
 * Decodes code page text in two passes over lookup tables: CountUnits measures the result and
 * proves that the tables cover the input, then Decode fills a string of exactly that size. Current
 * keeps one decoder per code page name, built under a lock, and the tables do not change after
 * construction. Text the tables cannot cover goes to FromAnsi as a whole.
 */
#include "platform/data/AnsiDecoder.h"

#include <map>
#include <memory>
#include <mutex>

#include "protocol/AnsiCodec.h"

namespace vtl {

namespace {

// Returns 0 for anything but one UTF-16 unit, including surrogate pairs and the replacement
// character, so 0 can mean "not in the table".
char16_t OneUnit(const QString &s) { return s.size() == 1 && s[0] != QChar(0xFFFD) ? s[0].unicode() : 0; }

}  // namespace

TAnsiDecoder::TAnsiDecoder(bool build) {
  // Without tables FPair stays empty, which makes Decode hand everything to FromAnsi.
  if (!build) return;
  FPair.assign(128 * 256, 0);
  for (int b = 0x80; b <= 0xFF; ++b) {
    const char one = char(b);
    FSingle[b - 0x80] = OneUnit(FromAnsi(&one, 1));
    if (FSingle[b - 0x80]) continue;
    // Not a character alone: try it as the lead byte of a double-byte one.
    for (int t = 0x40; t <= 0xFF; ++t) {
      const char two[2] = {char(b), char(t)};
      // Lead 0x81 with trail 0x40 lands at 1 * 256 + 64 = 320. Trail bytes below 0x40 keep their
      // 0.
      FPair[size_t((b - 0x80) * 256 + t)] = OneUnit(FromAnsi(two, 2));
    }
  }
}

const TAnsiDecoder &TAnsiDecoder::Current() {
  static std::mutex lock;
  static std::map<QString, std::unique_ptr<TAnsiDecoder>> byName;
  const QString name = AnsiCodePage();
  std::lock_guard<std::mutex> guard(lock);
  // Entries are never erased, so a returned reference stays valid when other code pages are added.
  auto &slot = byName[name];
  if (!slot) slot.reset(new TAnsiDecoder(true));
  return *slot;
}

qsizetype TAnsiDecoder::CountUnits(const unsigned char *p, qsizetype len) const {
  qsizetype units = 0;
  for (qsizetype i = 0; i < len; ++units) {
    const unsigned char b = p[i];
    if (b < 0x80 || FSingle[b - 0x80]) {
      ++i;
    } else if (i + 1 < len && FPair[size_t((b - 0x80) * 256 + p[i + 1])]) {
      i += 2;
    } else {
      return -1;
    }
  }
  return units;
}

QString TAnsiDecoder::Decode(const char *data, qsizetype len) const {
  const auto *p = reinterpret_cast<const unsigned char *>(data);
  const qsizetype units = FPair.empty() ? -1 : CountUnits(p, len);
  if (units < 0 || len == 0) return FromAnsi(data, len);
  // As many units as bytes means no double-byte characters, so only then can the text be pure
  // ASCII.
  if (units == len) {
    bool ascii = true;
    for (qsizetype i = 0; i < len && ascii; ++i) ascii = p[i] < 0x80;
    if (ascii) return QString::fromLatin1(data, len);
  }
  QString out(units, Qt::Uninitialized);
  char16_t *dst = reinterpret_cast<char16_t *>(out.data());
  for (qsizetype i = 0; i < len;) {
    const unsigned char b = p[i];
    if (b < 0x80) {
      *dst++ = b;
      ++i;
    } else if (FSingle[b - 0x80]) {
      *dst++ = FSingle[b - 0x80];
      ++i;
    } else {
      *dst++ = FPair[size_t((b - 0x80) * 256 + p[i + 1])];
      i += 2;
    }
  }
  return out;
}

}  // namespace vtl
