#pragma once
// A service that listens on its own port inside VTLServer's I/O loop (the
// chat server is one).  TServer starts and stops every attached listener.
#include <cstdint>

namespace vtl::server {

class TListener {
 public:
  virtual ~TListener() = default;
  virtual void Start() = 0;  // binds; throws std::runtime_error when it cannot
  virtual void Stop() = 0;
  virtual uint16_t Port() const = 0;
};

}  // namespace vtl::server
