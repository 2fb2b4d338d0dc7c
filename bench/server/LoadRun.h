#pragma once
// The simulated members of the load benchmark, driven from a few Asio
// threads (each thread owns a share of the members and all their sockets).
// A member does what the desktop client does: one data connection of its
// own (logged in with the service account, as the client's TDataClient) and
// one chat connection (logged in under its member id, its friends asked for
// with the online list), a keep-alive on each every few seconds, a page read
// every PageEvery seconds, a chat message to one of its friends every
// ChatEvery seconds, and, for one member in PublisherShare, a published
// listing every PublishEvery seconds.  Every kind of event runs on a
// schedule that spreads the members evenly over its period, so the load is
// steady from the first second.
#include <QString>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "LoadTexts.h"

namespace vtl::bench::load {

using TClock = std::chrono::steady_clock;

struct TLoadSettings {
  int Members = 5000;
  int Threads = 2;
  double PageEvery = 10;
  double ChatEvery = 30;
  double PublishEvery = 60;
  int PublisherShare = 20;  // one member in this many publishes
  int Friends = 5;
  double KeepAliveEvery = 3;  // the client's timer on both connections (0: none)
  int ConnectingAtOnce = 64;  // log-ins in flight per thread while connecting
};

// Where a node listens.
struct TNodePorts {
  std::vector<uint16_t> Data;
  uint16_t Chat = 0;
};

// Latencies in ms.
struct TLatencies {
  std::vector<double> Ms;
  double Percentile(double Ip) const;  // NaN when empty
};

// What the run measured inside the window.
struct TLoadTally {
  TLatencies Page, Publish, Relay, RelaySameNode, RelayCrossNode;
  TLatencies FirstPage;  // the page reads of page 1 (also in Page): they move the member's GetNewInfo base
  int64_t PageErrors = 0, PublishErrors = 0, PagesQueued = 0;
  int64_t PageBytes = 0;  // packed blocks of the measured page reads
  int64_t ChatSent = 0, ChatReceived = 0, ServerNotices = 0, KeepAlives = 0;
  int64_t ChatNotSent = 0;   // due while the member's chat connection was down
  int64_t DroppedLinks = 0;  // connections that closed during the whole run
  // How far behind its schedule this program fired events in the window
  // (a program short of processor time sends less than it should).
  int64_t LateFires = 0;  // more than 50 ms late
  double MaxLagMs = 0;
  void Add(TLoadTally &&Iother);
};

class TLoadRun {
 public:
  // Members Ifirst .. Ifirst + Members - 1; member i uses node i % nodes.
  TLoadRun(const TLoadSettings &Isettings, std::vector<TNodePorts> Inodes, int64_t Ifirst,
           std::vector<TListingPlaces> Isamples);
  ~TLoadRun();
  TLoadRun(const TLoadRun &) = delete;
  TLoadRun &operator=(const TLoadRun &) = delete;

  // Connects and logs in every member (both links); false with Ierror when
  // not all are in within Iwait seconds or Istop became true.
  bool Connect(double Iwait, const std::atomic<bool> &Istop, QString &Ierror);
  // Starts the schedule now: events fire from now to Iwarmup + Imeasure
  // seconds on; those due from Iwarmup on are measured.  Returns the start.
  TClock::time_point Start(double Iwarmup, double Imeasure);
  // Waits until every measured request has its reply and every measured
  // chat message arrived, at most Iwait seconds; false when some are missing.
  bool Drain(double Iwait);
  // Closes every connection and joins the threads; then Tally() is final.
  void Stop();
  TLoadTally Tally();

  // Live counts (any thread).
  int64_t Connected() const;
  int64_t InFlight() const;

 private:
  struct TShared;
  class TWorker;
  class TMember;
  std::shared_ptr<TShared> FShared;
  std::vector<std::unique_ptr<TWorker>> FWorkers;
};

}  // namespace vtl::bench::load
