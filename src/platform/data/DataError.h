#pragma once
// Errors raised by datasets and by the data packet codec.
#include <QString>
#include <stdexcept>
#include <string>

namespace vtl {

// A dataset refused an operation (wrong state, unknown field, bad value).
class EDatabaseError : public std::runtime_error {
 public:
  explicit EDatabaseError(const QString &msg) : std::runtime_error(msg.toStdString()) {}
};

// A data packet is truncated, corrupt or uses a layout this reader does not
// support.  Loading never changes the target dataset when this is raised.
class EPacketError : public std::runtime_error {
 public:
  explicit EPacketError(const QString &msg) : std::runtime_error(msg.toStdString()) {}
};

}  // namespace vtl
