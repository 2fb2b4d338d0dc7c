#include "proc/ProcArgs.h"

#include "db/DbConnection.h"

namespace vtl::server {

qint64 IntArg(const TProcCall &Icall, const char *Iname, int Ipos, bool Irequired, qint64 Idefault) {
  bool found = false;
  const QVariant v = Icall.Arg(QLatin1String(Iname), Ipos, &found);
  if (!found || !v.isValid()) {
    if (Irequired)
      throw ESqlError(QStringLiteral("Procedure '%1' expects parameter '@%2', which was not supplied.")
                          .arg(Icall.Name, QLatin1String(Iname)));
    return Idefault;
  }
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

QString TieKey(const QString &Isource) {
  if (Isource == QLatin1String("WL_UserInfo")) return QStringLiteral("UserId");
  if (Isource == QLatin1String("VSendBargain")) return QStringLiteral("bargainID");
  return QStringLiteral("InfoId");
}

bool IsFirstPageForMember(const TProcCall &Icall) {
  const qint64 userId = IntArg(Icall, "UserId", 7, false, 0);
  const qint64 doCount = IntArg(Icall, "doCount", 2, false, 0);
  const qint64 pageIndex = IntArg(Icall, "pageindex", 4, false, 1);
  const QString table = TextArg(Icall, "tblName", 0).trimmed();
  return table.compare(QLatin1String("VInfo"), Qt::CaseInsensitive) == 0 && userId > 0 && doCount == 0 &&
         pageIndex == 1;
}

}  // namespace vtl::server
