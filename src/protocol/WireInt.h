#pragma once
// Integers as both servers and their clients put them on the wire: 32-bit
// words in network order (frame heads, commands, lengths, answers), and the
// 64-bit little-endian count that opens a packed block.

#include <QByteArray>
#include <QtEndian>
#include <cstdint>

namespace vtl::wire {

inline void PutInt32(char *Ip, int32_t Iv) { qToBigEndian<qint32>(Iv, Ip); }
inline int32_t GetInt32(const char *Ip) { return qFromBigEndian<qint32>(Ip); }

inline void AppendInt32(QByteArray &Iout, int32_t Iv) {
  char b[4];
  PutInt32(b, Iv);
  Iout.append(b, 4);
}

inline QByteArray Int32Bytes(int32_t Iv) {
  QByteArray out;
  AppendInt32(out, Iv);
  return out;
}

// A request opens with its body length written twice.
inline constexpr int kFrameHeadSize = 8;

inline QByteArray FrameHead(int32_t IbodyLen) {
  QByteArray out(kFrameHeadSize, Qt::Uninitialized);
  PutInt32(out.data(), IbodyLen);
  PutInt32(out.data() + 4, IbodyLen);
  return out;
}

// A length-prefixed field: the byte count as a word, then the bytes (texts,
// log-in lines, blocks).
inline QByteArray LengthPrefixed(const QByteArray &Ibytes) {
  QByteArray out = Int32Bytes(int32_t(Ibytes.size()));
  out += Ibytes;
  return out;
}

// A whole request as it goes out in one send: the head, the command word,
// then the payload.
inline QByteArray RequestFrame(int32_t Icmd, const QByteArray &Ipayload) {
  QByteArray out = FrameHead(4 + int32_t(Ipayload.size()));
  AppendInt32(out, Icmd);
  out += Ipayload;
  return out;
}

inline void PutUInt64Le(char *Ip, quint64 Iv) { qToLittleEndian<quint64>(Iv, Ip); }
inline quint64 GetUInt64Le(const char *Ip) { return qFromLittleEndian<quint64>(Ip); }

}  // namespace vtl::wire
