#pragma once
// Consecutive loopback ports that refuse every connection: bound (so no one
// else can take them) but never listening, for as long as the object lives.
// With Ilisten they listen instead and never accept: the system completes
// each connection, and nothing ever answers on it (a silent server).
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "support/LoopbackSocket.h"

namespace vtl::test {

class TRefusedPorts {
 public:
  explicit TRefusedPorts(int Icount = 5, bool Ilisten = false) {
    for (int attempt = 0; attempt < 100 && FFds.empty(); ++attempt) {
      const int first = BindLoopback(0, false);
      if (first < 0) continue;
      FBase = LocalPort(first);
      FFds.push_back(first);
      for (int i = 1; i < Icount; ++i) {
        const int fd = FBase + i <= 65535 ? BindLoopback(FBase + i, false) : -1;
        if (fd < 0) {
          CloseAll();
          break;
        }
        FFds.push_back(fd);
      }
    }
    if (Ilisten)
      for (int fd : FFds) ::listen(fd, 64);
  }
  ~TRefusedPorts() { CloseAll(); }
  TRefusedPorts(const TRefusedPorts &) = delete;
  TRefusedPorts &operator=(const TRefusedPorts &) = delete;

  // The first port; 0 when no run of free ports was found.
  int Base() const { return FFds.empty() ? 0 : FBase; }

 private:
  void CloseAll() {
    for (int fd : FFds) ::close(fd);
    FFds.clear();
  }

  std::vector<int> FFds;
  int FBase = 0;
};

class TSilentPorts : public TRefusedPorts {
 public:
  explicit TSilentPorts(int Icount = 5) : TRefusedPorts(Icount, true) {}
};

}  // namespace vtl::test
