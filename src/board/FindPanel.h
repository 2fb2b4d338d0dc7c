#pragma once
// The search panel's conditions (inside the search list's PanFindWhere):
// departure and destination pickers over Q_LoopDeparture / Q_LoopDestination,
// the period selector with its two date boxes, the three board pickers, the
// keyword, the memo that describes the condition, and the panel's search and
// clear buttons.  The main window runs the searches; the panel only holds
// the controls and turns their state into the condition.
#include <QWidget>

#include "board/BoardBar.h"
#include "board/BoardWhere.h"

class QComboBox;
class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QToolButton;

namespace vtl {
class TDataSet;
class TDataSource;
}  // namespace vtl

namespace vtl::board {

class TFindPanel : public QWidget {
  Q_OBJECT

 public:
  explicit TFindPanel(QWidget *Iparent = nullptr);

  // Fills the pickers: the place queries' rows and every board.  The place
  // pickers are filled again whenever their query is opened again.
  void Load(TDataSource *Ideparture, TDataSource *Idestination, const std::vector<TBoardRow> &Iboards);

  // Algorithm pieces the main window runs.
  void SetPeriod(const QString &Iperiod);  // sets the selector; the dates follow
  void PeriodChanged();                    // the dates from the selector (today as the end)
  void ClearConditions();                  // boards and keyword blank, 30天前, both places 全部
  TPanelInput Input() const;               // the controls' state
  // Sets a board picker to the board named Iname ("" blanks it).
  void SetBoard(int Ilevel, const QString &Iname);
  // Sets a place picker to the row of its query whose AddrID is Iid, or to "全部".
  void SetDeparture(int IaddrId);
  void SetDestination(int IaddrId);
  void SetDepartureAll();
  void SetDestinationAll();
  void ShowDescription(const QString &Itext);  // the memo: Itext + "的信息"

  QComboBox *LoopChuFa = nullptr;
  QComboBox *LoopDaoDa = nullptr;
  QComboBox *FPeriod = nullptr;     // period
  QDateEdit *FStartDate = nullptr;  // start
  QDateEdit *FEndDate = nullptr;    // end
  QComboBox *cbForuminfo1 = nullptr;
  QComboBox *cbForuminfo2 = nullptr;
  QComboBox *cbForuminfo3 = nullptr;
  QLineEdit *txtOldFindTxt = nullptr;  // keyword
  QPlainTextEdit *OldFindMemo = nullptr;
  QToolButton *butOldFind = nullptr;
  QToolButton *FClearConditions = nullptr;  // clear the conditions

 signals:
  // Any condition control changed (cbForuminfo1PropertiesChange).
  void ConditionChanged();

 private:
  void FillPlaces(QComboBox *Ibox, TDataSet *Iplaces, const QString &IallText);
  void FillBoards(QComboBox *Ibox, int Ilevel, int Iparent);
  void SelectPlace(QComboBox *Ibox, TDataSet *Iplaces, int IaddrId);
  TPlaceRow PlaceOf(const QComboBox *Ibox, TDataSet *Iplaces) const;
  static QString DateText(const QDateEdit *Ibox);

  void FillBothPlaces();

  QMetaObject::Connection FDepartureLink, FDestinationLink;
  TDataSource *FDepartureSource = nullptr;
  TDataSource *FDestinationSource = nullptr;
  TDataSet *FDeparture = nullptr;
  TDataSet *FDestination = nullptr;
  std::vector<TBoardRow> FBoards;
  int FQuiet = 0;  // >0 while the panel sets its own controls
};

}  // namespace vtl::board
