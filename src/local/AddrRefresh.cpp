/*
 * Loads WL_Addr into a TAddrTree and derives two results from it: the full name and ancestor ids
 * written back to each row, and the flat table WL_AddrList with a row per city, municipality or
 * country other than 中国. Lookups go through indexes into the rows vector, by AddrID for the way up
 * to ancestors and by ParentID for the way down to children. RefreshAddrTables shares one tree
 * between both steps, while the other two entry points each load their own. A bad level or too
 * many children throws ELocalDbError, which ends the refresh.
 */
#include "local/AddrRefresh.h"

#include <QHash>
#include <QStringList>
#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "local/LocalConnection.h"
#include "local/LocalSchema.h"
#include "local/LocalSql.h"

namespace vtl {

namespace {

const QString kChina = QStringLiteral("中国");

// These four are treated as having no city level: AddProvince takes their children straight as the
// entries of one list row.
bool IsMunicipality(const QString &Iname) {
  static const QStringList names = {QStringLiteral("北京"), QStringLiteral("上海"), QStringLiteral("天津"),
                                    QStringLiteral("重庆")};
  return names.contains(Iname);
}

// Null or non-numeric values give nullopt, so a row with such an id is never found as a parent,
// and one with such a ParentID is in no child list.
std::optional<qint64> AsId(const QVariant &v) {
  bool ok = false;
  qint64 n = v.toLongLong(&ok);
  if (v.isNull() || !ok) return std::nullopt;
  return n;
}

struct TAddrRow {
  qint64 seq = 0;  // 编号, the row's rowid
  QVariant addrId;
  std::optional<qint64> id;
  std::optional<qint64> parent;
  QVariant level;
  bool departure = false;
  bool destination = false;
  QString name;
};

// The whole place table in memory: every lookup of the refresh reads rows
// that the refresh itself never changes.
class TAddrTree {
 public:
  explicit TAddrTree(TLocalConnection &IConn) {
    TLocalStatement q(IConn,
                      QStringLiteral("SELECT 编号, AddrID, ParentID, AddrLevel, AddrType = 0, AddrType = 1, AddrName"
                                     " FROM WL_Addr ORDER BY AddrID, 编号"));
    while (q.Step()) {
      TAddrRow r;
      r.seq = q.Column(0).toLongLong();
      r.addrId = q.Column(1);
      r.id = AsId(r.addrId);
      r.parent = AsId(q.Column(2));
      r.level = q.Column(3);
      // The comparison in the query yields 1, 0 or null; a null AddrType becomes 0 here, and the
      // row then belongs to neither tree.
      r.departure = q.Column(4).toLongLong() == 1;
      r.destination = q.Column(5).toLongLong() == 1;
      r.name = q.Column(6).toString();
      rows.push_back(std::move(r));
    }
    // For duplicate ids the first row wins, the one with the lowest 编号 by the query's order.
    for (int i = 0; i < int(rows.size()); ++i)
      if (rows[i].id && !byId.contains(*rows[i].id)) byId.insert(*rows[i].id, i);
    bySeq.resize(rows.size());
    for (int i = 0; i < int(rows.size()); ++i) bySeq[i] = i;
    std::sort(bySeq.begin(), bySeq.end(), [this](int a, int b) { return rows[a].seq < rows[b].seq; });
    for (int i : bySeq)
      if (rows[i].parent) children[*rows[i].parent].push_back(i);
  }

  // First row in AddrID order with that id.
  const TAddrRow *Find(std::optional<qint64> Iid) const {
    if (!Iid) return nullptr;
    auto it = byId.find(*Iid);
    return it == byId.end() ? nullptr : &rows[*it];
  }
  QStringList ChildNames(const TAddrRow &Irow) const {
    QStringList names;
    if (!Irow.id) return names;
    auto it = children.find(*Irow.id);
    if (it != children.end())
      for (int i : *it) names << rows[i].name;
    return names;
  }
  std::vector<const TAddrRow *> Children(const TAddrRow &Irow) const {
    std::vector<const TAddrRow *> out;
    if (!Irow.id) return out;
    auto it = children.find(*Irow.id);
    if (it != children.end())
      for (int i : *it) out.push_back(&rows[i]);
    return out;
  }
  // Roots' children of one tree, in 编号 order.
  std::vector<const TAddrRow *> TopLevel(bool Idestination, qint64 IrootId) const {
    std::vector<const TAddrRow *> out;
    for (int i : bySeq) {
      const TAddrRow &r = rows[i];
      if ((Idestination ? r.destination : r.departure) && r.parent == IrootId) out.push_back(&r);
    }
    return out;
  }

