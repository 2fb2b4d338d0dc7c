/*
 * Finds packet properties by name and converts their raw little-endian bytes to and from text and
 * integers. Text is stored behind a length of SizeWord bytes, while an integer is the SizeWord
 * bytes themselves. A missing or ill-fitting property gives an empty array or the caller's
 * fallback.
 */
#include "platform/data/PacketInfo.h"

#include <cstring>

namespace vtl {

namespace {

const TPacketProp *FindProp(const TPacketProps &props, const char *name) {
  for (const TPacketProp &p : props)
    if (p.Name == name) return &p;
  return nullptr;
}

int64_t ReadLE(const char *p, int n) {
  uint64_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | uint8_t(p[i]);
  // Bytes FF FF with n = 2 give 0xFFFF; bit 15 is set, so the upper bits are filled and the result
  // is -1. Eight bytes are left out because a shift by 64 is undefined.
  if (n < 8 && (v >> (8 * n - 1)) & 1) v |= ~uint64_t(0) << (8 * n);  // sign extend
  return int64_t(v);
}

QByteArray LE(uint64_t v, int n) {
  QByteArray out(n, '\0');
  for (int i = 0; i < n; ++i) out[i] = char((v >> (8 * i)) & 0xFF);
  return out;
}

}  // namespace

QByteArray FindStringProp(const TPacketProps &props, const char *name) {
  const TPacketProp *p = FindProp(props, name);
  if (!p || !(p->TypeWord & 0x40) || p->SizeWord == 0 || p->SizeWord > 4) return {};
  QByteArray text = p->Raw.mid(p->SizeWord);
  const qsizetype nul = text.indexOf('\0');
  return nul >= 0 ? text.left(nul) : text;
}

int64_t FindIntProp(const TPacketProps &props, const char *name, int64_t fallback) {
  const TPacketProp *p = FindProp(props, name);
  if (!p || (p->TypeWord & 0xC0) || p->SizeWord == 0 || p->SizeWord > 8 || p->Raw.size() != p->SizeWord)
    return fallback;
  const int64_t v = ReadLE(p->Raw.constData(), p->SizeWord);
  // For FF FF, ReadLE returned -1; the mask 0xFFFF restores 65535.
  if ((p->TypeWord & 0x3F) == 2 && p->SizeWord < 8)  // unsigned: undo sign extension
    return int64_t(uint64_t(v) & ((uint64_t(1) << (8 * p->SizeWord)) - 1));
  return v;
}

// The text "ab" is stored as 03 00 61 62 00.
TPacketProp MakeStringProp(const char *name, const QByteArray &text) {
  // String properties carry their trailing NUL inside the length.
  TPacketProp p{name, 2, 0x0049, LE(uint64_t(text.size() + 1), 2) + text + QByteArray(1, '\0')};
  return p;
}

TPacketProp MakeUInt16Prop(const char *name, uint16_t value) { return TPacketProp{name, 2, 0x0002, LE(value, 2)}; }

TPacketProp MakeInt32Prop(const char *name, int32_t value) {
  return TPacketProp{name, 4, 0x0001, LE(uint32_t(value), 4)};
}

}  // namespace vtl
