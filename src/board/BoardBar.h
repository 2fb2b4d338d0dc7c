#pragma once
// The board bar (rzToolMain): one button per first-level board the member
// may see, each with a drop-down menu of its second-level boards and their
// third-level boards.  Buttons are named "A" + id, menus "BB" + id, items
// "CC" + id and "DD" + id; each carries the board id in property "tag".
#include <QString>
#include <QWidget>
#include <vector>

class QAction;
class QHBoxLayout;
class QMenu;
class QToolButton;

namespace vtl {
class TDataSet;
}

namespace vtl::board {

struct TBoardRow {
  int Id = 0;
  int Parent = 0;
  int Level = 0;
  QString Name;  // trimmed
};

// The rows of a board query in its order.
std::vector<TBoardRow> BoardRows(const TDataSet &Iboards);
// The children of Iparent among Iall, in Iall's order (编号).
std::vector<TBoardRow> ChildBoards(const std::vector<TBoardRow> &Iall, int Iparent);
// The privilege test: the trimmed name occurs anywhere in Iprivilege.
bool BoardAllowed(const QString &Iname, const QString &Iprivilege);

class TBoardBar : public QWidget {
  Q_OBJECT

 public:
  explicit TBoardBar(QWidget *Iparent = nullptr);

  // Replaces the buttons: one per allowed row of IfirstLevel, with menus
  // from Iall (every board, in 编号 order).  IcurrentId's button is filled.
  void Build(const std::vector<TBoardRow> &IfirstLevel, const std::vector<TBoardRow> &Iall, const QString &Iprivilege,
             int IcurrentId);
  std::vector<QToolButton *> Buttons() const { return FButtons; }

 signals:
  void FirstLevelClicked(QToolButton *Ibutton);
  // A second-level item chosen, or the submenu of one with children opened.
  void SecondLevelChosen(QAction *Iitem);
  void ThirdLevelChosen(QAction *Iitem);

 private:
  QMenu *BuildMenu(const TBoardRow &Iboard, const std::vector<TBoardRow> &Iall);

  QHBoxLayout *FLayout;
  std::vector<QToolButton *> FButtons;
};

}  // namespace vtl::board
