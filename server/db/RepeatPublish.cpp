/*
 * Publishes listings again at set intervals by copying their WL_info row under a new key. A
 * trigger on WL_info records a schedule for a listing that asks for repeats, and a background
 * thread looks for due schedules at each tick, copies the listing and counts the schedule down.
 * The schedules live in the database, so they outlast a restart. FLock guards the stop flag and is
 * not held while the database is at work.
 */
#include "db/RepeatPublish.h"

#include <chrono>
#include <vector>

#include "db/AccessModeScope.h"
#include "db/ServerDb.h"

namespace vtl::server {

namespace {

struct TDue {
  qint64 InfoId = 0;
  int Remaining = 0;
  int IntervalMin = 1;
  QDateTime Next;
};

}  // namespace

const char *const TRepeatPublish::kCopied =
    "ID, GoodsName, departure1, departure2, departure3, destination1, destination2, destination3, destination4,"
    " Foruminfo1, Foruminfo2, Foruminfo3, DepartureName, DestinationName, ForuminfoName, Info, publisherUserId,"
    " ReceiverUserId, ReceiverUserName, UpDataId, AutoSendTime";

// Due 10:00 with an interval of 30 gives 10:30 when it is now 10:05. If it is already 12:10, 10:30
// has passed and the result is 12:40, so missed repeats are not made up in a burst.
QDateTime TRepeatPublish::NextRepeat(const QDateTime &Idue, int IintervalMin, const QDateTime &Inow) {
  QDateTime next = Idue.addSecs(qint64(IintervalMin) * 60);
  if (next <= Inow) next = Inow.addSecs(qint64(IintervalMin) * 60);
  return next;
}

TRepeatPublish::TRepeatPublish(TServerDb &Idb, TRepeatOptions Ioptions, TLogFn Ilog)
    : FDb(&Idb), FOptions(std::move(Ioptions)), FLog(std::move(Ilog)) {
  auto lease = FDb->Acquire();
  TAccessModeScope server(*lease, EAccessMode::Server);
  Install(*lease);
}

TRepeatPublish::~TRepeatPublish() { Stop(); }

// WL_info must exist before the trigger can be made. The interval is raised to at least one
// minute, which keeps NextRepeat later than now.
void TRepeatPublish::Install(TDbConnection &Iconn) {
  Iconn.ExecScript(QStringLiteral(
      "CREATE TABLE IF NOT EXISTS WL_RepeatPublish("
      " InfoId INTEGER PRIMARY KEY, Remaining INTEGER NOT NULL, IntervalMin INTEGER NOT NULL, NextTime TEXT);"
      "CREATE TRIGGER IF NOT EXISTS info_RepeatPublish AFTER INSERT ON WL_info WHEN new.AutoPublishNum > 0 BEGIN"
      " INSERT OR IGNORE INTO WL_RepeatPublish(InfoId, Remaining, IntervalMin, NextTime)"
      " VALUES (new.InfoId, new.AutoPublishNum, max(1, coalesce(new.AutoSendTime, 1)), NULL); END;"));
}

void TRepeatPublish::Start() {
  if (FThread.joinable()) return;
  FStopping = false;
  FThread = std::thread([this] { Run(); });
}

void TRepeatPublish::Stop() {
  {
    // Setting the flag under the lock keeps the wake-up from falling between the thread's test of
    // the flag and its wait.
    std::lock_guard<std::mutex> g(FLock);
    FStopping = true;
  }
  FWake.notify_all();
  if (FThread.joinable()) FThread.join();
}

QDateTime TRepeatPublish::Now() const { return FOptions.Now ? FOptions.Now() : QDateTime::currentDateTime(); }

void TRepeatPublish::Run() {
  std::unique_lock<std::mutex> lock(FLock);
  while (!FStopping) {
    // Released during the pass so that Stop can set the flag meanwhile; its join then waits for
    // the pass to end.
    lock.unlock();
    try {
      RunDue();
    } catch (const std::exception &e) {
      // A busy or failing database: the repeats stay due for the next look.
      if (FLog) FLog(QStringLiteral("repeat publishing: %1").arg(QString::fromUtf8(e.what())));
    }
    ++FTicks;
    lock.lock();
    FWake.wait_for(lock, std::chrono::milliseconds(FOptions.TickMs), [this] { return FStopping; });
  }
}

int TRepeatPublish::RunDue() { return FPg ? RunDuePg() : RunDueSqlite(); }

int TRepeatPublish::RunDueSqlite() {
  auto lease = FDb->Acquire();
  TDbConnection &conn = *lease;
  TAccessModeScope server(conn, EAccessMode::Server);
  const QDateTime now = Now();
  const QString nowText = now.toString(kTimeFormat);
  // A schedule is timed from the moment the server first sees it.
  conn.Exec(QStringLiteral("UPDATE WL_RepeatPublish SET NextTime = datetime(?1, printf('+%d minutes', IntervalMin))"
                           " WHERE NextTime IS NULL"),
            {nowText});
  std::vector<TDue> rows;
  {
    // Times are compared as text, so kTimeFormat has to give the same layout as SQLite's
    // datetime(). The block finishes the query before the writes below begin.
    TStatement st =
        conn.Prepare(QStringLiteral("SELECT InfoId, Remaining, IntervalMin, NextTime FROM WL_RepeatPublish WHERE "
                                    "NextTime <= ?1 ORDER BY NextTime"));
    conn.Bind(st.get(), {nowText});
    const TResultSet rs = conn.Fetch(st.get());
    for (const auto &r : rs.Rows)
      rows.push_back(
          {r[0].toLongLong(), r[1].toInt(), r[2].toInt(), QDateTime::fromString(r[3].toString(), kTimeFormat)});
  }
  int published = 0;
  for (const TDue &d : rows) {
    // Each schedule has its own transaction, so the copy and the countdown are stored together or
    // not at all. A failure ends the pass, but the schedules already handled stay done.
    InTransaction(conn, [&] {
      const bool exists =
          conn.Scalar(QStringLiteral("SELECT count(*) FROM WL_info WHERE InfoId = ?1"), {d.InfoId}).toInt() > 0;
      if (exists) {
        const qint64 key = FDb->NextKey(conn, QStringLiteral("WL_info"), QStringLiteral("InfoId"));
        // The copy keeps the listing's period of validity: published 10:00 and valid until 12:00
        // is 7200 seconds, so a copy made at 15:00 runs until 17:00. AutoPublishNum is -1 so that
        // the insert trigger does not give the copy a schedule of its own.
        conn.Exec(QStringLiteral("INSERT INTO WL_info(InfoId, %1, publishTime, invalidTime, CreatTime,"
                                 " AutoPublishNum, bargain)"
                                 " SELECT ?1, %1, ?2, CASE WHEN invalidTime IS NULL OR publishTime IS NULL THEN NULL"
                                 " ELSE datetime(?2, printf('%+d seconds', CAST(round((julianday(invalidTime) -"
                                 " julianday(publishTime)) * 86400) AS INTEGER))) END, ?2, -1, 0"
                                 " FROM WL_info WHERE InfoId = ?3")
                      .arg(QLatin1String(kCopied)),
                  {key, nowText, d.InfoId});
        ++published;
      }
      // A schedule with Remaining 3 makes a copy at 3, 2 and 1 and is deleted with the last. One
      // whose listing is gone is deleted without a copy.
      if (!exists || d.Remaining <= 1) {
        conn.Exec(QStringLiteral("DELETE FROM WL_RepeatPublish WHERE InfoId = ?1"), {d.InfoId});
        return;
      }
      const QDateTime next = NextRepeat(d.Next, d.IntervalMin, now);
      conn.Exec(
          QStringLiteral("UPDATE WL_RepeatPublish SET Remaining = Remaining - 1, NextTime = ?1 WHERE InfoId = ?2"),
          {next.toString(kTimeFormat), d.InfoId});
    });
  }
  return published;
}

}  // namespace vtl::server
