#pragma once
// A release that cannot be read, verified or installed.  The text says what
// is wrong in words for the user or the operator.
#include <QString>
#include <stdexcept>
#include <string>

namespace vtl::upgrade {

class EUpgradeError : public std::runtime_error {
 public:
  explicit EUpgradeError(const QString &Imsg) : std::runtime_error(Imsg.toStdString()) {}
  QString Text() const { return QString::fromStdString(what()); }
};

}  // namespace vtl::upgrade
