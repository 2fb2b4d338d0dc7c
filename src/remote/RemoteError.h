#pragma once
// Errors of the data client that windows catch by kind.

#include <QString>
#include <stdexcept>

namespace vtl {

// The server refused a request; the text is exactly the server's message.
class ERemoteError : public std::runtime_error {
 public:
  explicit ERemoteError(const QString &Imsg) : std::runtime_error(Imsg.toStdString()), FMessage(Imsg) {}
  const QString &Message() const { return FMessage; }

 private:
  QString FMessage;
};

// A write-back found the session down: the row cannot reach the server, so
// the post or delete is stopped instead of changing only the local copy.
class ESessionDown : public std::runtime_error {
 public:
  explicit ESessionDown(const QString &Imsg) : std::runtime_error(Imsg.toStdString()) {}
};

}  // namespace vtl
