#pragma once
// Plain blocking-socket pieces for benchmarks that set the client's cost
// against raw TCP: a loopback peer that serves each accepted connection on
// its own thread with a given handler, a raw client connection, the framing
// words, and a reporter that keeps the medians so ratios can be printed.
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace vtl::bench {

// Reads or writes exactly n bytes; false when the peer closed or failed.
bool ReadAll(int Ifd, char *Ip, size_t In);
bool WriteAll(int Ifd, const char *Ip, size_t In);
inline bool WriteAll(int Ifd, const QByteArray &Ibytes) {
  return WriteAll(Ifd, Ibytes.constData(), size_t(Ibytes.size()));
}
// A 32-bit word in network order.
QByteArray BE(int32_t Iv);
// Connects to 127.0.0.1:Iport with TCP_NODELAY; -1 when it fails.
int ConnectLoopback(uint16_t Iport);

// Listens on a free loopback port; every accepted connection (TCP_NODELAY
// set) is handed to the handler on a thread of its own and closed after it.
class TRawPeer {
 public:
  using THandler = std::function<void(int Ifd)>;
  explicit TRawPeer(THandler Ihandler);
  ~TRawPeer();
  TRawPeer(const TRawPeer &) = delete;
  TRawPeer &operator=(const TRawPeer &) = delete;
  uint16_t Port() const { return FPort; }

 private:
  void Run();
  THandler FHandler;
  int FListen = -1;
  uint16_t FPort = 0;
  std::thread FThread;
};

// Console output plus the medians of every benchmark run with repetitions.
class TMedianReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run> &Iruns) override;
  // The median of a benchmark by function name; false when it did not run.
  bool Median(const std::string &Iname, double &Ivalue) const;
  // "ours median ... vs base median ... ratio ..." with the goal text.
  void PrintRatio(const char *Iours, const char *Ibase, const char *Igoal) const;

 private:
  std::map<std::string, double> FMedians;
};

}  // namespace vtl::bench
