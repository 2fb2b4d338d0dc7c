#pragma once
// Buffer pool of one connection: reusable buffers of fixed kinds, handed out
// and returned without being freed. The pool never shrinks.
//
// Kinds: "1" byte buffer of 25,344 bytes; "2" 176x144, "3" 352x288,
// "4" 720x576 and "5" empty picture buffers of 24 bits per pixel; "6" empty
// byte buffer. Other kinds make nothing.

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "transport/MemStream.h"
#include "transport/TransportPolicy.h"

namespace vtl::transport {

// A plain 24-bit picture buffer: Width*Height*3 bytes, rows top to bottom.
struct TBitmapBuffer {
  int32_t Width = 0;
  int32_t Height = 0;
  std::vector<uint8_t> Bits;
  void SetSize(int32_t Iwidth, int32_t Iheight) {
    Width = Iwidth;
    Height = Iheight;
    Bits.assign(size_t(Iwidth) * size_t(Iheight) * 3, 0);
  }
};

class TPoolItem {
 public:
  bool FisUse = false;
  std::string Fkind;
  std::unique_ptr<TBitmapBuffer> Fbmp;  // kinds "2" to "5"
  std::unique_ptr<TMemStream> FMem;     // kinds "1" and "6"
  void *UserPtr = nullptr;              // the connection the item was queued for
};

template <class P>
class TMemPoolsT {
 public:
  TMemPoolsT() = default;
  ~TMemPoolsT();
  TMemPoolsT(const TMemPoolsT &) = delete;
  TMemPoolsT &operator=(const TMemPoolsT &) = delete;

  // A new item of the kind, not entered in the pool; null for an unknown kind.
  static std::unique_ptr<TPoolItem> CreateBuff(const std::string &Ikind);
  // A free item of the kind (made when none is free), marked in use; null
  // for an unknown kind.
  TPoolItem *GetBuff(const std::string &Ikind);
  // Gives an item back; its buffer keeps its size and contents.
  static void BackBuff(TPoolItem *Iobj) {
    if (Iobj) Iobj->FisUse = false;
  }
  // Appends 128 items of kind "6".
  void Init();
  // Sum of the sizes of the items' byte buffers.
  int64_t GetTotSize();
  int Count();

 private:
  std::recursive_mutex Flock;
  std::vector<std::pair<std::string, std::unique_ptr<TPoolItem>>> FObjs;
};

extern template class TMemPoolsT<DataPolicy>;
extern template class TMemPoolsT<ChatPolicy>;

}  // namespace vtl::transport
