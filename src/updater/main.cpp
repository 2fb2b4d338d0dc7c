// up: the client's updater.  The client stages a verified release in the
// folder "upgrade" beside itself, writes "up.cfg", starts this program with
// its own file name (and its process id) and exits.  The updater waits for
// the client to end, puts the staged files in place keeping a backup (and
// puts the old files back when a copy fails), records the installed version
// in the local database and starts the client again.
//
//   up <client file name> [<client process id>]
//
// Exit codes: 0 installed, 1 nothing installed (see up.log beside it).
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <csignal>

#include "local/LocalConnection.h"
#include "local/LocalSchema.h"
#include "platform/upgrade/ReleaseFolder.h"
#include "platform/upgrade/ReleasePath.h"
#include "platform/upgrade/UpgradeError.h"

namespace {

using namespace vtl;
using namespace vtl::upgrade;

QString GDir;

void Log(const QString &Iline) {
  QFile f(QDir(GDir).filePath(QStringLiteral("up.log")));
  if (f.open(QIODevice::Append | QIODevice::Text))
    f.write((QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss ")) + Iline + '\n').toUtf8());
}

bool Running(qint64 Ipid) {
  if (Ipid <= 0 || ::kill(pid_t(Ipid), 0) != 0) return false;
  // A child its parent has not reaped yet is gone as far as we care.
  QFile stat(QStringLiteral("/proc/%1/stat").arg(Ipid));
  if (stat.open(QIODevice::ReadOnly)) {
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    if (close > 0 && text.mid(close + 2, 1) == "Z") return false;
  }
  return true;
}

bool WaitForExit(qint64 Ipid) {
  for (int i = 0; i < 600 && Running(Ipid); ++i) QThread::msleep(100);
  return !Running(Ipid);
}

// The version goes into the local settings row only now that it is in place.
void RecordVersion(const QString &Iversion) {
  const QString db = LocalDbFileName();
  if (!QFile::exists(db)) return;
  try {
    TLocalConnection conn;
    conn.OpenExisting(db);
    TLocalStatement st(conn, QStringLiteral("update WL_SysSet set updateExe = ?"));
    st.Bind(1, Iversion);
    st.Exec();
  } catch (const std::exception &e) {
    Log(QStringLiteral("cannot record version %1 in %2: %3").arg(Iversion, db, QString::fromUtf8(e.what())));
  }
}

void StartClient(const QString &Iclient) {
  if (Iclient.isEmpty()) return;
  if (!QProcess::startDetached(QDir(GDir).filePath(Iclient), {}, GDir))
    Log(QStringLiteral("cannot start %1").arg(Iclient));
}

}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  GDir = QCoreApplication::applicationDirPath();
  const QStringList args = app.arguments();
  const QString client = args.value(1);
  if (!client.isEmpty() && !IsSafeReleasePath(client)) {
    Log(QStringLiteral("refused client name %1").arg(client));
    return 1;
  }
  if (!WaitForExit(args.value(2).toLongLong())) {
    Log(QStringLiteral("the client (process %1) did not end; nothing installed").arg(args.value(2)));
    return 1;
  }
  QFile cfg(PlanFile(GDir));
  TUpdatePlan plan;
  try {
    if (!cfg.open(QIODevice::ReadOnly)) throw EUpgradeError(QStringLiteral("no up.cfg"));
    plan = ReadPlan(cfg.read(1024 * 1024));
    cfg.close();
    InstallStaged(GDir, plan);
  } catch (const EUpgradeError &e) {
    Log(QStringLiteral("upgrade not installed: %1").arg(e.Text()));
    QFile::remove(PlanFile(GDir));
    QDir(StagingFolder(GDir)).removeRecursively();
    if (plan.Restart) StartClient(client);
    return 1;
  }
  RecordVersion(plan.Version);
  Log(QStringLiteral("version %1 installed (%2 files)").arg(plan.Version).arg(plan.Files.size()));
  QFile::remove(PlanFile(GDir));
  QDir(StagingFolder(GDir)).removeRecursively();
  if (plan.Restart) StartClient(client);
  return 0;
}
