#pragma once
// The listing grids' model: the dataset columns of a listing row, two button
// columns ("即时聊天", "地图路线"), the publish time in the grid's own format,
// the deal flag as text, and the backgrounds of unread rows and of the
// current row.
#include <QColor>
#include <functional>

#include "platform/ui/DataSetTableModel.h"

namespace vtl::board {

class TReadMarks;

class TInfoGridModel : public ui::TDataSetTableModel {
  Q_OBJECT

 public:
  // The value the grid sorts on (the sort field's value of the row).
  static constexpr int SortValueRole = Qt::UserRole + 2;
  enum TButtonColumn { ChatButton = 0, MapButton = 1, ButtonCount = 2 };

  static const QColor &UnreadColor();   // white
  static const QColor &CurrentColor();  // RGB(145,205,71)

  // ItimeFormat: how "发布时间" shows ("hh:mm" on the main grid, the date
  // on the search grid).
  explicit TInfoGridModel(const QString &ItimeFormat, QObject *Iparent = nullptr);

  // Binds the data source and follows its current row for the background.
  void Bind(TDataSource *Isource);
  void SetReadMarks(TReadMarks *Imarks);
  // While it answers true, unread rows are not filled (the user's own list).
  void SetSkipUnread(std::function<bool()> Iskip) { FSkipUnread = std::move(Iskip); }
  void SetSortField(const QString &Ifield);
  const QString &SortField() const { return FSortField; }

  // Field columns first, then the button columns.
  int FieldColumnCount() const;
  // -1 when Icolumn is not a button column.
  int ButtonOf(int Icolumn) const;
  // A stable name per column: the field name, or "ChatButton" / "MapButton".
  QString ColumnKey(int Icolumn) const;
  int ColumnOfKey(const QString &Ikey) const;
  qint64 InfoIdAt(int Irow) const;
  QColor Background(int Irow) const;  // invalid: the grid's own

  int columnCount(const QModelIndex &Iparent = QModelIndex()) const override;
  QVariant data(const QModelIndex &Iindex, int Irole = Qt::DisplayRole) const override;
  QVariant headerData(int Isection, Qt::Orientation Iorientation, int Irole = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex &Iindex) const override;

 private:
  void OnCurrentMoved();
  void RepaintAll();
  qint64 CurrentInfoId() const;

  QString FTimeFormat;
  QString FSortField = QStringLiteral("InfoId");
  TReadMarks *FMarks = nullptr;
  std::function<bool()> FSkipUnread;
  QMetaObject::Connection FCurrentLink, FDataLink;
  qint64 FCurrentId = -1;
  // Field indexes of the key and the sort field, fixed at each reset: the
  // sort asks for them hundreds of thousands of times.
  void CacheFields();
  QVariant KeyValue(int Irow) const;
  int FKeyCol = -1;
  int FSortCol = -1;
};

}  // namespace vtl::board
