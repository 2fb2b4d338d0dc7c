#pragma once
// Request bodies as the data server reads them: network-order integers and
// length-prefixed byte runs.
#include <QByteArray>
#include <cstdint>

#include "protocol/WireInt.h"

namespace vtl::server {

// Reads big-endian values from a request body; every read is bounds-checked.
class TBodyReader {
 public:
  explicit TBodyReader(const QByteArray &Ibody) : FBody(Ibody) {}
  bool Int(int32_t &Iv) {
    if (FBody.size() - FPos < 4) return false;
    Iv = wire::GetInt32(FBody.constData() + FPos);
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
