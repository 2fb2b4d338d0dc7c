#pragma once
// A table model over a data source: one row per visible dataset row, one
// column per shown field, with captions, hidden and read-only columns and the
// current row kept in step with a view's selection both ways.
//
// data() is O(1): it reads the dataset's row directly.  When the dataset
// changes, rows added at the top or the bottom (new listings merged, pages
// appended) become row insertions instead of a reset, so views keep their
// scroll position, current row and selection.
#include <QAbstractTableModel>
#include <QHash>
#include <QPointer>
#include <QString>
#include <memory>
#include <utility>
#include <vector>

#include "platform/data/DataSource.h"

class QItemSelectionModel;

namespace vtl::ui {

// A column that shows, for the value of its field, the ResultField of the
// row of another dataset whose KeyField holds that value ("VIP" for a
// "VipID").
struct TGridLookup {
  TDataSet *DataSet = nullptr;  // not owned; must outlive the model or be cleared
  QString KeyField;
  QString ResultField;
};

struct TGridColumn {
  TGridColumn() = default;
  TGridColumn(QString IfieldName, QString Icaption = QString(), bool Ivisible = true, bool IreadOnly = false,
              TGridLookup Ilookup = {})
      : FieldName(std::move(IfieldName)),
        Caption(std::move(Icaption)),
        Visible(Ivisible),
        ReadOnly(IreadOnly),
        Lookup(std::move(Ilookup)) {}

  QString FieldName;
  QString Caption;  // the field's display label or name when empty
  bool Visible = true;
  bool ReadOnly = false;
  TGridLookup Lookup;
};

class TDataSetTableModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  // The value of the row's key field, for views that need the row's identity.
  static constexpr int KeyRole = Qt::UserRole + 1;

  explicit TDataSetTableModel(QObject *Iparent = nullptr);
  ~TDataSetTableModel() override;

  void SetDataSource(TDataSource *Isource);
  TDataSource *DataSource() const { return FSource; }
  TDataSet *DataSet() const { return FSource ? FSource->DataSet() : nullptr; }

  // The columns in order; without a list every field is shown, in field order.
  void SetColumns(std::vector<TGridColumn> Icolumns);
  const std::vector<TGridColumn> &Columns() const { return FColumns; }
  void SetColumnVisible(const QString &IfieldName, bool Ivisible);
  void SetColumnCaption(const QString &IfieldName, const QString &Icaption);
  // The field that identifies a row (e.g. "InfoId"); it lets the model tell
  // rows added at the top or bottom from other changes.  Without one the
  // first field is used.
  void SetKeyField(const QString &IfieldName);
  void SetReadOnly(bool Ion) { FReadOnly = Ion; }
  bool ReadOnly() const { return FReadOnly; }

  // Dataset field index shown in model column Icolumn; -1 when none.
  int FieldIndexOf(int Icolumn) const;
  int ColumnOf(const QString &IfieldName) const;  // -1 when not shown

  // Keeps Iselection's current row and the dataset's current row together.
  void SetSelectionModel(QItemSelectionModel *Iselection);

  int rowCount(const QModelIndex &Iparent = QModelIndex()) const override;
  int columnCount(const QModelIndex &Iparent = QModelIndex()) const override;
  QVariant data(const QModelIndex &Iindex, int Irole = Qt::DisplayRole) const override;
  QVariant headerData(int Isection, Qt::Orientation Iorientation, int Irole = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex &Iindex) const override;
  // Edits the row through the dataset (Edit, set the field, Post); a refused
  // value or post is reported by the guard and leaves the row as it was.
  bool setData(const QModelIndex &Iindex, const QVariant &Ivalue, int Irole = Qt::EditRole) override;

 private:
  void OnDataChanged(int IfirstNew);
  void OnRecordChanged();
  void OnCurrentChanged();
  void OnViewCurrentChanged(const QModelIndex &Icurrent);
  void Rebuild();
  void RebuildColumns();
  // The key field's index in Ids (the first field when none is set); -1
  // when the set has no such field.
  int KeyIndex(const TDataSet *Ids) const;
  std::vector<QVariant> SnapshotKeys() const;
  QStringList FieldNames() const;
  bool IsEditRow(int Irow) const;
  const QVariant &Value(int Irow, int Ifield) const;
  int DataSetRow(int Irow) const;

  QPointer<TDataSource> FSource;
  std::vector<QMetaObject::Connection> FConnections;
  std::vector<TGridColumn> FColumns;
  bool FColumnsGiven = false;
  std::vector<int> FColumnField;  // model column -> dataset field index
  // Model column -> its entry in FColumns.
  std::vector<int> FColumnEntry;
  // Per model column with a lookup: the texts by key, built on first use and
  // dropped when the lookup dataset changes.
  struct TLookupCache {
    // The source tells its listeners when it lets go of the set; by then the
    // cache is half gone, so nobody may listen any more.
    ~TLookupCache() {
      if (Source) Source->disconnect();
    }
    std::unique_ptr<TDataSource> Source;  // tells when the lookup set changes
    mutable bool Built = false;
    mutable QHash<QString, QString> Texts;
  };
  std::vector<std::unique_ptr<TLookupCache>> FLookups;
  const TGridColumn *ColumnEntry(int Icolumn) const;
  QString LookupText(int Icolumn, const QVariant &Ikey) const;
  void RebuildLookups();
  QString FKeyField;
  bool FReadOnly = false;
  // What the view was last told: the row count, the key of every row and
  // the dataset's field names.
  int FRows = 0;
  std::vector<QVariant> FKeys;
  QStringList FFieldNames;
  QPointer<QItemSelectionModel> FSelection;
  QMetaObject::Connection FSelectionConnection;
  bool FSyncing = false;
  // While the view is told of rows the dataset already added or dropped,
  // its row numbers still follow the old layout: rows added above shift it
  // down, a removed row shifts the rows after it up.
  int FShiftFrom = 0;
  int FShift = 0;
};

}  // namespace vtl::ui
