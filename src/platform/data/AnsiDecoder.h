#pragma once
// Table-driven decoding of ANSI code page text for bulk work (packet
// strings).  Gives exactly what vtl::FromAnsi gives: the tables are filled
// from it, and any byte sequence the tables do not know goes to FromAnsi.
#include <QString>
#include <vector>

namespace vtl {

class TAnsiDecoder {
 public:
  // The decoder of the code page in force now; built on first use.
  static const TAnsiDecoder &Current();

  QString Decode(const char *data, qsizetype len) const;

 private:
  explicit TAnsiDecoder(bool build);
  // Number of UTF-16 units, or -1 when a sequence is not in the tables.
  qsizetype CountUnits(const unsigned char *p, qsizetype len) const;

  char16_t FSingle[128] = {};   // bytes 0x80-0xFF that stand alone; 0 = not one
  std::vector<char16_t> FPair;  // (lead - 0x80) * 256 + trail; 0 = unknown
};

}  // namespace vtl
