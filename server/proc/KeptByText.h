#pragma once
// A worker's memo of a function of a text alone: members repeat the same few
// page reads and conditions, so the results for the last few texts are kept.
#include <QString>
#include <utility>
#include <vector>

namespace vtl::server {

// The most recent last; texts over 4 KiB are never kept.
template <typename TValue>
using TKeptByText = std::vector<std::pair<QString, TValue>>;

template <typename TValue, typename TMake>
TValue KeptByText(TKeptByText<TValue> &Ikept, const QString &Itext, TMake &&Imake) {
  constexpr qsizetype kKeptText = 4096;
  constexpr size_t kKept = 16;
  if (Itext.size() > kKeptText) return Imake(Itext);
  for (size_t i = Ikept.size(); i-- > 0;)
    if (Ikept[i].first == Itext) return Ikept[i].second;
  TValue value = Imake(Itext);
  if (Ikept.size() >= kKept) Ikept.erase(Ikept.begin());
  Ikept.emplace_back(Itext, value);
  return value;
}

}  // namespace vtl::server
