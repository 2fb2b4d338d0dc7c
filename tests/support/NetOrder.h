#pragma once
// Words as the framing puts them on the wire (network order), for tests
// that write or read raw bytes.
#include <QByteArray>
#include <QtEndian>
#include <cstdint>

namespace vtl::test {

// A 32-bit word in network order.
inline QByteArray BE(int32_t Ivalue) {
  QByteArray b(4, '\0');
  qToBigEndian<qint32>(Ivalue, b.data());
  return b;
}

// The network-order word at Ioffset of Ibytes (the bytes must be there).
inline int32_t FromBE(const QByteArray &Ibytes, int Ioffset = 0) {
  return qFromBigEndian<qint32>(Ibytes.constData() + Ioffset);
}

}  // namespace vtl::test
