/*
 * Turns the rows of a board query into a bar of buttons with two levels of drop-down menus.
 * BoardRows reads and sorts the data set, ChildBoards picks out one parent's children, and Build
 * makes a button for each permitted first-level board, calling BuildMenu for what hangs below it.
 * The bar keeps no board data itself: clicks and menu choices leave as signals carrying the button
 * or action, whose "tag" property holds the board id. Calling Build again replaces the whole set.
 */
#include "board/BoardBar.h"

#include <QAction>
#include <QHBoxLayout>
#include <QMenu>
#include <QToolButton>
#include <algorithm>

#include "platform/data/DataSet.h"

namespace vtl::board {

namespace {

// Every item is drawn 100 wide and 30 high in the board's greens.
const char *const kMenuStyle =
    "QMenu { background: rgb(240,240,240); border: 1px solid rgb(62,129,78); }"
    "QMenu::item { min-width: 100px; min-height: 30px; max-height: 30px; padding: 0 16px 0 10px; }"
    "QMenu::item:selected { background: qlineargradient(x1:0, y1:0, x2:0, y2:1,"
    " stop:0 rgb(144,204,70), stop:1 rgb(62,129,78)); color: white; }";

// A column the query does not have (index -1) reads as 0, as does a value that is no number.
int IntOf(const TDataSet &Iset, int Irow, int Icol) { return Icol < 0 ? 0 : Iset.CellValue(Irow, Icol).toInt(); }

}  // namespace

std::vector<TBoardRow> BoardRows(const TDataSet &Iboards) {
  std::vector<TBoardRow> out;
  if (!Iboards.Active()) return out;
  const int id = Iboards.FieldIndex(QStringLiteral("ForuminfoID")),
            parent = Iboards.FieldIndex(QStringLiteral("ParentID")),
            level = Iboards.FieldIndex(QStringLiteral("ForuminfoLevel")),
            name = Iboards.FieldIndex(QStringLiteral("Foruminfo")), seq = Iboards.FieldIndex(QStringLiteral("编号"));
  std::vector<std::pair<int, TBoardRow>> rows;
  for (int r = 0; r < Iboards.RecordCount(); ++r) {
    TBoardRow b;
    b.Id = IntOf(Iboards, r, id);
    b.Parent = IntOf(Iboards, r, parent);
    b.Level = IntOf(Iboards, r, level);
    b.Name = name < 0 ? QString() : Iboards.CellValue(r, name).toString().trimmed();
    // Without a 编号 column the row number serves as the sort key, which leaves the query's order
    // unchanged.
    rows.emplace_back(seq < 0 ? r : IntOf(Iboards, r, seq), b);
  }
  // Stable, so rows with equal numbers keep the query's order: keys 20, 10, 10 come out as rows 1,
  // 2, 0.
  std::stable_sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
  for (auto &r : rows) out.push_back(r.second);
  return out;
}

// The tree follows Parent alone; Level plays no part. A board entered as its own parent is left
// out, or it would appear inside its own menu.
std::vector<TBoardRow> ChildBoards(const std::vector<TBoardRow> &Iall, int Iparent) {
  std::vector<TBoardRow> out;
  for (const TBoardRow &b : Iall)
    if (b.Parent == Iparent && b.Id != Iparent) out.push_back(b);
  return out;
}

// This is a case-sensitive substring test, so a name is also found inside a longer one. An empty
// name occurs in any text and would pass, which is why Build drops unnamed boards first.
bool BoardAllowed(const QString &Iname, const QString &Iprivilege) {
  const QString name = Iname.trimmed();
  return Iprivilege.contains(name);
}

TBoardBar::TBoardBar(QWidget *Iparent) : QWidget(Iparent), FLayout(new QHBoxLayout(this)) {
  setObjectName(QStringLiteral("rzToolMain"));
  setAccessibleName(QStringLiteral("版块"));
  setAttribute(Qt::WA_StyledBackground);
  FLayout->setContentsMargins(2, 0, 2, 0);
  FLayout->setSpacing(2);
  FLayout->addStretch(1);
}

// The menu belongs to the bar, not to its button, so Build has to delete it separately. Submenus
// belong to the menu and go with it.
QMenu *TBoardBar::BuildMenu(const TBoardRow &Iboard, const std::vector<TBoardRow> &Iall) {
  auto *menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("BB%1").arg(Iboard.Id));
  menu->setStyleSheet(QLatin1String(kMenuStyle));
  for (const TBoardRow &second : ChildBoards(Iall, Iboard.Id)) {
    const std::vector<TBoardRow> thirds = ChildBoards(Iall, second.Id);
    QAction *item = nullptr;
    if (thirds.empty()) {
      item = menu->addAction(second.Name);
      connect(item, &QAction::triggered, this, [this, item] { emit SecondLevelChosen(item); });
    } else {
      QMenu *sub = menu->addMenu(second.Name);
      sub->setObjectName(QStringLiteral("BB%1").arg(second.Id));
      sub->setStyleSheet(QLatin1String(kMenuStyle));
      item = sub->menuAction();
      // An entry with a submenu opens it instead of being triggered, so the opening counts as the
      // choice; SecondLevelChosen therefore comes before any ThirdLevelChosen from that submenu.
      connect(sub, &QMenu::aboutToShow, this, [this, item] { emit SecondLevelChosen(item); });
      for (const TBoardRow &third : thirds) {
        QAction *leaf = sub->addAction(third.Name);
        leaf->setObjectName(QStringLiteral("DD%1").arg(third.Id));
        leaf->setProperty("tag", third.Id);
        connect(leaf, &QAction::triggered, this, [this, leaf] { emit ThirdLevelChosen(leaf); });
      }
    }
    item->setObjectName(QStringLiteral("CC%1").arg(second.Id));
    item->setProperty("tag", second.Id);
  }
  return menu;
}

void TBoardBar::Build(const std::vector<TBoardRow> &IfirstLevel, const std::vector<TBoardRow> &Iall,
                      const QString &Iprivilege, int IcurrentId) {
  // Deletion waits for the event loop because Build may be reached from a signal of one of these
  // very buttons or menus.
  for (QToolButton *b : FButtons) {
    if (b->menu()) b->menu()->deleteLater();
    b->deleteLater();
  }
  FButtons.clear();
  for (const TBoardRow &board : IfirstLevel) {
    if (board.Name.isEmpty() || !BoardAllowed(board.Name, Iprivilege)) continue;
    auto *b = new QToolButton(this);
    b->setObjectName(QStringLiteral("A%1").arg(board.Id));
    b->setProperty("tag", board.Id);
    b->setText(board.Name);
    b->setAccessibleName(board.Name);
    b->setToolTip(board.Name);
    b->setMinimumSize(49, 41);
    b->setAutoRaise(true);
    b->setMenu(BuildMenu(board, Iall));
    // The button's face emits clicked and selects the board; the arrow beside it opens the menu.
    b->setPopupMode(QToolButton::MenuButtonPopup);
    QFont f = b->font();
    f.setPixelSize(14);
    f.setBold(true);
    b->setFont(f);
    const bool on = board.Id == IcurrentId;
    b->setAutoFillBackground(on);
    b->setStyleSheet(on ? QStringLiteral("background-color: rgb(144,204,70);") : QString());
    connect(b, &QToolButton::clicked, this, [this, b] { emit FirstLevelClicked(b); });
    // FButtons was emptied above, so new buttons go in at 0, 1, 2 and so on, ahead of the trailing
    // stretch and of old buttons still awaiting deletion.
    FLayout->insertWidget(int(FButtons.size()), b);
    FButtons.push_back(b);
  }
}

}  // namespace vtl::board
