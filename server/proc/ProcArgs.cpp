/*
 * Turns the loosely typed arguments of a procedure call into checked values. IntArg and TextArg
 * read single arguments, and PageArgs builds on them to replace the client's source and column
 * names with the schema's own spelling before they go into SQL text. The condition is passed on
 * unchecked, for the caller to prepare for its database. IsFirstPageForMember reads the same
 * arguments with the same defaults, so both agree on what a call means.
 */
#include "proc/ProcArgs.h"

#include "db/DbConnection.h"
#include "db/Schema.h"
#include "protocol/GetPage.h"

namespace vtl::server {

namespace {
using A = proc::TGetPageArg;
const char *Name(A Iarg) { return proc::GetPageArgName(Iarg); }
int Pos(A Iarg) { return proc::GetPagePosition(Iarg); }
}  // namespace

// An argument that is present but invalid counts as missing.
qint64 IntArg(const TProcCall &Icall, const char *Iname, int Ipos, bool Irequired, qint64 Idefault) {
  bool found = false;
  const QVariant v = Icall.Arg(QLatin1String(Iname), Ipos, &found);
  if (!found || !v.isValid()) {
    if (Irequired)
      throw ESqlError(QStringLiteral("Procedure '%1' expects parameter '@%2', which was not supplied.")
                          .arg(Icall.Name, QLatin1String(Iname)));
    return Idefault;
  }
  // Converted through text, so " 12 " gives 12, while "12.5" and an empty text raise even when a
  // default exists.
  bool ok = false;
  const qint64 x = v.toString().trimmed().toLongLong(&ok);
  if (!ok) throw ESqlError(QStringLiteral("Error converting parameter '@%1' to int.").arg(QLatin1String(Iname)));
  return x;
}

QString TextArg(const TProcCall &Icall, const char *Iname, int Ipos) {
  return Icall.Arg(QLatin1String(Iname), Ipos).toString();
}

QString WhereClause(const QString &Icondition) {
  return Icondition.isEmpty() ? QString() : QStringLiteral(" WHERE (") + Icondition + QLatin1Char(')');
}

// Compares exactly, so it expects the spelling PageArgs gives. A new page source without an InfoId
// column needs a line of its own here.
QString TieKey(const QString &Isource) {
  if (Isource == QLatin1String("WL_UserInfo")) return QStringLiteral("UserId");
  if (Isource == QLatin1String("VSendBargain")) return QStringLiteral("bargainID");
  return QStringLiteral("InfoId");
}

TPageArgs PageArgs(const TProcCall &Icall, const std::function<QStringList(const QString &)> &Icolumns) {
  TPageArgs a;
  const QString table = TextArg(Icall, Name(A::TblName), Pos(A::TblName)).trimmed();
  // Takes the list's spelling, not the client's, so only known names reach the statement.
  for (const QString &s : PageSources())
    if (s.compare(table, Qt::CaseInsensitive) == 0) a.Source = s;
  if (a.Source.isEmpty()) throw ESqlError(QStringLiteral("GetPage cannot page over '%1'.").arg(table));
  const QString wanted = TextArg(Icall, Name(A::FldName), Pos(A::FldName)).trimmed();
  for (const QString &c : Icolumns(a.Source))
    if (c.compare(wanted, Qt::CaseInsensitive) == 0) a.Field = c;
  if (a.Field.isEmpty()) throw ESqlError(QStringLiteral("Invalid column name '%1'.").arg(wanted));
  a.DoCount = IntArg(Icall, Name(A::DoCount), Pos(A::DoCount), false, 0);
  a.PageSize = IntArg(Icall, Name(A::PageSize), Pos(A::PageSize), false, 100);
  a.PageIndex = IntArg(Icall, Name(A::PageIndex), Pos(A::PageIndex), false, 1);
  a.OrderType = IntArg(Icall, Name(A::OrderType), Pos(A::OrderType), false, 0);
  // These limits also keep Offset() far from overflow: at most 99999999 * 10000, about 10^12.
  if (a.PageSize < 1 || a.PageSize > 10000) throw ESqlError(QStringLiteral("@pageSize must be 1 to 10000"));
  if (a.PageIndex < 1 || a.PageIndex > 100000000) throw ESqlError(QStringLiteral("@pageindex starts at 1"));
  a.Condition = TextArg(Icall, Name(A::StrWhere), Pos(A::StrWhere));
  return a;
}

bool IsFirstPageForMember(const TProcCall &Icall) {
  // A missing UserId becomes 0, which is no member, while a missing page index counts as page 1.
  const qint64 userId = IntArg(Icall, Name(A::UserId), Pos(A::UserId), false, 0);
  const qint64 doCount = IntArg(Icall, Name(A::DoCount), Pos(A::DoCount), false, 0);
  const qint64 pageIndex = IntArg(Icall, Name(A::PageIndex), Pos(A::PageIndex), false, 1);
  const QString table = TextArg(Icall, Name(A::TblName), Pos(A::TblName)).trimmed();
  return table.compare(QLatin1String("VInfo"), Qt::CaseInsensitive) == 0 && userId > 0 && doCount == 0 &&
         pageIndex == 1;
}

}  // namespace vtl::server
