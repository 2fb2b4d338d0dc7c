#pragma once
// The data service on the PostgreSQL storage: what each request does, as
// TDataService does it on SQLite.  Client statements are rewritten by
// PlanStatement for PostgreSQL, judged and shaped by the SQLite mirror
// (PgMirror.h), and run on a pooled connection; reads are cached as on
// SQLite, under a version raised by every write and by NoteWrite.
#include <atomic>
#include <mutex>
#include <unordered_map>

#include "proc/DataService.h"
#include "proc/PgProcedures.h"

namespace vtl::server {

class TPgDb;
class TPgConnection;

class TPgDataService final : public TCachingDataService {
 public:
  TPgDataService(TPgDb &Idb, TProcSettings Isettings)
      : TCachingDataService(ESqlTarget::Postgres), FDb(Idb), FProcs(std::move(Isettings)) {}

  qint64 ExecSql(const QString &Isql) override;
  std::optional<TResultSet> Open(const QString &Isql) override;
  qint64 Batch(const QStringList &Istatements) override;
  qint64 NextKey(const QString &IkeyText) override;
  void UpdateBlob(const QString &Isql, const QByteArray &Ibytes) override;
  std::optional<TMember> ResumeSession(const QString &Ikey) override;
  QString IssueSessionKey(qint64 Imember) override;

 private:
  qint64 ExecOne(TPgConnection &Iconn, const QString &Isql);
  std::optional<TResultSet> OpenPlan(TPgConnection &Iconn, const QString &Isql, const TStatementPlan &Iplan,
                                     bool IskipMark);
  QByteArray OpenPackedPlan(const QString &Isql, const TStatementPlan &Iplan) override;
  // A client's plain statement, judged and shaped (Ishape) by the mirror and
  // run; null for one that gives no rows.
  TPgResult RunSql(TPgConnection &Iconn, const QString &Isql, const TStatementPlan &Iplan, TMirrorShape &Ishape);
  // Whether a page read of Icall needs its member's base of GetNewInfo
  // moved: not when it was found at the newest listing while the version
  // was what it is now (nothing written here or announced by another node
  // since).  MarkDone records the version a mark started under.
  bool NeedsMark(const TProcCall &Icall, quint64 Iversion);
  void MarkDone(const TProcCall &Icall, quint64 Iversion);

  TPgDb &FDb;
  TPgProcedures FProcs;
  std::mutex FMarkedLock;
  std::unordered_map<qint64, quint64> FMarked;  // member -> version its mark was found current
};

}  // namespace vtl::server
