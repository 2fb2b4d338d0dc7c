/*
 * Converts text between UTF-16 and a configurable multi-byte code page through iconv. The code
 * page name is shared by all threads, while the iconv descriptors belong to one thread each; a
 * generation counter tells a thread that its descriptors are out of date. Both conversions bypass
 * iconv for pure ASCII and fall back to Latin-1 when no descriptor could be opened. Input that
 * cannot be converted is replaced, not reported.
 */
#include "protocol/AnsiCodec.h"

#include <iconv.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>

namespace vtl {
namespace {

std::mutex gNameLock;
std::string gName = "GBK";
// Starts at 1 while a new thread's copy is 0, so the first refresh always opens the descriptors.
std::atomic<unsigned> gGeneration{1};

std::string currentName() {
  std::lock_guard<std::mutex> g(gNameLock);
  return gName;
}

// iconv descriptors are not thread-safe: each thread keeps its own pair and
// reopens it when the code page setting changes.
struct ThreadConverters {
  unsigned generation = 0;
  iconv_t toUtf16 = reinterpret_cast<iconv_t>(-1);
  iconv_t fromUtf16 = reinterpret_cast<iconv_t>(-1);

  ~ThreadConverters() { close(); }
  void close() {
    if (toUtf16 != reinterpret_cast<iconv_t>(-1)) iconv_close(toUtf16);
    if (fromUtf16 != reinterpret_cast<iconv_t>(-1)) iconv_close(fromUtf16);
    toUtf16 = fromUtf16 = reinterpret_cast<iconv_t>(-1);
  }
  void refresh() {
    // Load the counter before the name. If the setting changes in between, the name is newer than
    // the number and the next call merely reopens; the other order could keep an old name under a
    // new number.
    unsigned gen = gGeneration.load(std::memory_order_acquire);
    if (gen == generation) return;
    close();
    std::string name = currentName();
    toUtf16 = iconv_open("UTF-16LE", name.c_str());
    fromUtf16 = iconv_open(name.c_str(), "UTF-16LE");
    // Stored even if iconv_open failed, so a failed open is not retried until the setting changes.
    generation = gen;
  }
};

ThreadConverters &converters() {
  thread_local ThreadConverters c;
  c.refresh();
  return c;
}

bool isAscii(const char *data, qsizetype len) {
  for (qsizetype i = 0; i < len; ++i)
    if (static_cast<unsigned char>(data[i]) >= 0x80) return false;
  return true;
}

}  // namespace

bool SetAnsiCodePage(const QString &name) {
  QByteArray n = name.trimmed().toLatin1();
  if (n.isEmpty()) return false;
  // Tries the name first; an unknown one returns false and leaves the current setting in place.
  iconv_t probe = iconv_open("UTF-16LE", n.constData());
  if (probe == reinterpret_cast<iconv_t>(-1)) return false;
  iconv_close(probe);
  {
    std::lock_guard<std::mutex> g(gNameLock);
    gName = n.toStdString();
  }
  // Raised only after the name is stored, so a thread that sees the new number also finds the new
  // name.
  gGeneration.fetch_add(1, std::memory_order_release);
  return true;
}

QString AnsiCodePage() { return QString::fromStdString(currentName()); }

// Ignores case, so "gbk" gives 2052; a name not listed gives 1033.
int AnsiCodePageLcid() {
  QString n = AnsiCodePage().toUpper();
  if (n == "GBK" || n == "CP936" || n == "GB2312" || n == "GB18030") return 2052;
  if (n == "BIG5" || n == "CP950") return 1028;
  if (n == "SHIFT_JIS" || n == "CP932") return 1041;
  return 1033;
}

QString FromAnsi(const QByteArray &bytes) { return FromAnsi(bytes.constData(), bytes.size()); }

QString FromAnsi(const char *data, qsizetype len) {
  if (len <= 0) return QString();
  if (isAscii(data, len)) return QString::fromLatin1(data, len);
  ThreadConverters &c = converters();
  if (c.toUtf16 == reinterpret_cast<iconv_t>(-1)) return QString::fromLatin1(data, len);
  // Resets the descriptor, which may hold state from an earlier conversion.
  iconv(c.toUtf16, nullptr, nullptr, nullptr, nullptr);
  // A double-byte code page never yields more UTF-16 units than bytes;
  // GB18030's four-byte sequences yield two units, so this stays enough.
  QString out;
  out.resize(len + 1);
  char *in = const_cast<char *>(data);
  size_t inLeft = static_cast<size_t>(len);
  char *dst = reinterpret_cast<char *>(out.data());
  size_t dstLeft = static_cast<size_t>(out.size()) * 2;
  while (inLeft > 0) {
    // iconv moves the pointers past what it converted, so after an error they stand at the bad
    // byte. A lone 0xD6 in GBK is an incomplete character and becomes one U+FFFD.
    size_t r = iconv(c.toUtf16, &in, &inLeft, &dst, &dstLeft);
    if (r != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) break;  // cannot happen with the size above
    // Invalid or truncated sequence: one replacement character per bad byte.
    if (dstLeft < 2) break;
    char16_t rep = 0xFFFD;
    memcpy(dst, &rep, 2);
    dst += 2;
    dstLeft -= 2;
    ++in;
    --inLeft;
    iconv(c.toUtf16, nullptr, nullptr, nullptr, nullptr);
  }
  out.resize((reinterpret_cast<QChar *>(dst) - out.data()));
  return out;
}

QByteArray ToAnsi(const QString &text) {
  if (text.isEmpty()) return QByteArray();
  bool ascii = true;
  for (QChar ch : text)
    if (ch.unicode() >= 0x80) {
      ascii = false;
      break;
    }
  if (ascii) return text.toLatin1();
  ThreadConverters &c = converters();
  if (c.fromUtf16 == reinterpret_cast<iconv_t>(-1)) return text.toLatin1();
  iconv(c.fromUtf16, nullptr, nullptr, nullptr, nullptr);
  QByteArray out;
  // Four bytes per UTF-16 unit cover GB18030's longest sequences; ten units get 44 bytes.
  out.resize(text.size() * 4 + 4);
  char *in = reinterpret_cast<char *>(const_cast<QChar *>(text.constData()));
  size_t inLeft = static_cast<size_t>(text.size()) * 2;
  char *dst = out.data();
  size_t dstLeft = static_cast<size_t>(out.size());
  while (inLeft > 0) {
    size_t r = iconv(c.fromUtf16, &in, &inLeft, &dst, &dstLeft);
    if (r != static_cast<size_t>(-1)) break;
    if (errno == E2BIG || dstLeft == 0) break;
    // A character the code page lacks (or a lone surrogate): write '?'.
    *dst++ = '?';
    --dstLeft;
    size_t skip = 2;
    char16_t u;
    memcpy(&u, in, 2);
    // A surrogate pair takes four bytes, and skipping both halves writes one '?' for the character
    // instead of two.
    if (u >= 0xD800 && u <= 0xDBFF && inLeft >= 4) skip = 4;
    in += skip;
    inLeft -= skip;
    iconv(c.fromUtf16, nullptr, nullptr, nullptr, nullptr);
  }
  out.resize(dst - out.data());
  return out;
}

}  // namespace vtl
