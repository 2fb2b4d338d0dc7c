#pragma once
// Table-driven encoding of stored UTF-8 text into the ANSI code page for
// bulk work (packet strings written straight from a statement's rows).
// Gives exactly what vtl::ToAnsi gives for the same text: the table is filled
// from it one character at a time, and text the table cannot take (a
// character of more than two bytes in the code page, one outside the basic
// plane, malformed UTF-8) is left to the caller's slow way.
#include <cstdint>
#include <vector>

namespace vtl::server {

class TAnsiEncoder {
 public:
  // The encoder of the code page in force now; built on first use.
  static const TAnsiEncoder &Current();

  // Encodes the In bytes of UTF-8 at Ip into Iout, which has room for In + 1
  // bytes (no character takes more bytes in the code pages the table holds
  // than in UTF-8).  Returns the bytes written, or -1 when the text needs the
  // slow way; Iunits gets the text's length in UTF-16 units.
  int Encode(const unsigned char *Ip, int In, char *Iout, int &Iunits) const;

 private:
  TAnsiEncoder();

  // Per UTF-16 unit: bytes in the code page (low 16 bits, first byte low)
  // and their count (bits 16-17); a count of 0 means "not in the table".
  std::vector<uint32_t> FCode;
  bool FAsciiSame = true;  // every ASCII character stays the same byte
};

}  // namespace vtl::server
