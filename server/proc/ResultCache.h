#pragma once
// Packed result blocks of recent reads, so that many members reading the
// same page cost one query.  An entry serves only while no write has
// happened since it was made and for at most a short time (current listings
// also change by expiring).
#include <QByteArray>
#include <QHash>
#include <QString>
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>

namespace vtl::server {

// What the cache may hold; an entry costs its key (as stored) and its block.
struct TResultCacheBounds {
  qint64 Bytes = 64 * 1024 * 1024;
  qsizetype Entries = 512;
  qsizetype EntryBytes = 4 * 1024 * 1024;  // larger blocks are not kept
  qsizetype KeyBytes = 64 * 1024;          // nor reads of a longer statement text
};

class TResultCache {
 public:
  using TClock = std::chrono::steady_clock;

  using TBounds = TResultCacheBounds;

  explicit TResultCache(TBounds Ibounds = {}) : FBounds(Ibounds) {}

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
    if (it == FEntries.constEnd() || it->Version != Iversion || TClock::now() - it->Made > FLifetime) {
      ++FMisses;
      return std::nullopt;
    }
    ++FHits;
    return it->Block;
  }

  void Store(const QString &Ikey, quint64 Iversion, const QByteArray &Iblock) {
    std::lock_guard<std::mutex> g(FLock);
    if (FLifetime.count() <= 0 || Iblock.size() > FBounds.EntryBytes || KeyBytes(Ikey) > FBounds.KeyBytes) return;
    const auto old = FEntries.constFind(Ikey);
    if (old != FEntries.constEnd()) FBytes -= Cost(Ikey, old->Block);
    if (FEntries.size() >= FBounds.Entries || FBytes + Cost(Ikey, Iblock) > FBounds.Bytes) {
      FEntries.clear();  // rare: entries live about a second anyway
      FBytes = 0;
    }
    FEntries.insert(Ikey, TEntry{Iblock, Iversion, TClock::now()});
    FBytes += Cost(Ikey, Iblock);
  }

  // What the entries held now cost, and how many there are.
  qint64 Bytes() {
    std::lock_guard<std::mutex> g(FLock);
    return FBytes;
  }
  qsizetype Size() {
    std::lock_guard<std::mutex> g(FLock);
    return FEntries.size();
  }
  // Lookups since the start that found a block, and those that did not.
  quint64 Hits() const { return FHits.load(); }
  quint64 Misses() const { return FMisses.load(); }

 private:
  struct TEntry {
    QByteArray Block;
    quint64 Version = 0;
    TClock::time_point Made;
  };
  static qsizetype KeyBytes(const QString &Ikey) { return Ikey.size() * qsizetype(sizeof(QChar)); }
  static qint64 Cost(const QString &Ikey, const QByteArray &Iblock) { return KeyBytes(Ikey) + Iblock.size(); }

  std::mutex FLock;
  TBounds FBounds;
  std::atomic<quint64> FHits{0}, FMisses{0};
  std::chrono::milliseconds FLifetime{1000};
  QHash<QString, TEntry> FEntries;
  qint64 FBytes = 0;
};

}  // namespace vtl::server
