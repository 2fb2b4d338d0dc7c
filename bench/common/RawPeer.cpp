/*
 * Blocking socket helpers, a loopback peer and a reporter that together provide a raw TCP
 * baseline. TRawPeer listens on a port the system picks, and its accept thread gives each
 * connection to the handler, which exchanges data through ReadAll and WriteAll. The reporter
 * collects medians while benchmarks run, so PrintRatio is useful only afterwards.
 */
#include "RawPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QtEndian>

namespace vtl::bench {

bool ReadAll(int Ifd, char *Ip, size_t In) {
  while (In > 0) {
    const ssize_t r = ::recv(Ifd, Ip, In, 0);
    if (r <= 0) return false;
    Ip += r;
    In -= size_t(r);
  }
  return true;
}

bool WriteAll(int Ifd, const char *Ip, size_t In) {
  while (In > 0) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error return; otherwise SIGPIPE would
    // end the process.
    const ssize_t r = ::send(Ifd, Ip, In, MSG_NOSIGNAL);
    if (r <= 0) return false;
    Ip += r;
    In -= size_t(r);
  }
  return true;
}

QByteArray BE(int32_t Iv) {
  QByteArray b(4, '\0');
  qToBigEndian<qint32>(Iv, b.data());
  return b;
}

namespace {
void NoDelay(int Ifd) {
  int one = 1;
  ::setsockopt(Ifd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

sockaddr_in Loopback(uint16_t Iport) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  sa.sin_port = htons(Iport);
  return sa;
}
}  // namespace

int ConnectLoopback(uint16_t Iport) {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa = Loopback(Iport);
  if (s < 0 || ::connect(s, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0) {
    if (s >= 0) ::close(s);
    return -1;
  }
  NoDelay(s);
  return s;
}

TRawPeer::TRawPeer(THandler Ihandler) : FHandler(std::move(Ihandler)) {
  FListen = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa = Loopback(0);
  ::bind(FListen, reinterpret_cast<sockaddr *>(&sa), sizeof sa);
  ::listen(FListen, 8);
  socklen_t len = sizeof sa;
  ::getsockname(FListen, reinterpret_cast<sockaddr *>(&sa), &len);
  FPort = ntohs(sa.sin_port);
  FThread = std::thread([this] { Run(); });
}

// The shutdown wakes the blocked accept so that Run returns; the descriptor is closed only after
// the join, when the thread no longer uses it.
TRawPeer::~TRawPeer() {
  ::shutdown(FListen, SHUT_RDWR);
  FThread.join();
  ::close(FListen);
}

void TRawPeer::Run() {
  for (;;) {
    const int c = ::accept(FListen, nullptr, nullptr);
    if (c < 0) return;
    NoDelay(c);
    // The detached thread calls FHandler through this, so connections must have ended before the
    // peer is destroyed. The handler must leave c open, since it is closed here.
    std::thread([this, c] {
      FHandler(c);
      ::close(c);
    }).detach();
  }
}

void TMedianReporter::ReportRuns(const std::vector<Run> &Iruns) {
  for (const Run &r : Iruns)
    if (r.aggregate_name == "median") FMedians[r.run_name.function_name] = r.GetAdjustedRealTime();
  ConsoleReporter::ReportRuns(Iruns);
}

bool TMedianReporter::Median(const std::string &Iname, double &Ivalue) const {
  const auto it = FMedians.find(Iname);
  if (it == FMedians.end()) return false;
  Ivalue = it->second;
  return true;
}

void TMedianReporter::PrintRatio(const char *Iours, const char *Ibase, const char *Igoal) const {
  double a = 0, b = 0;
  // Prints nothing when either median is missing or the base is zero.
  if (!Median(Iours, a) || !Median(Ibase, b) || b <= 0) return;
  std::printf("%-22s median %10.2f  vs %-18s median %10.2f  ratio %5.2f %s\n", Iours, a, Ibase, b, a / b, Igoal);
}

}  // namespace vtl::bench
