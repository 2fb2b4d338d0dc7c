/*
 * Runs a server executable as a child process and watches it from outside: its output goes to a
 * log file that is searched for ports and messages, and its memory is read from /proc. The
 * constructor polls that log until the data ports appear, and nothing later changes them, so Ok()
 * is settled once it returns. Stop() ends the process, and the destructor calls it.
 */
#include "ServerProcess.h"

#include <signal.h>
#include <sys/prctl.h>

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QThread>

namespace vtl::server::test {

qint64 ProcStatusKiB(qint64 Ipid, const char *Ifield) {
  QFile f(QStringLiteral("/proc/%1/status").arg(Ipid));
  if (Ipid <= 0 || !f.open(QIODevice::ReadOnly)) return -1;
  // The colon makes the whole field name match, not just the start of a longer one.
  const QByteArray head = QByteArray(Ifield) + ':';
  for (const QByteArray &line : f.readAll().split('\n'))
    if (line.startsWith(head)) return line.mid(head.size()).trimmed().split(' ').value(0).toLongLong();
  return -1;
}

TServerProcess::TServerProcess(const QString &Iexe, const QStringList &Iargs, const QString &Ilog, int Iwait)
    : FLogPath(Ilog) {
  FProcess.setStandardOutputFile(Ilog);
  FProcess.setStandardErrorFile(Ilog, QIODevice::Append);
  // The server goes when its starter goes, however that ends.
  FProcess.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
  FProcess.start(Iexe, Iargs);
  if (!FProcess.waitForStarted(10000)) return;
  const QRegularExpression data(QStringLiteral("data server listening on \\S+ ports ([0-9,]+)"));
  const QRegularExpression chat(QStringLiteral("chat: (?:node \\S+ )?listening on \\S+ port (\\d+)"));
  QElapsedTimer t;
  t.start();
  while (FDataPorts.empty() && FProcess.state() == QProcess::Running && t.elapsed() < Iwait) {
    // This is both the pause between reads and what lets QProcess notice an exit, as no event loop
    // runs here.
    FProcess.waitForFinished(50);
    const QString log = Log();
    // The chat port is looked for first, because the pass that finds the data ports is the last
    // one.
    if (const auto m = chat.match(log); m.hasMatch()) FChatPort = uint16_t(m.captured(1).toUInt());
    if (const auto m = data.match(log); m.hasMatch())
      for (const QString &p : m.captured(1).split(QLatin1Char(','), Qt::SkipEmptyParts))
        FDataPorts.push_back(uint16_t(p.toUInt()));
  }
}

TServerProcess::~TServerProcess() { Stop(); }

qint64 TServerProcess::Resident() const {
  const qint64 kib = ProcStatusKiB(Pid(), "VmRSS");
  return kib < 0 ? -1 : kib * 1024;
}

QString TServerProcess::Log() const {
  QFile f(FLogPath);
  return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()) : QString();
}

void TServerProcess::Signal(int Isignal) {
  // Pid() is 0 when nothing runs, and kill() with 0 would signal the caller's whole process group.
  if (Pid() > 0) ::kill(pid_t(Pid()), Isignal);
}

qsizetype TServerProcess::WaitLogged(const QString &Itext, qsizetype Ifrom, int Iwait) {
  QElapsedTimer t;
  t.start();
  do {
    const QString log = Log();
    const qsizetype at = log.indexOf(Itext, Ifrom);
    if (at >= 0) {
      const qsizetype end = log.indexOf(QLatin1Char('\n'), at);
      // The result can be passed as the next Ifrom, so the same line is not found twice.
      return end < 0 ? log.size() : end + 1;
    }
    QThread::msleep(20);
  } while (t.elapsed() < Iwait);
  return -1;
}

bool TServerProcess::Stop(int Iwait) {
  if (FProcess.state() == QProcess::NotRunning) return FProcess.exitStatus() == QProcess::NormalExit;
  FProcess.terminate();
  if (FProcess.waitForFinished(Iwait)) return FProcess.exitStatus() == QProcess::NormalExit;
  FProcess.kill();
  FProcess.waitForFinished(5000);
  return false;
}

}  // namespace vtl::server::test
