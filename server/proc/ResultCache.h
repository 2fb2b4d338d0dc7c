#pragma once
// Packed result blocks of recent reads, so that many members reading the
// same page cost one query.  An entry serves only while no write has
// happened since it was made and for at most a short time (current listings
// also change by expiring).
#include <QByteArray>
#include <QHash>
#include <QString>
#include <chrono>
#include <mutex>
#include <optional>

namespace vtl::server {

class TResultCache {
 public:
  using TClock = std::chrono::steady_clock;

  void SetLifetime(std::chrono::milliseconds Ims) {
    std::lock_guard<std::mutex> g(FLock);
    FLifetime = Ims;
    FEntries.clear();
    FBytes = 0;
  }
  bool Enabled() const { return FLifetime.count() > 0; }

  std::optional<QByteArray> Find(const QString &Ikey, quint64 Iversion) {
    std::lock_guard<std::mutex> g(FLock);
    const auto it = FEntries.constFind(Ikey);
    if (it == FEntries.constEnd() || it->Version != Iversion || TClock::now() - it->Made > FLifetime)
      return std::nullopt;
    return it->Block;
  }

  void Store(const QString &Ikey, quint64 Iversion, const QByteArray &Iblock) {
    std::lock_guard<std::mutex> g(FLock);
    if (FLifetime.count() <= 0 || Iblock.size() > kMaxEntryBytes) return;
    if (FEntries.size() >= kMaxEntries || FBytes + Iblock.size() > kMaxBytes) {
      FEntries.clear();  // rare: entries live about a second anyway
      FBytes = 0;
    }
    const auto old = FEntries.constFind(Ikey);
    if (old != FEntries.constEnd()) FBytes -= old->Block.size();
    FEntries.insert(Ikey, TEntry{Iblock, Iversion, TClock::now()});
    FBytes += Iblock.size();
  }

 private:
  struct TEntry {
    QByteArray Block;
    quint64 Version = 0;
    TClock::time_point Made;
  };
  static constexpr qsizetype kMaxEntries = 512;
  static constexpr qint64 kMaxBytes = 64 * 1024 * 1024;
  static constexpr qsizetype kMaxEntryBytes = 4 * 1024 * 1024;

  std::mutex FLock;
  std::chrono::milliseconds FLifetime{1000};
  QHash<QString, TEntry> FEntries;
  qint64 FBytes = 0;
};

}  // namespace vtl::server
