#pragma once
// A growable byte buffer with a position, like a memory stream: writes go to
// the position and extend the size when they pass the end.

#include <cstdint>
#include <cstring>
#include <vector>

namespace vtl::transport {

class TMemStream {
 public:
  int64_t Size() const { return int64_t(FData.size()); }
  int64_t Position() const { return FPos; }
  void SetPosition(int64_t Ipos) { FPos = Ipos < 0 ? 0 : Ipos; }
  void SetSize(int64_t Isize) {
    FData.resize(size_t(Isize < 0 ? 0 : Isize));
    if (FPos > Size()) FPos = Size();
  }
  void Write(const void *Ibuffer, int64_t Ilen) {
    if (Ilen <= 0) return;
    if (FPos + Ilen > Size()) FData.resize(size_t(FPos + Ilen));
    std::memcpy(FData.data() + FPos, Ibuffer, size_t(Ilen));
    FPos += Ilen;
  }
  void Clear() {
    FData.clear();
    FPos = 0;
  }
  char *Data() { return FData.data(); }
  const char *Data() const { return FData.data(); }

 private:
  std::vector<char> FData;
  int64_t FPos = 0;
};

}  // namespace vtl::transport
