#pragma once
// Integers and texts as both servers write them: 32-bit big-endian integers,
// texts as ANSI bytes after their length.
#include <QByteArray>
#include <QString>
#include <QtEndian>
#include <cstdint>

namespace vtl::server {

inline void PutInt(QByteArray &Iout, int32_t Iv) {
  char b[4];
  qToBigEndian<int32_t>(Iv, b);
  Iout.append(b, 4);
}

inline int32_t GetInt(const char *Ip) { return qFromBigEndian<int32_t>(Ip); }

// Reads big-endian values from a request body; every read is bounds-checked.
class TBodyReader {
 public:
  explicit TBodyReader(const QByteArray &Ibody) : FBody(Ibody) {}
  bool Int(int32_t &Iv) {
    if (FBody.size() - FPos < 4) return false;
    Iv = GetInt(FBody.constData() + FPos);
    FPos += 4;
    return true;
  }
  // A length-prefixed byte run.
  bool Bytes(QByteArray &Iv) {
    int32_t n = 0;
    if (!Int(n) || n < 0 || n > FBody.size() - FPos) return false;
    Iv = FBody.mid(FPos, n);
    FPos += n;
    return true;
  }
  bool AtEnd() const { return FPos == FBody.size(); }

 private:
  const QByteArray &FBody;
  qsizetype FPos = 0;
};

}  // namespace vtl::server
