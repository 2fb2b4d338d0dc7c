/*
 * Turns flat dataset rows into a parent/child tree for Qt views. Node numbers equal dataset row
 * numbers, and each index carries its node number in internalId. A new source, new field names or
 * a data change rebuilds the nodes inside a model reset, while cell values are read from the
 * dataset on request. Current-row changes travel both ways between dataset and selection model,
 * and FSyncing stops one direction from setting off the other.
 */
#include "platform/ui/DataSetTreeModel.h"

#include <QItemSelectionModel>

#include "platform/ui/Guard.h"

namespace vtl::ui {

TDataSetTreeModel::TDataSetTreeModel(QObject *Iparent) : QAbstractItemModel(Iparent) {}

TDataSetTreeModel::~TDataSetTreeModel() = default;

// The old connections go first, so a replaced source can no longer trigger a rebuild. Qt clears a
// QPointer before destroyed() is emitted, so the rebuild on that signal finds no dataset and
// empties the tree.
void TDataSetTreeModel::SetDataSource(TDataSource *Isource) {
  for (auto &c : FConnections) disconnect(c);
  FConnections.clear();
  FSource = Isource;
  if (Isource) {
    FConnections = {
        connect(Isource, &TDataSource::DataChanged, this, &TDataSetTreeModel::Rebuild),
        connect(Isource, &TDataSource::RecordChanged, this, &TDataSetTreeModel::OnRecordChanged),
        connect(Isource, &TDataSource::CurrentChanged, this, &TDataSetTreeModel::OnCurrentChanged),
        connect(Isource, &QObject::destroyed, this, &TDataSetTreeModel::Rebuild),
    };
  }
  Rebuild();
}

void TDataSetTreeModel::SetFields(const QString &IkeyField, const QString &IparentField, const QString &IcaptionField) {
  FKeyField = IkeyField;
  FParentField = IparentField;
  FCaptionField = IcaptionField;
  Rebuild();
}

// A reset makes the selection model forget its current index, so the dataset's row is selected
// again afterwards.
void TDataSetTreeModel::Rebuild() {
  beginResetModel();
  Build();
  endResetModel();
  OnCurrentChanged();
}

// Leaves the tree empty when there is no active dataset or the key or parent field is missing.
// Each key is registered before any parent is looked up, so a child may come before its parent in
// the dataset.
void TDataSetTreeModel::Build() {
  FNodes.clear();
  FRoots.clear();
  FByKey.clear();
  TDataSet *ds = DataSet();
  if (!ds || !ds->Active()) return;
  const int key = ds->FieldIndex(FKeyField), parent = ds->FieldIndex(FParentField);
  if (key < 0 || parent < 0) return;
  const int n = ds->RecordCount();
  FNodes.resize(size_t(n));
  for (int r = 0; r < n; ++r) {
    FNodes[size_t(r)].Row = r;
    const QVariant &k = ds->CellValue(r, key);
    if (k.isValid()) FByKey.insert(k.toString(), r);  // the last row with a key wins
  }
  // With keys 1, 2, 3 and parent values empty, 1, 1 this becomes {-1, 0, 0}: FRoots holds row 0,
  // whose Children are rows 1 and 2 at Pos 0 and 1.
  std::vector<int> parents(size_t(n), -1);
  for (int r = 0; r < n; ++r) {
    const QVariant &p = ds->CellValue(r, parent);
    if (p.isValid()) parents[size_t(r)] = FByKey.value(p.toString(), -1);
  }
  // Has to run before the linking below, which takes these parents as final.
  BreakCycles(parents);
  for (int r = 0; r < n; ++r) {
    TNode &node = FNodes[size_t(r)];
    node.Parent = parents[size_t(r)];
    std::vector<int> &siblings = node.Parent < 0 ? FRoots : FNodes[size_t(node.Parent)].Children;
    // Taken before the push, so Pos is the node's own place in the list; parent() and IndexOfRow()
    // build their indexes from it.
    node.Pos = int(siblings.size());
    siblings.push_back(r);
  }
}

// Rows whose parent chain comes back to itself (bad data) would hang off
// nothing; the row where a loop closes becomes top-level instead.
void TDataSetTreeModel::BreakCycles(std::vector<int> &Iparents) const {
  // OnPath marks rows of the walk in progress, Done those whose chain is known to end at the top.
  // Each row is walked once, so the work grows linearly with the rows.
  enum { Unseen, OnPath, Done };
  std::vector<char> mark(Iparents.size(), Unseen);
  std::vector<int> path;
  for (size_t start = 0; start < Iparents.size(); ++start) {
    int r = int(start);
    while (r >= 0 && mark[size_t(r)] == Unseen) {
      mark[size_t(r)] = OnPath;
      path.push_back(r);
      const int p = Iparents[size_t(r)];
      // With parents {1, 2, 0} the walk goes 0, 1, 2 and finds row 0 on its path, so row 2 becomes
      // top-level with 1 below it and 0 below that. A row naming itself is cut in the same way.
      if (p >= 0 && mark[size_t(p)] == OnPath) {
        Iparents[size_t(r)] = -1;
        break;
      }
      r = p;
    }
    // Without this, a later walk that reaches these rows would take them for a loop of its own.
    for (int v : path) mark[size_t(v)] = Done;
    path.clear();
  }
}

const std::vector<int> &TDataSetTreeModel::ChildrenOf(const QModelIndex &Iparent) const {
  return Iparent.isValid() ? FNodes[size_t(Iparent.internalId())].Children : FRoots;
}

QModelIndex TDataSetTreeModel::index(int Irow, int Icolumn, const QModelIndex &Iparent) const {
  if (Icolumn != 0 || Irow < 0) return {};
  const std::vector<int> &children = ChildrenOf(Iparent);
  if (Irow >= int(children.size())) return {};
  return createIndex(Irow, 0, quintptr(children[size_t(Irow)]));
}

QModelIndex TDataSetTreeModel::parent(const QModelIndex &Iindex) const {
  if (!Iindex.isValid()) return {};
  const int p = FNodes[size_t(Iindex.internalId())].Parent;
  return p < 0 ? QModelIndex() : createIndex(FNodes[size_t(p)].Pos, 0, quintptr(p));
}

int TDataSetTreeModel::rowCount(const QModelIndex &Iparent) const {
  if (Iparent.column() > 0) return 0;
  return int(ChildrenOf(Iparent).size());
}

int TDataSetTreeModel::columnCount(const QModelIndex &) const { return 1; }

// The row being edited shows its pending values, the others their stored ones. RecNo counts from
// 1, Irow from 0. The caller must have made sure that there is a dataset.
const QVariant &TDataSetTreeModel::Value(int Irow, int Ifield) const {
  TDataSet *ds = DataSet();
  const bool editRow = ds->State() == dsEdit && ds->RecNo() - 1 == Irow;
  return editRow ? ds->ActiveValue(Ifield) : ds->CellValue(Irow, Ifield);
}

QVariant TDataSetTreeModel::data(const QModelIndex &Iindex, int Irole) const {
  TDataSet *ds = DataSet();
  if (!Iindex.isValid() || !ds) return {};
  const int row = FNodes[size_t(Iindex.internalId())].Row;
  if (row >= ds->RecordCount()) return {};  // the rows went before the view heard of it
  switch (Irole) {
    case Qt::DisplayRole: {
      const int caption = ds->FieldIndex(FCaptionField);
      return caption < 0 ? QVariant() : QVariant(ds->Fields(caption)->TextOf(Value(row, caption)));
    }
    case KeyRole: {
      const int key = ds->FieldIndex(FKeyField);
      return key < 0 ? QVariant() : Value(row, key);
    }
    case RowRole:
      return row;
    default:
      return {};
  }
}

QModelIndex TDataSetTreeModel::IndexOfRow(int IdataSetRow) const {
  if (IdataSetRow < 0 || IdataSetRow >= int(FNodes.size())) return {};
  return createIndex(FNodes[size_t(IdataSetRow)].Pos, 0, quintptr(IdataSetRow));
}

// Keys are compared as text, so the number 7 and the string "7" find the same row. An unknown key
// yields -1, which IndexOfRow() turns into an invalid index.
QModelIndex TDataSetTreeModel::IndexOfKey(const QVariant &Ikey) const {
  return Ikey.isValid() ? IndexOfRow(FByKey.value(Ikey.toString(), -1)) : QModelIndex();
}

QVariant TDataSetTreeModel::KeyOf(const QModelIndex &Iindex) const { return data(Iindex, KeyRole); }

void TDataSetTreeModel::OnRecordChanged() {
  TDataSet *ds = DataSet();
  const QModelIndex i = ds ? IndexOfRow(ds->RecNo() - 1) : QModelIndex();
  if (i.isValid()) emit dataChanged(i, i);
}

// Passing null only detaches; otherwise the view moves to the dataset's current row at once.
void TDataSetTreeModel::SetSelectionModel(QItemSelectionModel *Iselection) {
  disconnect(FSelectionConnection);
  FSelection = Iselection;
  if (!Iselection) return;
  FSelectionConnection = connect(Iselection, &QItemSelectionModel::currentChanged, this,
                                 [this](const QModelIndex &Icurrent) { OnViewCurrentChanged(Icurrent); });
  OnCurrentChanged();
}

void TDataSetTreeModel::OnCurrentChanged() {
  TDataSet *ds = DataSet();
  if (!FSelection || FSyncing || !ds || !ds->Active()) return;
  const QModelIndex target = IndexOfRow(ds->RecNo() - 1);
  if (!target.isValid() || FSelection->currentIndex() == target) return;
  // setCurrentIndex() emits currentChanged before it returns; the flag keeps
  // OnViewCurrentChanged() from moving the dataset in answer.
  FSyncing = true;
  FSelection->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect);
  FSyncing = false;
}

void TDataSetTreeModel::OnViewCurrentChanged(const QModelIndex &Icurrent) {
  TDataSet *ds = DataSet();
  if (FSyncing || !ds || !ds->Active() || !Icurrent.isValid()) return;
  const int row = FNodes[size_t(Icurrent.internalId())].Row;
  // Nothing to do when the dataset is already there; a row beyond its present count is ignored.
  if (row == ds->RecNo() - 1 || row >= ds->RecordCount()) return;
  FSyncing = true;
  Guard([&] { ds->SetRecNo(row + 1); });
  // Cleared before the next call, since OnCurrentChanged() returns at once while it is set.
  FSyncing = false;
  OnCurrentChanged();  // a refused move sends the view back
}

}  // namespace vtl::ui
