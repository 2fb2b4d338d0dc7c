#pragma once
// A tree over a data source whose rows name their parent: key, parent and
// caption fields (places: "AddrID", "ParentID", "AddrName").  Rows whose
// parent is empty or names no row are top-level; children keep the
// dataset's order.  The current row follows a selection model both ways.
#include <QAbstractItemModel>
#include <QHash>
#include <QPointer>
#include <QString>
#include <vector>

#include "platform/data/DataSource.h"

class QItemSelectionModel;

namespace vtl::ui {

class TDataSetTreeModel : public QAbstractItemModel {
  Q_OBJECT

 public:
  static constexpr int KeyRole = Qt::UserRole + 1;
  static constexpr int RowRole = Qt::UserRole + 2;  // the dataset row, 0-based

  explicit TDataSetTreeModel(QObject *Iparent = nullptr);
  ~TDataSetTreeModel() override;

  void SetDataSource(TDataSource *Isource);
  TDataSet *DataSet() const { return FSource ? FSource->DataSet() : nullptr; }
  void SetFields(const QString &IkeyField, const QString &IparentField, const QString &IcaptionField);

  QModelIndex IndexOfKey(const QVariant &Ikey) const;
  QModelIndex IndexOfRow(int IdataSetRow) const;
  QVariant KeyOf(const QModelIndex &Iindex) const;

  void SetSelectionModel(QItemSelectionModel *Iselection);

  QModelIndex index(int Irow, int Icolumn, const QModelIndex &Iparent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex &Iindex) const override;
  int rowCount(const QModelIndex &Iparent = QModelIndex()) const override;
  int columnCount(const QModelIndex &Iparent = QModelIndex()) const override;
  QVariant data(const QModelIndex &Iindex, int Irole = Qt::DisplayRole) const override;

 private:
  struct TNode {
    int Row = -1;     // dataset row
    int Parent = -1;  // node index; -1 at the top
    int Pos = 0;      // position among its siblings
    std::vector<int> Children;
  };

  void Rebuild();
  void Build();
  void BreakCycles(std::vector<int> &Iparents) const;
  void OnRecordChanged();
  void OnCurrentChanged();
  void OnViewCurrentChanged(const QModelIndex &Icurrent);
  const QVariant &Value(int Irow, int Ifield) const;
  const std::vector<int> &ChildrenOf(const QModelIndex &Iparent) const;

  QPointer<TDataSource> FSource;
  std::vector<QMetaObject::Connection> FConnections;
  QString FKeyField, FParentField, FCaptionField;
  std::vector<TNode> FNodes;
  std::vector<int> FRoots;
  QHash<QString, int> FByKey;  // key text -> node
  QPointer<QItemSelectionModel> FSelection;
  QMetaObject::Connection FSelectionConnection;
  bool FSyncing = false;
};

}  // namespace vtl::ui
