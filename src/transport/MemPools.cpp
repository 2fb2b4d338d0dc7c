/*
 * Hands out a connection's reusable buffers. GetBuff scans for a free item of the kind and falls
 * back on CreateBuff; items stay in the list until the destructor, so a returned one can be found
 * by a later scan.
 */
#include "transport/MemPools.h"

namespace vtl::transport {

template <class P>
TMemPoolsT<P>::~TMemPoolsT() {
  while (!FObjs.empty()) FObjs.pop_back();  // last to first
}

template <class P>
std::unique_ptr<TPoolItem> TMemPoolsT<P>::CreateBuff(const std::string &Ikind) {
  auto item = std::make_unique<TPoolItem>();
  item->Fkind = Ikind;
  if (Ikind == "1") {
    item->FMem = std::make_unique<TMemStream>();
    item->FMem->SetSize(25344);
  } else if (Ikind == "2" || Ikind == "3" || Ikind == "4" || Ikind == "5") {
    item->Fbmp = std::make_unique<TBitmapBuffer>();
    // Kind "2" takes 176 * 144 * 3 = 76032 bytes; "5" matches no branch here and stays 0 x 0.
    if (Ikind == "2")
      item->Fbmp->SetSize(176, 144);
    else if (Ikind == "3")
      item->Fbmp->SetSize(352, 288);
    else if (Ikind == "4")
      item->Fbmp->SetSize(720, 576);
  } else if (Ikind == "6") {
    item->FMem = std::make_unique<TMemStream>();
  } else {
    return nullptr;
  }
  return item;
}

template <class P>
TPoolItem *TMemPoolsT<P>::GetBuff(const std::string &Ikind) {
  TCondLock<P::kPoolLocked> lock(Flock);
  for (auto &[kind, item] : FObjs) {
    if (!item->FisUse && item->Fkind == Ikind) {
      item->FisUse = true;
      return item.get();
    }
  }
  auto item = CreateBuff(Ikind);
  if (!item) return nullptr;
  item->FisUse = true;
  // The item lives on the heap, so this pointer stays valid when the vector grows.
  TPoolItem *result = item.get();
  FObjs.emplace_back(Ikind, std::move(item));
  return result;
}

template <class P>
void TMemPoolsT<P>::Init() {
  TCondLock<P::kPoolLocked> lock(Flock);
  // These start free; a second call would add 128 more.
  for (int i = 0; i < 128; ++i) FObjs.emplace_back("6", CreateBuff("6"));
}

template <class P>
int64_t TMemPoolsT<P>::GetTotSize() {
  TCondLock<P::kPoolLocked> lock(Flock);
  int64_t total = 0;
  // Picture buffers are not counted: one "1" and one "2" give 25344.
  for (auto &entry : FObjs)
    if (entry.second->FMem) total += entry.second->FMem->Size();
  return total;
}

template <class P>
int TMemPoolsT<P>::Count() {
  TCondLock<P::kPoolLocked> lock(Flock);
  return int(FObjs.size());
}

template class TMemPoolsT<DataPolicy>;
template class TMemPoolsT<ChatPolicy>;

}  // namespace vtl::transport
