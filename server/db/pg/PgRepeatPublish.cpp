// Repeat publishing on PostgreSQL (RepeatPublish.h): each due repeat in a
// transaction of its own that locks its schedule row, so that of several
// nodes running the schedule on one database only one publishes each copy.
#include "db/RepeatPublish.h"
#include "db/pg/PgDb.h"

namespace vtl::server {

TRepeatPublish::TRepeatPublish(TPgDb &Idb, TRepeatOptions Ioptions, TLogFn Ilog)
    : FPg(&Idb), FOptions(std::move(Ioptions)), FLog(std::move(Ilog)) {}

int TRepeatPublish::RunDuePg() {
  auto lease = FPg->Acquire();
  TPgConnection &conn = *lease;
  const QDateTime now = Now();
  const QString nowText = now.toString(kTimeFormat);
  // A schedule is timed from the moment a node first sees it.
  conn.Query(QStringLiteral("UPDATE WL_RepeatPublish SET NextTime = $1::timestamp + IntervalMin * interval '1 minute'"
                            " WHERE NextTime IS NULL"),
             {nowText});
  int published = 0;
  for (bool more = true; more;) {
    more = false;
    InPgTransaction(conn, [&] {
      // A row another node is publishing is skipped: that node moves it on.
      const TPgRows due =
          conn.Query(QStringLiteral("SELECT InfoId, Remaining, IntervalMin, to_char(NextTime, 'YYYY-MM-DD HH24:MI:SS')"
                                    " FROM WL_RepeatPublish WHERE NextTime <= $1::timestamp ORDER BY NextTime, InfoId"
                                    " LIMIT 1 FOR UPDATE SKIP LOCKED"),
                     {nowText});
      if (due.Rows.empty()) return;
      more = true;
      const auto &r = due.Rows[0];
      const QString infoId = r[0].value_or(QString());
      const int remaining = r[1].value_or(QString()).toInt();
      const int interval = r[2].value_or(QString()).toInt();
      const QDateTime next = QDateTime::fromString(r[3].value_or(QString()), kTimeFormat);
      const bool exists =
          conn.Scalar(QStringLiteral("SELECT count(*) FROM WL_info WHERE InfoId = $1"), {infoId}).toInt() > 0;
      if (exists) {
        const qint64 key = FPg->NextKey(conn, QStringLiteral("WL_info"), QStringLiteral("InfoId"));
        conn.Query(
            QStringLiteral("INSERT INTO WL_info(InfoId, %1, publishTime, invalidTime, CreatTime,"
                           " AutoPublishNum, bargain)"
                           " SELECT $1, %1, $2::timestamp, CASE WHEN invalidTime IS NULL OR publishTime IS NULL"
                           " THEN NULL ELSE $2::timestamp + (invalidTime - publishTime) END, $2::timestamp, -1, 0"
                           " FROM WL_info WHERE InfoId = $3")
                .arg(QLatin1String(kCopied)),
            {QString::number(key), nowText, infoId});
        ++published;
      }
      if (!exists || remaining <= 1) {
        conn.Query(QStringLiteral("DELETE FROM WL_RepeatPublish WHERE InfoId = $1"), {infoId});
        return;
      }
      conn.Query(QStringLiteral("UPDATE WL_RepeatPublish SET Remaining = Remaining - 1, NextTime = $1::timestamp"
                                " WHERE InfoId = $2"),
                 {NextRepeat(next, interval, now).toString(kTimeFormat), infoId});
    });
  }
  return published;
}

}  // namespace vtl::server
