#pragma once
// The load benchmark's figures: a short table for people and the same
// figures as one JSON line, so that runs can be compared.
#include <QString>
#include <optional>
#include <vector>

#include "LoadRun.h"

namespace vtl::bench::load {

struct TServerFigures {
  QString Node;
  double PeakMiB = -1;   // VmHWM over the server's life
  double EndMiB = -1;    // VmRSS at the end of the measured window
  double CpuShare = -1;  // processor time in the window, in cores (1 = one core busy)
};

struct TLoadReport {
  QString Storage;  // "sqlite", "sqlite-shared" (two nodes, one file) or "postgresql"
  int Nodes = 1;
  TLoadSettings Settings;
  double Warmup = 0, Seconds = 0;
  double ConnectSeconds = 0;
  double LoadAverageStart = -1, LoadAverageEnd = -1;
  double OwnCpuShare = -1;  // this program's processor time in the window, in cores
  TLoadTally Tally;
  std::optional<double> CacheHitShare;  // cacheable reads answered from the cache, in the window
  qint64 CacheReads = 0;
  bool Drained = true;    // every measured reply and message arrived
  qint64 Unanswered = 0;  // measured data requests still without a reply when the drain ended
  std::vector<TServerFigures> Servers;
};

void PrintTable(const TLoadReport &Ir);
QString JsonLine(const TLoadReport &Ir);

// The 1-minute load average of the machine, or -1.
double LoadAverage();
// User and system processor time of a process so far in seconds (0: this one), or -1.
double CpuSeconds(qint64 Ipid);

}  // namespace vtl::bench::load
