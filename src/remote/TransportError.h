#pragma once
// Raised when a transfer cannot complete: the connection dropped in the
// middle of a block, or a block announced an impossible length. The target
// of a failed receive must not be used.

#include <stdexcept>
#include <string>

namespace vtl {

class ETransportError : public std::runtime_error {
 public:
  explicit ETransportError(const std::string &what) : std::runtime_error(what) {}
};

}  // namespace vtl