  std::vector<TAddrRow> rows;  // in AddrID order

 private:
  QHash<qint64, int> byId;
  QHash<qint64, std::vector<int>> children;  // by ParentID, in 编号 order
  std::vector<int> bySeq;
};

// Returns the level or throws. The range 1 to 5 must hold because ComputeFullName uses level - 1
// as an index into the five ids.
int CheckedLevel(const TAddrRow &Irow) {
  bool ok = false;
  int level = Irow.level.toInt(&ok);
  if (Irow.level.isNull() || !ok || level < 1 || level > 5)
    throw ELocalDbError(QStringLiteral("地址“%1”（AddrID %2）的级别“%3”无效，应为 1 到 5")
                            .arg(Irow.name, Irow.addrId.toString(), Irow.level.toString()));
  return level;
}

void Report(const TAddrProgress &IProgress, int Iposition, int Imax) {
  if (IProgress) IProgress(Iposition, Imax);
}

// The derived values of one row: its own id in its level's column, then each
// ancestor below "中国" prepended to the name and put in its level's column.
struct TFullName {
  QString name;
  std::array<QVariant, 5> ids;  // null = column left as it is
};

// A level 4 row C under B (level 3) under A (level 2) makes 4 - 2 = 2 passes: the name grows to
// B-C, then A-B-C, and ids[3], ids[2] and ids[1] are set. Levels 1 and 2 make no pass and keep
// their own name. The pass limit also ends the walk when parent ids form a loop.
TFullName ComputeFullName(const TAddrTree &ITree, const TAddrRow &Irow) {
  TFullName out;
  const int level = CheckedLevel(Irow);
  out.ids[level - 1] = Irow.addrId;
  out.name = Irow.name;
  std::optional<qint64> parent = Irow.parent;
  for (int pass = 0; pass < level - 2; ++pass) {
    const TAddrRow *p = ITree.Find(parent);
    // The parent stays as it is here, so the remaining passes meet the same missing row or 中国
    // again and add nothing.
    if (!p || p->name == kChina) continue;
    out.name = p->name + QLatin1Char('-') + out.name;
    parent = p->parent;
    out.ids[CheckedLevel(*p) - 1] = p->addrId;
  }
  return out;
}

class TAddrListWriter {
 public:
  explicit TAddrListWriter(TLocalConnection &IConn) : FInsert(IConn, InsertSql()) {}

  void Add(const QVariant &IguoJia, const QString &IshengFen, const QString &IdiShi, const QStringList &Ixian) {
    if (Ixian.size() > kMaxAddrChildren)
      throw ELocalDbError(QStringLiteral("地址“%1”有 %2 个下级地址，地址列表最多只能存放 %3 个，地址列表未更新！")
                              .arg(IdiShi)
                              .arg(Ixian.size())
                              .arg(kMaxAddrChildren));
    FInsert.Reset();
    FInsert.Bind(1, IguoJia);
    FInsert.Bind(2, IshengFen);
    FInsert.Bind(3, IdiShi);
    // Xian1 gets the colon; child i goes to parameter 5 + i, so child 0 lands in Xian2 and child
    // 98 in Xian100.
    FInsert.Bind(4, QStringLiteral(":"));
    // All 99 are bound, with null past the last child, because the statement is reused and must
    // not carry over names from the row before.
    for (int i = 0; i < 99; ++i) FInsert.Bind(5 + i, i < Ixian.size() ? QVariant(Ixian[i]) : QVariant());
    FInsert.Exec();
  }

