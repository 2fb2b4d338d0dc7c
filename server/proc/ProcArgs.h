#pragma once
// The arguments of the stored-procedure calls the client sends, read the same
// way for every storage: integers and texts by name or position, GetPage's
// ordering tie key and condition clause, and which page read moves a
// member's base of GetNewInfo.
#include <QString>
#include <QStringList>
#include <functional>

#include "sql/SqlDialect.h"

namespace vtl::server {

// The integer argument Iname (or at Iposition); Idefault when it is missing
// and not required.  Raises ESqlError when it is required and missing, or
// not an integer.
qint64 IntArg(const TProcCall &Icall, const char *Iname, int Ipos, bool Irequired, qint64 Idefault = 0);
QString TextArg(const TProcCall &Icall, const char *Iname, int Ipos);

// " WHERE (condition)", or "" for none.
QString WhereClause(const QString &Icondition);

// The key that orders ties of GetPage after the paged column.
QString TieKey(const QString &Isource);

// GetPage's arguments, checked: the source and the paged column in their
// schema spelling (Icolumns gives a source's column list), the paging
// numbers, and the client's condition as sent.  Raises ESqlError for an
// unknown source or column and for numbers out of range.
struct TPageArgs {
  QString Source;
  QString Field;
  qint64 DoCount = 0;
  qint64 PageSize = 100;
  qint64 PageIndex = 1;
  qint64 OrderType = 0;  // 1: descending
  QString Condition;

  // " ASC" or " DESC".
  QString Direction() const { return OrderType == 1 ? QStringLiteral(" DESC") : QStringLiteral(" ASC"); }
  qint64 Offset() const { return (PageIndex - 1) * PageSize; }
};
TPageArgs PageArgs(const TProcCall &Icall, const std::function<QStringList(const QString &)> &Icolumns);

// A member's first page of current listings (the base GetNewInfo counts
// from).  Raises ESqlError for arguments GetPage refuses.
bool IsFirstPageForMember(const TProcCall &Icall);

}  // namespace vtl::server
