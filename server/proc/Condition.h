#pragma once
// The condition text a client passes to GetPage and GetNewInfo.  It is run
// only as a read-only WHERE condition: one expression with balanced
// parentheses, no statement separator, no comment, no parameter.
#include <QString>

#include "sql/SqlDialect.h"

namespace vtl::server {

// Drops a leading "and"/"where" and a trailing "and" (the fragments the
// client builds often carry them), validates what is left and returns it in
// the storage's dialect; "" when nothing is left.  Raises ESqlError when the text
// is not a single condition.
QString PrepareCondition(const QString &Icondition, ESqlTarget Itarget = ESqlTarget::Sqlite);

}  // namespace vtl::server