 private:
  static QString InsertSql() {
    QString cols = QStringLiteral("GuoJia,ShengFen,DiShi");
    QString vals = QStringLiteral("?1,?2,?3");
    for (int i = 1; i <= 100; ++i) {
      cols += QStringLiteral(",Xian%1").arg(i);
      vals += QStringLiteral(",?%1").arg(i + 3);
    }
    return QStringLiteral("INSERT INTO WL_AddrList(%1) VALUES(%2)").arg(cols, vals);
  }
  TLocalStatement FInsert;
};

// One row per municipality, else one row per city of the province.
void AddProvince(const TAddrTree &ITree, TAddrListWriter &IOut, const QVariant &IguoJia, const TAddrRow &IProvince) {
  // A municipality stands as its own city, its name filling both ShengFen and DiShi. It gets a row
  // even without children, whereas a province without cities adds none.
  if (IsMunicipality(IProvince.name)) {
    IOut.Add(IguoJia, IProvince.name, IProvince.name, ITree.ChildNames(IProvince));
    return;
  }
  for (const TAddrRow *city : ITree.Children(IProvince))
    IOut.Add(IguoJia, IProvince.name, city->name, ITree.ChildNames(*city));
}

}  // namespace

namespace {

void WriteFullNames(TLocalConnection &IConn, const TAddrTree &ITree, const TAddrProgress &IProgress) {
  // A null id binding makes coalesce keep the column's present value, so levels for which no
  // ancestor was found are not cleared.
  TLocalStatement update(
      IConn, QStringLiteral("UPDATE WL_Addr SET AddrFullName = ?1, AddrID1 = coalesce(?2, AddrID1),"
                            " AddrID2 = coalesce(?3, AddrID2), AddrID3 = coalesce(?4, AddrID3),"
                            " AddrID4 = coalesce(?5, AddrID4), AddrID5 = coalesce(?6, AddrID5) WHERE 编号 = ?7"));
  const int count = int(ITree.rows.size());
  for (int i = 0; i < count; ++i) {
    const TAddrRow &row = ITree.rows[i];
    TFullName full = ComputeFullName(ITree, row);
    update.Reset();
    update.Bind(1, full.name);
    for (int k = 0; k < 5; ++k) update.Bind(2 + k, full.ids[k]);
    update.Bind(7, row.seq);
    update.Exec();
    Report(IProgress, i + 1, count);
  }
}

void WriteAddrList(TLocalConnection &IConn, const TAddrTree &ITree, const TAddrProgress &IProgress) {
  IConn.ExecSQL(QStringLiteral("DROP TABLE IF EXISTS WL_AddrList"));
  IConn.ExecSQL(JetToSqlite(AddrListCreateSql()));
  TAddrListWriter out(IConn);

  auto provinces = ITree.TopLevel(false, kDepartureRootId);
  for (size_t i = 0; i < provinces.size(); ++i) {
    // The null GuoJia marks departure rows; Q_AddrChuFa in the data module selects on it.
    AddProvince(ITree, out, QVariant(), *provinces[i]);
    Report(IProgress, int(i) + 1, int(provinces.size()));
  }

  auto countries = ITree.TopLevel(true, kDestinationRootId);
  for (size_t i = 0; i < countries.size(); ++i) {
    const TAddrRow &n = *countries[i];
    // Any other country gets one row with its name in all three columns; 中国 is opened one level
    // deeper, into its provinces.
    if (n.name != kChina) {
      out.Add(n.name, n.name, n.name, ITree.ChildNames(n));
    } else {
      for (const TAddrRow *province : ITree.Children(n)) AddProvince(ITree, out, kChina, *province);
    }
    Report(IProgress, int(i) + 1, int(countries.size()));
  }
}

}  // namespace

// Opens no transaction; a caller that needs all or nothing holds one itself or calls
// RefreshAddrTables.
void UpdateAddrFullNames(TLocalConnection &IConn, const TAddrProgress &IProgress) {
  WriteFullNames(IConn, TAddrTree(IConn), IProgress);
}

void RebuildAddrList(TLocalConnection &IConn, const TAddrProgress &IProgress) {
  WriteAddrList(IConn, TAddrTree(IConn), IProgress);
}

void RefreshAddrTables(TLocalConnection &IConn, const TAddrProgress &IProgress) {
  TLocalTransaction tr(IConn);
  // The refresh changes none of the columns the tree is read from.
  const TAddrTree tree(IConn);
  WriteFullNames(IConn, tree, IProgress);
  WriteAddrList(IConn, tree, IProgress);
  tr.Commit();
}

}  // namespace vtl
