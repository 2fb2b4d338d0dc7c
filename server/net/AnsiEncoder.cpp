#include "net/AnsiEncoder.h"

#include <QByteArray>
#include <QString>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "protocol/AnsiCodec.h"

namespace vtl::server {

TAnsiEncoder::TAnsiEncoder() : FCode(0x10000, 0) {
  // A character alone converts as it does inside any text: the code pages
  // this serves carry no state from one character to the next, and one that
  // does (escape sequences) gives more than two bytes and stays out.
  for (uint32_t u = 0; u < 0x10000; ++u) {
    if (u >= 0xD800 && u <= 0xDFFF) continue;  // surrogates never stand alone in valid text
    const QByteArray b = ToAnsi(QString(QChar(char16_t(u))));
    if (b.size() == 1)
      FCode[u] = (1u << 16) | uchar(b[0]);
    else if (b.size() == 2)
      FCode[u] = (2u << 16) | uchar(b[0]) | (uint32_t(uchar(b[1])) << 8);
    if (u < 0x80 && !(b.size() == 1 && uchar(b[0]) == u)) FAsciiSame = false;
  }
}

const TAnsiEncoder &TAnsiEncoder::Current() {
  static std::mutex lock;
  static std::map<QString, std::unique_ptr<TAnsiEncoder>> byName;
  const QString name = AnsiCodePage();
  std::lock_guard<std::mutex> guard(lock);
  auto &slot = byName[name];
  if (!slot) slot.reset(new TAnsiEncoder);
  return *slot;
}

int TAnsiEncoder::Encode(const unsigned char *Ip, int In, char *Iout, int &Iunits) const {
  int i = 0;
  char *out = Iout;
  if (FAsciiSame) {
    while (i < In && Ip[i] < 0x80) ++i;
    std::memcpy(out, Ip, size_t(i));
    out += i;
  }
  int units = i;
  while (i < In) {
    const unsigned char b = Ip[i];
    uint32_t u;
    if (b < 0x80) {
      u = b;
      i += 1;
    } else if (b >= 0xC2 && b <= 0xDF) {
      if (i + 1 >= In || (Ip[i + 1] & 0xC0) != 0x80) return -1;
      u = (uint32_t(b & 0x1F) << 6) | (Ip[i + 1] & 0x3F);
      i += 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      if (i + 2 >= In || (Ip[i + 1] & 0xC0) != 0x80 || (Ip[i + 2] & 0xC0) != 0x80) return -1;
      u = (uint32_t(b & 0x0F) << 12) | (uint32_t(Ip[i + 1] & 0x3F) << 6) | (Ip[i + 2] & 0x3F);
      if (u < 0x800 || (u >= 0xD800 && u <= 0xDFFF)) return -1;  // overlong, or a surrogate
      i += 3;
    } else {
      return -1;  // outside the basic plane, or not UTF-8
    }
    const uint32_t c = FCode[u];
    const uint32_t n = c >> 16;
    if (n == 0) return -1;
    out[0] = char(c & 0xFF);
    out[1] = char((c >> 8) & 0xFF);  // written always, counted only for two bytes
    out += n;
    ++units;
  }
  Iunits = units;
  return int(out - Iout);
}

}  // namespace vtl::server
