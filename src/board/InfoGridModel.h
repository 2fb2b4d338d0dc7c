#pragma once
// The listing grids' model: the dataset columns of a listing row, two button
// columns ("即时聊天", "地图路线"), the publish time in the grid's own format,
// the deal flag as text, and the backgrounds of unread rows and of the
// current row.
#include <QColor>
#include <QHash>
#include <functional>
#include <vector>

#include "platform/ui/DataSetTableModel.h"

namespace vtl::board {

class TReadMarks;

class TInfoGridModel : public ui::TDataSetTableModel {
  Q_OBJECT

 public:
  // The value the grid sorts on (the sort field's value of the row).
  static constexpr int SortValueRole = Qt::UserRole + 2;
  // "x" on a row folded into a newer repetition of the same listing, ""
  // elsewhere: the grid's filter hides the folded rows.
  static constexpr int FoldedRole = Qt::UserRole + 3;
  enum TButtonColumn { ChatButton = 0, MapButton = 1, ButtonCount = 2 };

  static const QColor &UnreadColor();   // white
  static const QColor &CurrentColor();  // RGB(145,205,71)
  static const QColor &ExpiredColor();  // grey text of listings past their expiry time
  static const QColor &RouteColor();    // text of listings announced for a saved route

  // ItimeFormat: how "发布时间" shows ("hh:mm" on the main grid, the date
  // on the search grid).
  explicit TInfoGridModel(const QString &ItimeFormat, QObject *Iparent = nullptr);

  // Binds the data source and follows its current row for the background.
  void Bind(TDataSource *Isource);
  void SetReadMarks(TReadMarks *Imarks);
  // While it answers true, unread rows are not filled (the user's own list).
  void SetSkipUnread(std::function<bool()> Iskip) { FSkipUnread = std::move(Iskip); }
  void SetSortField(const QString &Ifield);
  // The same text posted again by the same publisher on the same day shows
  // as its newest row, with "【重复N次】" before the text.
  void SetFoldRepeats(bool Ion);
  int RepeatCount(int Irow) const;  // 1 for a listing posted once
  bool Folded(int Irow) const;
  // Hovering the time of a listing posted today tells its age ("5分钟前").
  void SetAgeTips(bool Ion) { FAgeTips = Ion; }
  static QString AgeText(const QDateTime &Iposted, const QDateTime &Inow);
  // Listings past their expiry time are drawn in grey.
  void SetGreyExpired(bool Ion) { FGreyExpired = Ion; }
  // Listings announced for a saved route: "【" + route + "】" before the text.
  void MarkRoute(qint64 IinfoId, const QString &Iroute);
  QString RouteOf(qint64 IinfoId) const { return FRouteMarks.value(IinfoId); }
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

  void FoldRepeats(int Ichanged, bool Iappended);
  void AddToGroups(int Ifrom);
  QVariant Foreground(int Irow) const;
  QVariant AgeTip(const QModelIndex &Iindex) const;
  bool FFold = false, FAgeTips = false, FGreyExpired = false;
  std::vector<int> FRepeats;    // per row: 0 folded, else how many postings it stands for
  QHash<QString, int> FGroups;  // group key -> the row standing for it
  QHash<qint64, QString> FRouteMarks;
};

}  // namespace vtl::board
