#pragma once
// VTLServer run as a process of its own (so that its memory is measured
// alone): started with the given options, its data ports and chat port read
// from its log, its resident sizes read from /proc, stopped (SIGTERM, then
// SIGKILL) when the object goes.  The server also dies with the process
// that started it, so an interrupted test or benchmark leaves none behind.
#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

namespace vtl::server::test {

// A field of /proc/PID/status in KiB ("VmRSS", "VmHWM"), or -1.
qint64 ProcStatusKiB(qint64 Ipid, const char *Ifield);

class TServerProcess {
 public:
  // Starts Iexe with Iargs, its output going to the file Ilog, and waits
  // (at most Iwait ms) until the data ports listen; Ok() tells whether they
  // do.  The chat port is read when the chat server logs one.
  TServerProcess(const QString &Iexe, const QStringList &Iargs, const QString &Ilog, int Iwait = 60000);
  ~TServerProcess();
  TServerProcess(const TServerProcess &) = delete;
  TServerProcess &operator=(const TServerProcess &) = delete;

  bool Ok() const { return !FDataPorts.empty(); }
  uint16_t Port(int Ii = 0) const { return FDataPorts.at(size_t(Ii)); }
  const std::vector<uint16_t> &DataPorts() const { return FDataPorts; }
  uint16_t ChatPort() const { return FChatPort; }
  qint64 Pid() const { return FProcess.processId(); }
  // VmRSS in bytes, or -1.
  qint64 Resident() const;
  // What the server logged so far (read from the file on each call).
  QString Log() const;
  // Sends a signal (SIGUSR1: the server logs its counters).
  void Signal(int Isignal);
  // Waits until the log holds a line containing Itext after Ifrom
  // characters; the position after that line, or -1 after Iwait ms.
  qsizetype WaitLogged(const QString &Itext, qsizetype Ifrom, int Iwait);
  // SIGTERM, then SIGKILL after Iwait ms; true when it exited by itself.
  bool Stop(int Iwait = 10000);

 private:
  QProcess FProcess;
  QString FLogPath;
  std::vector<uint16_t> FDataPorts;
  uint16_t FChatPort = 0;
};

}  // namespace vtl::server::test
