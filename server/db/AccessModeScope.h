#pragma once
// Runs a stretch of code under another access mode of a connection and puts
// the previous mode back when the stretch ends, by return or by exception.
#include "db/DbConnection.h"

namespace vtl::server {

class TAccessModeScope {
 public:
  TAccessModeScope(TDbConnection &Iconn, EAccessMode Imode) : FConn(Iconn), FPrevious(Iconn.Mode()) {
    Iconn.SetMode(Imode);
  }
  ~TAccessModeScope() { FConn.SetMode(FPrevious); }
  TAccessModeScope(const TAccessModeScope &) = delete;
  TAccessModeScope &operator=(const TAccessModeScope &) = delete;

 private:
  TDbConnection &FConn;
  EAccessMode FPrevious;
};

}  // namespace vtl::server
