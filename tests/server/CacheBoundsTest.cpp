// The server's caches stay within their bounds whatever the clients send:
// the prepared statements of a connection and the packed results of reads.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QTemporaryDir>

#include "db/ServerDb.h"
#include "proc/ResultCache.h"

using namespace vtl::server;

namespace {

// A query of about Ichars characters whose one value is Itag.
QString PaddedQuery(int Itag, qsizetype Ichars) {
  const QString head = QStringLiteral("SELECT %1 AS v, '").arg(Itag);
  return head + QString(std::max<qsizetype>(0, Ichars - head.size() - 1), QLatin1Char('x')) + QLatin1Char('\'');
}

int64_t FirstValue(sqlite3_stmt *Ist) {
  EXPECT_EQ(sqlite3_step(Ist), SQLITE_ROW);
  return sqlite3_column_int64(Ist, 0);
}

}  // namespace

TEST(ServerStatementCache, StaysWithinItsBytes) {
  QTemporaryDir dir;
  TServerDb db(dir.path() + QStringLiteral("/server.db"), ESeed::Empty);
  auto conn = db.Acquire();
  // 40 KiB texts: under the entry limit, but 64 of them are over the byte bound.
  for (int i = 0; i < 3 * int(TDbConnection::kMaxCached); ++i) {
    sqlite3_stmt *st = conn->PrepareCached(PaddedQuery(i, 20 * 1024));
    EXPECT_EQ(FirstValue(st), i);
    ASSERT_LE(conn->CachedBytes(), TDbConnection::kMaxCachedBytes) << i;
    ASSERT_GE(conn->CachedCount(), 1u);
  }
  // A repeated text is reused, not added.
  const QString small = PaddedQuery(7, 100);
  conn->PrepareCached(small);
  const size_t count = conn->CachedCount();
  EXPECT_EQ(conn->PrepareCached(small), conn->PrepareCached(small));
  EXPECT_EQ(conn->CachedCount(), count);
}

TEST(ServerStatementCache, KeepsNoLongText) {
  QTemporaryDir dir;
  TServerDb db(dir.path() + QStringLiteral("/server.db"), ESeed::Empty);
  auto conn = db.Acquire();
  conn->PrepareCached(PaddedQuery(1, 100));
  const qint64 bytes = conn->CachedBytes();
  ASSERT_EQ(conn->CachedCount(), 1u);
  // Over the text limit (kept as UTF-16, two bytes a character): runs, is not kept.
  sqlite3_stmt *st = conn->PrepareCached(PaddedQuery(2, TDbConnection::kMaxCachedText / 2 + 10));
  EXPECT_EQ(FirstValue(st), 2);
  EXPECT_EQ(conn->CachedCount(), 1u);
  EXPECT_EQ(conn->CachedBytes(), bytes);
}

TEST(ServerResultCache, CountsKeysAndStaysWithinItsBounds) {
  TResultCache::TBounds bounds;
  bounds.Bytes = 1000;
  bounds.Entries = 8;
  bounds.EntryBytes = 500;
  bounds.KeyBytes = 400;
  TResultCache cache(bounds);
  const QString keyA(150, QLatin1Char('a')), keyB(150, QLatin1Char('b'));
  cache.Store(keyA, 1, QByteArray(200, 'x'));
  EXPECT_EQ(cache.Bytes(), 300 + 200);  // the key as stored counts
  cache.Store(keyA, 1, QByteArray(100, 'y'));
  EXPECT_EQ(cache.Bytes(), 300 + 100);  // a replaced entry counts once
  EXPECT_EQ(cache.Find(keyA, 1).value_or(QByteArray()), QByteArray(100, 'y'));
  // Too long a key or too big a block is not kept.
  struct {
    QString Key;
    qsizetype Block;
  } refused[] = {{QString(201, QLatin1Char('k')), 10}, {QStringLiteral("k"), 501}};
  for (const auto &r : refused) {
    cache.Store(r.Key, 1, QByteArray(r.Block, 'z'));
    EXPECT_FALSE(cache.Find(r.Key, 1).has_value()) << r.Key.size() << " " << r.Block;
  }
  EXPECT_EQ(cache.Bytes(), 400);
  // Whatever arrives, the bounds hold and the count matches what is kept.
  for (int i = 0; i < 200; ++i) {
    const QString key = QString::number(i) + QString(i % 180, QLatin1Char('p'));
    const QByteArray block((i * 37) % 480, 'b');
    cache.Store(key, 1, block);
    ASSERT_LE(cache.Bytes(), bounds.Bytes) << i;
    ASSERT_LE(cache.Size(), bounds.Entries) << i;
    EXPECT_EQ(cache.Find(key, 1).value_or(QByteArray("missing")), block) << i;
  }
  cache.Store(keyB, 1, QByteArray(10, 'q'));
  EXPECT_FALSE(cache.Find(keyB, 2).has_value());  // a write since: not served
}

// The counters the server logs on SIGUSR1: every lookup is a hit or a miss,
// whatever made it miss (no entry, a write since, an entry too old).
TEST(ServerResultCache, CountsHitsAndMisses) {
  TResultCache cache;
  cache.SetLifetime(std::chrono::milliseconds(60000));
  cache.Store(QStringLiteral("page"), 1, QByteArray("block"));
  EXPECT_TRUE(cache.Find(QStringLiteral("page"), 1).has_value());
  EXPECT_TRUE(cache.Find(QStringLiteral("page"), 1).has_value());
  EXPECT_FALSE(cache.Find(QStringLiteral("page"), 2).has_value());
  EXPECT_FALSE(cache.Find(QStringLiteral("other"), 1).has_value());
  cache.SetLifetime(std::chrono::milliseconds(0));
  EXPECT_FALSE(cache.Find(QStringLiteral("page"), 1).has_value());
  EXPECT_EQ(cache.Hits(), 2u);
  EXPECT_EQ(cache.Misses(), 3u);
}
