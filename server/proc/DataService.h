#pragma once
// What the data server does for each request, independent of the wire and
// of the storage: IDataService (statements, result sets, batches, key values
// and blob writes), and TDataService, its SQLite form: each request on a
// pooled connection under the client authorizer.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <utility>

#include "db/MemberSession.h"
#include "db/ResultSet.h"
#include "net/PacketEncoder.h"
#include "proc/Procedures.h"
#include "proc/ResultCache.h"
#include "sql/SqlDialect.h"

namespace vtl::server {

class TServerDb;
class TDbConnection;

// What each request of the data protocol does, whatever keeps the data.
// Errors are ESqlError with the message the client sees.
class IDataService {
 public:
  virtual ~IDataService() = default;

  // Command 1 / 1010: rows changed.
  virtual qint64 ExecSql(const QString &Isql) = 0;
  // Command 2 / 1011: the result set, or none for a statement without one.
  virtual std::optional<TResultSet> Open(const QString &Isql) = 0;
  // The same as the packed data packet the reply carries (empty block for
  // none).  Reads may be served from the result cache.  IreportsChange
  // (if given) tells whether the statement changed data or a member's base
  // of GetNewInfo, so that its reply reports something done.
  virtual QByteArray OpenPacked(const QString &Isql, bool *IreportsChange = nullptr) = 0;
  // How long a cached read may serve (0 switches the cache off).
  virtual void SetCacheLifetime(std::chrono::milliseconds Ims) = 0;
  // Reads answered from the cache since the start, and cacheable reads
  // that were not.
  virtual quint64 CacheHits() const = 0;
  virtual quint64 CacheMisses() const = 0;
  // The zlib level replies are packed at (1..9); any level reads the same.
  virtual void SetPackLevel(int Ilevel) = 0;
  // Data changed outside this service (the chat server's presence, another
  // node on the same database): cached reads no longer serve.
  virtual void NoteWrite() = 0;
  // Command 110: every non-blank line as one statement, all or nothing.
  virtual qint64 Batch(const QStringList &Istatements) = 0;
  // Command 7: "field|table" -> the next free key value.
  virtual qint64 NextKey(const QString &IkeyText) = 0;
  // Command 6: an UPDATE with one parameter (":Pbob") bound to the bytes.
  // Bytes in the packed block form are stored unpacked.
  virtual void UpdateBlob(const QString &Isql, const QByteArray &Ibytes) = 0;
  // The member a session key of an earlier log-in names, while it is
  // current; its life is extended.
  virtual std::optional<TMember> ResumeSession(const QString &Ikey) = 0;
  // A new session key for Imember, as a member log-in makes one.
  virtual QString IssueSessionKey(qint64 Imember) = 0;
};

// The result cache's key of a read: pages and plain SELECTs by their text
// (a page's member id left out); "" for what is never cached.
QString ReadCacheKey(const TStatementPlan &Iplan);
// The key under the session at hand: a connection nobody logged in on sees
// less, so its reads are kept apart ("" stays "").
QString CacheKeyForSession(const QString &Ikey);

// What the services of both storages share: the result cache of packed
// reads, the level replies are packed at, and the version every write
// raises (a cached read serves only under the version it was made at).
class TCachingDataService : public IDataService {
 public:
  QByteArray OpenPacked(const QString &Isql, bool *IreportsChange = nullptr) final;
  void SetCacheLifetime(std::chrono::milliseconds Ims) final { FCache.SetLifetime(Ims); }
  quint64 CacheHits() const final { return FCache.Hits(); }
  quint64 CacheMisses() const final { return FCache.Misses(); }
  void SetPackLevel(int Ilevel) final { FPackLevel = std::clamp(Ilevel, 1, 9); }
  void NoteWrite() final { ++FVersion; }

 protected:
  // Itarget: the dialect client statements are planned for.
  explicit TCachingDataService(ESqlTarget Itarget) : FTarget(Itarget) {}

  // The packed block of a plan, on a connection of the storage's.
  virtual QByteArray OpenPackedPlan(const QString &Isql, const TStatementPlan &Iplan) = 0;
  // The cache's part of OpenPackedPlan: a cacheable read is answered from
  // the cache or made by Ipacket (its argument false: the page's mark is
  // made already by Imark) and kept; any other is made by Ipacket(true).
  // Either is packed.
  template <typename TMark, typename TPacket>
  QByteArray CachedRead(const TStatementPlan &Iplan, TMark &&Imark, TPacket &&Ipacket) {
    const QString key = FCache.Enabled() ? CacheKeyForSession(ReadCacheKey(Iplan)) : QString();
    if (key.isEmpty()) {
      QByteArray block = Ipacket(true);
      PackBlock(block, FPackLevel);
      return block;
    }
    const bool page = Iplan.Kind == EStatementKind::Proc;
    if (page) Imark();
    const quint64 version = FVersion.load();
    if (auto hit = FCache.Find(key, version)) return *hit;
    QByteArray block = Ipacket(!page);
    PackBlock(block, FPackLevel);
    FCache.Store(key, version, block);
    return block;
  }

  std::atomic<quint64> FVersion{1};  // raised by every write

 private:
  const ESqlTarget FTarget;
  TResultCache FCache;
  std::atomic<int> FPackLevel{kReplyPackLevel};
};

// The SQLite storage's service.
class TDataService final : public TCachingDataService {
 public:
  TDataService(TServerDb &Idb, TProcSettings Isettings)
      : TCachingDataService(ESqlTarget::Sqlite), FDb(Idb), FProcs(std::move(Isettings)) {}

  qint64 ExecSql(const QString &Isql) override;
  std::optional<TResultSet> Open(const QString &Isql) override;
  qint64 Batch(const QStringList &Istatements) override;
  qint64 NextKey(const QString &IkeyText) override;
  void UpdateBlob(const QString &Isql, const QByteArray &Ibytes) override;
  std::optional<TMember> ResumeSession(const QString &Ikey) override;
  QString IssueSessionKey(qint64 Imember) override;

 private:
  qint64 ExecOne(TDbConnection &Iconn, const QString &Isql);
  QByteArray OpenPackedPlan(const QString &Isql, const TStatementPlan &Iplan) override;
  std::optional<TResultSet> OpenPlan(TDbConnection &Iconn, const TStatementPlan &Iplan, bool IskipMark);

  TServerDb &FDb;
  TProcedures FProcs;
};

// The table and column of a key request "field|table" (command 7) as the
// schema spells them: a public table (not a view) and one of its columns,
// listed by Icolumns; else ESqlError with the message the client sees.
std::pair<QString, QString> KeyColumn(const QString &IkeyText,
                                      const std::function<QStringList(const QString &)> &Icolumns);

// Bytes of a packed block unpacked, or Ibytes itself when they are not one.
QByteArray UnpackIfPacked(const QByteArray &Ibytes);

// The plan of a statement text for Itarget; a worker keeps the plans of the
// last texts it planned (members repeat the same few page reads).
TStatementPlan KeptPlan(const QString &Isql, ESqlTarget Itarget);

}  // namespace vtl::server
