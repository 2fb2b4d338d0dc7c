#pragma once
// Compiled form of a dataset filter such as "FriendsUserId is null",
// "UserId = 5" or "Name = 'abc' and (Kind = 1 or Kind = 2)".
#include <QString>
#include <memory>

#include "platform/data/DataSet.h"

namespace vtl {

class TFilterExpr {
 public:
  // Throws EDatabaseError on a syntax error.
  static std::unique_ptr<TFilterExpr> Parse(const QString &text);
  virtual ~TFilterExpr() = default;

  // Field names are looked up in ds on every call (unknown names throw).
  virtual bool Matches(const TDataSet &ds, const TRecord &rec, TFilterOptions options) const = 0;
};

}  // namespace vtl
