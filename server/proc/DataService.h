#pragma once
// What the data server does for each request, independent of the wire:
// statements, result sets, batches, key values and blob writes, each on a
// pooled connection under the client authorizer.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>

#include "db/ResultSet.h"
#include "net/PacketEncoder.h"
#include "proc/Procedures.h"
#include "proc/ResultCache.h"

namespace vtl::server {

class TServerDb;
class TDbConnection;
struct TStatementPlan;

class TDataService {
 public:
  TDataService(TServerDb &Idb, TProcSettings Isettings) : FDb(Idb), FProcs(std::move(Isettings)) {}

  // Command 1 / 1010: rows changed.
  qint64 ExecSql(const QString &Isql);
  // Command 2 / 1011: the result set, or none for a statement without one.
  std::optional<TResultSet> Open(const QString &Isql);
  // The same as the packed data packet the reply carries (empty block for
  // none).  Reads may be served from the result cache.  IreportsChange
  // (if given) tells whether the statement changed data or a member's base
  // of GetNewInfo, so that its reply reports something done.
  QByteArray OpenPacked(const QString &Isql, bool *IreportsChange = nullptr);
  // How long a cached read may serve (0 switches the cache off).
  void SetCacheLifetime(std::chrono::milliseconds Ims) { FCache.SetLifetime(Ims); }
  // Reads answered from the cache since the start, and cacheable reads
  // that were not.
  quint64 CacheHits() const { return FCache.Hits(); }
  quint64 CacheMisses() const { return FCache.Misses(); }
  // The zlib level replies are packed at (1..9); any level reads the same.
  void SetPackLevel(int Ilevel) { FPackLevel = std::clamp(Ilevel, 1, 9); }
  // Another part of the server changed data (the chat server's presence).
  void NoteWrite() { ++FVersion; }
  // Command 110: every non-blank line as one statement, all or nothing.
  qint64 Batch(const QStringList &Istatements);
  // Command 7: "field|table" -> the next free key value.
  qint64 NextKey(const QString &IkeyText);
  // Command 6: an UPDATE with one parameter (":Pbob") bound to the bytes.
  // Bytes in the packed block form are stored unpacked.
  void UpdateBlob(const QString &Isql, const QByteArray &Ibytes);

 private:
  qint64 ExecOne(TDbConnection &Iconn, const QString &Isql);
  QByteArray OpenPackedPlan(const TStatementPlan &Iplan);
  std::optional<TResultSet> OpenPlan(TDbConnection &Iconn, const TStatementPlan &Iplan, bool IskipMark);
  static QString CacheKey(const TStatementPlan &Iplan);

  TServerDb &FDb;
  TProcedures FProcs;
  TResultCache FCache;
  std::atomic<int> FPackLevel{kReplyPackLevel};
  std::atomic<quint64> FVersion{1};  // raised by every write
};

// Bytes of a packed block unpacked, or Ibytes itself when they are not one.
QByteArray UnpackIfPacked(const QByteArray &Ibytes);

}  // namespace vtl::server
