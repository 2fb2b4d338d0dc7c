// The listing board inside the main window: the board bar, the side panel
// with the two place trees, the keyword filter and search, the search
// panel's entry points, and the steps of the log-in that belong to the
// board (the first page, the board menu, the favourites menu) and to the
// friends window.
#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "admin/UpgradeDialog.h"
#include "board/BoardBar.h"
#include "board/BoardWhere.h"
#include "board/FindPanel.h"
#include "board/InfoList.h"
#include "board/InfoListView.h"
#include "board/InfoSql.h"
#include "board/PlaceTree.h"
#include "local/DataModule.h"
#include "messaging/FriendsWindow.h"
#include "platform/core/BackgroundWorker.h"
#include "platform/core/Dialogs.h"
#include "platform/ui/Accessibility.h"
#include "session/SessionState.h"
#include "shell/Connect.h"
#include "shell/LoginWindow.h"
#include "shell/MainWindow.h"
#include "shell/Pictures.h"
#include "shell/ShellSettings.h"

namespace vtl {

namespace {

// The text doubles as accessible name and tooltip, so a caller that changes it later has to set
// all three, as SetGuoLvPictures does. The icon is left to the caller.
QToolButton *PictureButton(QWidget *Iparent, const char *Iname, const QString &Itext) {
  auto *b = new QToolButton(Iparent);
  b->setObjectName(QLatin1String(Iname));
  b->setText(Itext);
  b->setAccessibleName(Itext);
  b->setToolTip(Itext);
  b->setAutoRaise(true);
  b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  return b;
}

}  // namespace

// The order matters: the board bar, the side panel and InfoView come first because the environment
// of the list and BuildFilter use them. TrayIcon, panInfo and TimerReadInfo are read here as plain
// pointers, so they have to be built before this runs.
void TMainWindow::BuildInfoList() {
  // The board bar and the side panel frame the inner pages: a window docked
  // on tabSubInfo takes the place of the listing grids only.
  auto *layout = static_cast<QVBoxLayout *>(tabMain->layout());
  // pgInfo leaves the page's own layout so that it can go back in beside the side panel, in the
  // row built below. removeWidget does not delete it.
  layout->removeWidget(pgInfo);
  layout->setSpacing(0);
  auto *top = new QWidget(tabMain);
  top->setObjectName(QStringLiteral("panBoardBar"));
  top->setAttribute(Qt::WA_StyledBackground);
  BuildBoardBar(top);
  layout->addWidget(top);
  auto *body = new QHBoxLayout;
  body->setContentsMargins(0, 0, 0, 0);
  body->setSpacing(0);
  BuildSidePanel(tabMain);
  body->addWidget(panAddr);
  body->addWidget(pgInfo, 1);
  layout->addLayout(body, 1);
  auto *grids = new QVBoxLayout(tabInfo);
  grids->setContentsMargins(0, 0, 0, 0);
  InfoView = new board::TInfoListView(tabInfo);
  InfoView->setObjectName(QStringLiteral("InfoView"));
  grids->addWidget(InfoView);

  board::TInfoListEnv env;
  // Dm stays empty: the list takes GDataModule when it reads, so a data module
  // created after this window is the one used.
  env.UserID = &GUserID;
  // The state of the session is handed over by address, so the list works on the same variables as
  // the rest of the shell and sees a later log-in or a change of the current listing.
  env.ReadingInfo = &GReadingInfo;
  env.CurInfoId = &GCurInfoId;
  env.Tray = TrayIcon;
  env.panInfo = panInfo;
  env.TimerReadInfo = TimerReadInfo;
  env.rzToolMain = rzToolMain;
  // The page and window checks are functions, so they are answered at the moment the list asks and
  // not with the state at construction.
  env.InfoPageShowing = [this] { return pgInfo->currentWidget() == tabInfo; };
  env.UpgradeShowing = [] { return GUpgradeDialog && GUpgradeDialog->isVisible(); };
  env.ShowInfoPage = [this] { pgInfo->setCurrentWidget(tabInfo); };
  // The poll waits while the friends window reads its friends list.
  env.MessageWorkerBusy = [] { return GFriendsWindow && GFriendsWindow->ReadingFriends(); };
  // Enabling the toolbar alone is not enough: Qt keeps a child that was disabled by itself
  // disabled when its parent is enabled, so each button is enabled too.
  env.MainMerged = [this] {
    tbrMain->setEnabled(true);
    for (QToolButton *b : FToolButtons) b->setEnabled(true);
    butClose->setEnabled(true);
  };
  // The detail, upgrade and friends windows report through these hooks once
  // they belong to this window; until then the list sees none of them.
  InfoList = new board::TInfoList(InfoView, std::move(env), this);
  InfoList->setObjectName(QStringLiteral("InfoList"));
  // A publish reads 我的发布 again while that list shows.
  Hooks.ReadOwnListings = [this] {
    // The caption of the search panel tells which list it holds, so this text has to stay the same
    // as the one RzToolButton2Click sets. isHidden looks at the panel's own flag, so the reread
    // also happens while another page covers it.
    if (!InfoView->PanInfoFind->isHidden() && InfoView->panFindOldtxt->text() == QStringLiteral("我的发布"))
      InfoList->ReadInfoFind();
  };
  // Comes last because the filter's buttons and the search panel are placed inside InfoView, and
  // their handlers write their conditions into InfoList.
  BuildFilter();
}

// The bar takes the stretch, which keeps the two buttons at the right edge. Its three signals lead
// to the three Foruminfo handlers, which set the board condition and reread the list.
void TMainWindow::BuildBoardBar(QWidget *Iparent) {
  auto *l = new QHBoxLayout(Iparent);
  l->setContentsMargins(4, 2, 4, 2);
  rzToolMain = new board::TBoardBar(Iparent);
  l->addWidget(rzToolMain, 1);
  butSendInfo = PictureButton(Iparent, "butSendInfo", QStringLiteral("发布信息"));
  butSendInfo->setIcon(ShellPicture(QStringLiteral("fabu.bmp")));
  butFriends = PictureButton(Iparent, "butFriends", QStringLiteral("好友"));
  butFriends->setIcon(ShellPicture(QStringLiteral("haoyou.bmp")));
  l->addWidget(butSendInfo);
  l->addWidget(butFriends);
  OnClick(butSendInfo, &QToolButton::clicked, this, [this] { butSendInfoClick(); });
  OnClick(butFriends, &QToolButton::clicked, this, [this] { butFriendsClick(true); });
  ui::ConnectGuarded(rzToolMain, &board::TBoardBar::FirstLevelClicked, this,
                     [this](QToolButton *Ib) { Foruminfo1Click(Ib); });
  ui::ConnectGuarded(rzToolMain, &board::TBoardBar::SecondLevelChosen, this,
                     [this](QAction *Ia) { Foruminfo2Click(Ia); });
  ui::ConnectGuarded(rzToolMain, &board::TBoardBar::ThirdLevelChosen, this,
                     [this](QAction *Ia) { Foruminfo3Click(Ia); });
}

// The layout order is departure switch, tree stack, destination switch. ShowAddrTab moves the last
// one by index and relies on this order.
void TMainWindow::BuildSidePanel(QWidget *Iparent) {
  panAddr = new QWidget(Iparent);
  panAddr->setObjectName(QStringLiteral("panAddr"));
  panAddr->setAttribute(Qt::WA_StyledBackground);
  panAddr->setFixedWidth(170);
  panAddr->setStyleSheet(
      QStringLiteral("#panAddr { background: rgb(62,129,78); }"
                     "#panAddr QToolButton { color: white; font-size: 14px; border: none; text-align: left; }"
                     "#panAddr QToolButton:checked { background: rgb(144,204,70); }"));
  auto *l = new QVBoxLayout(panAddr);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(0);
  butChuFaDi = PictureButton(panAddr, "butChuFaDi", QStringLiteral("出发地"));
  ButMuDiDi = PictureButton(panAddr, "ButMuDiDi", QStringLiteral("目的地"));
  for (QToolButton *b : {butChuFaDi, ButMuDiDi}) {
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    b->setFixedHeight(30);
    b->setIconSize(QSize(24, 24));
    // A checkable button flips its own state on a click, so ShowAddrTab sets both states again
    // after each change of tab.
    b->setCheckable(true);
  }
  pgAddr = new QStackedWidget(panAddr);
  pgAddr->setObjectName(QStringLiteral("pgAddr"));
  FDepartureTree = new board::TPlaceTree(QStringLiteral("TV"), QStringLiteral("出发地"), pgAddr);
  FDestinationTree = new board::TPlaceTree(QStringLiteral("TV2"), QStringLiteral("目的地"), pgAddr);
  pgAddr->addWidget(FDepartureTree);
  pgAddr->addWidget(FDestinationTree);
  l->addWidget(butChuFaDi);
  l->addWidget(pgAddr, 1);
  l->addWidget(ButMuDiDi);
  OnSignal(butChuFaDi, &QToolButton::clicked, this, [this] { butChuFaDiClick(); });
  OnSignal(ButMuDiDi, &QToolButton::clicked, this, [this] { ButMuDiDiClick(); });
  // A double-click passes true, which drops the keyword filter before the place is applied. The
  // filter itself calls the same method with false.
  OnSignal(FDepartureTree, &board::TPlaceTree::PlaceDoubleClicked, this, [this] { DepartureTreeDblClick(true); });
  OnSignal(FDestinationTree, &board::TPlaceTree::PlaceDoubleClicked, this, [this] { DestinationTreeDblClick(true); });
  // Sets the first icons, check marks and page. It needs both switches, the stack and the trees,
  // so it stays at the end.
  ShowAddrTab(false);
}

void TMainWindow::BuildFilter() {
  QLineEdit *box = InfoView->txtFindTxt;
  auto *bar = qobject_cast<QHBoxLayout *>(box->parentWidget()->layout());
  butGuoLv = PictureButton(box->parentWidget(), "butGuoLv", QStringLiteral("过滤"));
  // This property is the on/off state of the filter: 1 while a keyword is applied, 0 otherwise.
  // butGuoLvClick decides by it, and GuoLvOff puts it back to 0.
  butGuoLv->setProperty("tag", 0);
  butFind = PictureButton(box->parentWidget(), "butFind", QStringLiteral("搜索"));
  butFind->setIcon(ShellPicture(QStringLiteral("sousuo.bmp")));
  butFindGaoJi = PictureButton(box->parentWidget(), "butFindGaoJi", QStringLiteral("高级搜索"));
  // The buttons go right behind the keyword box: with the box at index 2 they take 3, 4 and 5. If
  // the parent has no horizontal layout they are created but not placed in one.
  const int at = bar ? bar->indexOf(box) : -1;
  if (bar) {
    bar->insertWidget(at + 1, butGuoLv);
    bar->insertWidget(at + 2, butFind);
    bar->insertWidget(at + 3, butFindGaoJi);
  }
  SetGuoLvPictures(false);
  OnClick(butGuoLv, &QToolButton::clicked, this, [this] { butGuoLvClick(true); });
  OnClick(butFind, &QToolButton::clicked, this, [this] { butFindClick(); });
  OnClick(butFindGaoJi, &QToolButton::clicked, this, [this] { butFindGaoJiClick(); });
  // The events of the keyword box pass through this window's eventFilter before the box handles
  // them.
  box->installEventFilter(this);

  FindPanel = new board::TFindPanel(InfoView->PanFindWhere);
  auto *l = new QVBoxLayout(InfoView->PanFindWhere);
  l->setContentsMargins(0, 0, 0, 0);
  l->addWidget(FindPanel);
  // A changed condition only rebuilds the search clause and its description; the search itself
  // waits for butOldFind.
  OnSignal(FindPanel, &board::TFindPanel::ConditionChanged, this, [this] { cbForuminfo1PropertiesChange(); });
  OnClick(FindPanel->butOldFind, &QToolButton::clicked, this, [this] { butOldFindClick(); });
  OnSignal(FindPanel->FClearConditions, &QToolButton::clicked, this, [this] { ClearConditionsClick(); });
}

void TMainWindow::StopInfoList() {
  // The check lets this be called before BuildInfoList has made the list.
  if (InfoList) InfoList->Stop();
}

// Hands the chosen board to the list and starts the read. Changes to ForuStr1 to ForuStr3 have no
// effect on the list until this runs. The place and keyword conditions are not copied here,
// because their handlers write them straight into InfoList.
void TMainWindow::ReadInfo() {
  InfoList->Foruminfo1ID = Foruminfo1ID;
  InfoList->ForuStr1 = ForuStr1;
  InfoList->ForuStr2 = ForuStr2;
  InfoList->ForuStr3 = ForuStr3;
  InfoList->ForuText1 = ForuText1;
  InfoList->ForuText2 = ForuText2;
  InfoList->ForuText3 = ForuText3;
  InfoList->ReadInfo();
}

// The search and the main list have separate workers, so a running main read does not block a
// search. The search entry points use this to drop a click while a search is still being read.
bool TMainWindow::FindReading() const { return InfoList->BMDReadInfoFind()->Running(); }
bool TMainWindow::MainReading() const { return InfoList->BMDReadInfo()->Running(); }

// ---- board bar -------------------------------------------------------------------

void TMainWindow::CreatMainMemu() {
  const bool admin = GIsAdmin == 1;
  // The administrator entries are set before the data module is looked at, so they are right even
  // when there is none and the method returns early. They are also hidden again when the next
  // account is no administrator.
  for (QAction *a : {menuMemberTypes, menuBoards, menuDeparture, menuDestination, menuMembers, menuOnline, menuAdverts})
    a->setVisible(admin);
  TDataModule *dm = GDataModule;
  if (!dm) return;
  if (!dm->Q_VForuminfo1.Active()) dm->Q_VForuminfo1.Open();
  if (!dm->Q_Foruminfo.Active()) dm->Q_Foruminfo.Open();
  const std::vector<board::TBoardRow> all = board::BoardRows(dm->Q_Foruminfo);
  rzToolMain->Build(board::BoardRows(dm->Q_VForuminfo1), all, GPrivilege, Foruminfo1ID);
  // The board id can be set before its name is known. The name is then taken from the first-level
  // row with that id, since Foruminfo3Click leaves out a level whose name is empty.
  if (Foruminfo1Name.isEmpty())
    for (const board::TBoardRow &b : all)
      if (b.Id == Foruminfo1ID && b.Level == 1) Foruminfo1Name = b.Name;
  FindPanel->Load(&dm->DS_LoopDeparture, &dm->DS_LoopDestination, all);
  FDepartureTree->SetDataSource(&dm->DS_QVdeparture);
  FDestinationTree->SetDataSource(&dm->DS_QVdestination);
  FDepartureTree->collapseAll();
  FDestinationTree->collapseAll();
  FindPanel->ClearConditions();
}

// The filter is switched off without a reread, whether or not it was on.
void TMainWindow::GuoLvOff() {
  // Clears the clause, its description and the keyword box together, so none of them outlives the
  // filter. The caller rereads the list when it needs to.
  InfoList->WhereGuoLv.clear();
  InfoList->WhereGuoLvText.clear();
  InfoView->txtFindTxt->clear();
  butGuoLv->setProperty("tag", 0);
  // A page number reached under the filter does not fit the longer unfiltered list, so the list
  // goes back to its start.
  InfoList->Main().CurrentPage = 0;
  SetGuoLvPictures(false);
}

void TMainWindow::SetGuoLvPictures(bool Ion) {
  butGuoLv->setIcon(Ion ? ShellPicture(QStringLiteral("quxiaoguolv.bmp"), QStringLiteral("quxiaoguolvhot.bmp"))
                        : ShellPicture(QStringLiteral("guolv.bmp"), QStringLiteral("guolvhot.bmp")));
  // The caption names what the next click does: it offers to cancel while the filter is on and to
  // filter while it is off.
  const QString text = Ion ? QStringLiteral("取消过滤") : QStringLiteral("过滤");
  butGuoLv->setText(text);
  butGuoLv->setAccessibleName(text);
  butGuoLv->setToolTip(text);
}

// The departure and destination conditions are kept side by side: a double-click in one tree
// replaces its own and leaves the other. A change of board drops both.
void TMainWindow::ClearPlaceConditions() {
  InfoList->NewFindWhereChuFa.clear();
  InfoList->NewFindWhereChuFaText.clear();
  InfoList->NewFindWhereMuDi.clear();
  InfoList->NewFindWhereMuDiText.clear();
}

void TMainWindow::Foruminfo1Click(QToolButton *Ibutton) {
  // Comes before any change, so without a connection the action ends here and the board, the
  // filter and the list stay as they were.
  checkConned();
  GuoLvOff();
  ForuStr1.clear(), ForuStr2.clear(), ForuStr3.clear();
  ForuText1.clear(), ForuText2.clear(), ForuText3.clear();
  InfoList->WhereStr.clear(), InfoList->WhereText.clear(), InfoList->ForuStr.clear(), InfoList->ForuText.clear();
  Foruminfo1Name = Ibutton->text().trimmed();
  Foruminfo1ID = Ibutton->property("tag").toInt();
  // The lower levels belong to the board that was chosen before.
  Foruminfo2Name.clear(), Foruminfo3Name.clear();
  Foruminfo2ID = Foruminfo3ID = 0;
  ForuStr1 = board::FirstLevelWhere(Foruminfo1ID);
  ForuText1 = board::LevelText(1, Foruminfo1Name);
  // The place conditions are built from the current row of these queries, not from the tree's
  // selection. Without going back to the first row, the next keyword filter would bring back the
  // place chosen under the previous board.
  if (GDataModule->Q_Vdeparture.Active()) GDataModule->Q_Vdeparture.First();
  if (GDataModule->Q_Vdestination.Active()) GDataModule->Q_Vdestination.First();
  ShowAddrTab(false);
  ClearPlaceConditions();
  ReadInfo();
  FDepartureTree->collapseAll();
  FDestinationTree->collapseAll();
  ShowAdvert(Foruminfo1ID, 0);
}

void TMainWindow::Foruminfo2Click(QAction *Iitem) {
  checkConned();
  GuoLvOff();
  ForuStr1.clear(), ForuStr2.clear(), ForuStr3.clear();
  ForuText1.clear(), ForuText2.clear(), ForuText3.clear();
  Foruminfo1Name.clear(), Foruminfo2Name.clear(), Foruminfo3Name.clear();
  InfoList->WhereStr.clear(), InfoList->WhereText.clear(), InfoList->ForuStr.clear(), InfoList->ForuText.clear();
  // Menu texts may carry an ampersand that marks the shortcut letter. It has to go, because the
  // name is used in the condition text and to select the board in the search panel.
  Foruminfo2Name = Iitem->text().remove(QLatin1Char('&')).trimmed();
  Foruminfo2ID = Iitem->property("tag").toInt();
  Foruminfo3ID = 0;
  const std::vector<board::TBoardRow> all = board::BoardRows(GDataModule->Q_Foruminfo);
  bool hasChildren = false;
  // One pass finds the parent and looks for children. If 12 is chosen and its row has parent 3,
  // row 3 gives Foruminfo1Name and Foruminfo1ID; any other row with parent 12 sets hasChildren. A
  // row that is its own parent does not count as a child.
  for (const board::TBoardRow &b : all) {
    if (b.Id == Foruminfo2ID) {
      for (const board::TBoardRow &p : all)
        if (p.Id == b.Parent) {
          Foruminfo1Name = p.Name;
          Foruminfo1ID = p.Id;
        }
    }
    if (b.Parent == Foruminfo2ID && b.Id != Foruminfo2ID) hasChildren = true;
  }
  // A board without a third level is read at once. With children, only the names and ids are set
  // here, and the list is reread when Foruminfo3Click runs for the chosen child.
  if (!hasChildren) Foruminfo3Click(nullptr);
}

void TMainWindow::Foruminfo3Click(QAction *Iitem) {
  checkConned();
  GuoLvOff();
  // Without an item the call comes from Foruminfo2Click for a board that has no third level.
  // Foruminfo3Name is then empty and the third condition is left out below.
  if (Iitem) {
    Foruminfo3Name = Iitem->text().remove(QLatin1Char('&')).trimmed();
    Foruminfo3ID = Iitem->property("tag").toInt();
  }
  // An empty name means that the level is not chosen, so each level adds its clause and its text
  // only when its name is set.
  if (!Foruminfo1Name.isEmpty()) {
    ForuStr1 = board::LevelWhere(1, Foruminfo1ID);
    ForuText1 = board::LevelText(1, Foruminfo1Name);
  }
  if (!Foruminfo2Name.isEmpty()) {
    ForuStr2 = board::LevelWhere(2, Foruminfo2ID);
    ForuText2 = board::LevelText(2, Foruminfo2Name);
  }
  if (!Foruminfo3Name.isEmpty()) {
    ForuStr3 = board::LevelWhere(3, Foruminfo3ID);
    ForuText3 = board::LevelText(3, Foruminfo3Name);
  }
  if (GDataModule->Q_Vdeparture1.Active()) GDataModule->Q_Vdeparture1.First();
  if (GDataModule->Q_Vdestination1.Active()) GDataModule->Q_Vdestination1.First();
  ShowAddrTab(false);
  ClearPlaceConditions();
  ReadInfo();
  FDepartureTree->collapseAll();
  FDestinationTree->collapseAll();
  ShowAdvert(Foruminfo1ID, Foruminfo2ID);
}

// The advert of a board: (board1, board2), then (board1, 0), then (0, 0).
void TMainWindow::ShowAdvert(int Iboard1, int Iboard2) {
  TLocalQuery &ads = GDataModule->Q_GuangGao;
  if (!ads.Active()) return;
  const int f1 = ads.FieldIndex(QStringLiteral("Foruminfo1")), f2 = ads.FieldIndex(QStringLiteral("Foruminfo2"));
  const int pic = ads.FieldIndex(QStringLiteral("adPic")), url = ads.FieldIndex(QStringLiteral("adURL"));
  int found = -1;
  // The tries run from the most specific to the general one: boards 3 and 12 give (3,12), (3,0),
  // (0,0), while board 3 alone gives (3,0), (0,0).
  std::vector<std::pair<int, int>> tries;
  if (Iboard2 != 0) tries.emplace_back(Iboard1, Iboard2);
  tries.emplace_back(Iboard1, 0);
  tries.emplace_back(0, 0);
  for (const auto &[b1, b2] : tries) {
    // The first matching row wins. If one of the board columns is missing, nothing matches and the
    // advert falls back to the empty picture and the configured link.
    for (int r = 0; r < ads.RecordCount() && found < 0 && f1 >= 0 && f2 >= 0; ++r)
      if (ads.CellValue(r, f1).toInt() == b1 && ads.CellValue(r, f2).toInt() == b2) found = r;
    if (found >= 0) break;
  }
  QImage image;
  if (found >= 0 && pic >= 0 && !ads.CellValue(found, pic).isNull())
    image.loadFromData(ads.CellValue(found, pic).toByteArray(), "JPEG");
  // The link from the settings stays unless a picture was really decoded, so a row with an empty
  // or unreadable picture does not bring its own link either.
  QString link = GShellSettings().AdvertUrl;
  if (image.isNull()) {
    ImgGG->clear();
  } else {
    // A label that has no size yet would give a zero target and an empty pixmap, hence the lower
    // bound of 1. The picture keeps its proportions inside the label.
    ImgGG->setPixmap(QPixmap::fromImage(image).scaled(qMax(1, ImgGG->width()), qMax(1, ImgGG->height()),
                                                      Qt::KeepAspectRatio, Qt::SmoothTransformation));
    if (url >= 0) link = ads.CellValue(found, url).toString();
  }
  // The single argument fills both places, the target and the visible text. It is escaped so that
  // quotes or ampersands in the link cannot break the markup; the property keeps the plain link.
  FAdvertLink->setText(QStringLiteral("<a href=\"%1\">%1</a>").arg(link.toHtmlEscaped()));
  FAdvertLink->setProperty("url", link);
}

// ---- place trees ------------------------------------------------------------------

void TMainWindow::ShowAddrTab(bool Idestination) {
  auto *l = static_cast<QVBoxLayout *>(panAddr->layout());
  // With the switch taken out, the departure switch is at 0 and the stack at 1. Inserting at 1
  // puts it between them, inserting at 2 puts it below the stack.
  l->removeWidget(ButMuDiDi);
  // The departure tab keeps the destination switch at the bottom; the
  // destination tab has it right under the departure switch.
  l->insertWidget(Idestination ? 1 : 2, ButMuDiDi);
  pgAddr->setCurrentWidget(Idestination ? static_cast<QWidget *>(FDestinationTree) : FDepartureTree);
  butChuFaDi->setIcon(
      ShellPicture(Idestination ? QStringLiteral("chufadi_off.bmp") : QStringLiteral("chufadi_on.bmp")));
  ButMuDiDi->setIcon(ShellPicture(Idestination ? QStringLiteral("mudidi_on.bmp") : QStringLiteral("mudidi_off.bmp")));
  butChuFaDi->setChecked(!Idestination);
  ButMuDiDi->setChecked(Idestination);
  panAddr->setProperty("tabHeight", Idestination ? 67 : 30);
}

bool TMainWindow::DestinationTabShowing() const { return pgAddr->currentWidget() == FDestinationTree; }

// Both switches do the same: a click on either one changes to the other tab, even on the switch of
// the tab that is already open.
void TMainWindow::butChuFaDiClick() { ShowAddrTab(!DestinationTabShowing()); }
void TMainWindow::ButMuDiDiClick() { ShowAddrTab(!DestinationTabShowing()); }

void TMainWindow::DepartureTreeDblClick(bool Isender) {
  checkConned();
  // Only a double-click by the user drops the filter. When butGuoLvClick calls this, dropping it
  // would wipe the keyword condition that was set just before.
  if (Isender) GuoLvOff();
  const board::TPlaceRow place = board::CurrentPlace(GDataModule->Q_Vdeparture);
  InfoList->NewFindWhereChuFa = board::DepartureWhere(place);
  InfoList->NewFindWhereChuFaText = board::PlaceText(QStringLiteral("出发地"), place);
  ReadInfo();
}

void TMainWindow::DestinationTreeDblClick(bool Isender) {
  checkConned();
  if (Isender) GuoLvOff();
  const board::TPlaceRow place = board::CurrentPlace(GDataModule->Q_Vdestination);
  // Replaces the destination condition only; a departure chosen earlier stays and both apply to
  // the read that follows.
  InfoList->NewFindWhereMuDi = board::DestinationWhere(place);
  InfoList->NewFindWhereMuDiText = board::PlaceText(QStringLiteral("目的地"), place);
  ReadInfo();
}

// ---- keyword filter and search ------------------------------------------------------

void TMainWindow::butGuoLvClick(bool Iclicked) {
  // While the filter is on, the same button cancels it, whatever is in the keyword box. A call
  // with Iclicked false cancels it without rereading the list.
  if (butGuoLv->property("tag").toInt() == 1) {
    GuoLvOff();
    if (Iclicked) ReadInfo();
    return;
  }
  QLineEdit *box = InfoView->txtFindTxt;
  const QString keyword = box->text();
  if (!board::KeywordAcceptable(keyword)) {
    ErrorBox(QStringLiteral("请输入过滤关键字！"), QStringLiteral("过滤信息"));
    box->clear();
    box->setFocus();
    return;
  }
  InfoList->WhereGuoLv = board::KeywordLike(keyword);
  InfoList->WhereGuoLvText = keyword;
  butGuoLv->setProperty("tag", 1);
  SetGuoLvPictures(true);
  // Does the rereading. It also sets the departure condition anew from the current row of
  // Q_Vdeparture, even when the destination tab is showing; the false keeps the new filter.
  DepartureTreeDblClick(false);
}

void TMainWindow::butFindClick() {
  QLineEdit *box = InfoView->txtFindTxt;
  const QString keyword = box->text();
  if (!board::KeywordAcceptable(keyword)) {
    ErrorBox(QStringLiteral("请输入搜索关键字！"), QStringLiteral("搜索信息"));
    box->setFocus();
    return;
  }
  FindPanel->txtOldFindTxt->clear();
  InfoView->panFindOldtxt->setText(QStringLiteral("我的搜索"));
  // The panel is emptied before it is filled below, so no condition of an earlier search is mixed
  // into this one. The keyword was already taken from the box above.
  ClearConditionsClick();
  // Only the place of the visible tab is taken over; the other side is set to all places. The
  // entry 全部, or a query without an AddrID column, also counts as all places.
  if (DestinationTabShowing()) {
    const board::TPlaceRow place = board::CurrentPlace(GDataModule->Q_Vdestination);
    TField *id = GDataModule->Q_Vdestination.FindField(QStringLiteral("AddrID"));
    if (place.Name == QStringLiteral("全部") || !id)
      FindPanel->SetDestinationAll();
    else
      FindPanel->SetDestination(id->AsInteger());
    FindPanel->SetDepartureAll();
  } else {
    const board::TPlaceRow place = board::CurrentPlace(GDataModule->Q_Vdeparture);
    TField *id = GDataModule->Q_Vdeparture.FindField(QStringLiteral("AddrID"));
    if (place.Name == QStringLiteral("全部") || !id)
      FindPanel->SetDepartureAll();
    else
      FindPanel->SetDeparture(id->AsInteger());
    FindPanel->SetDestinationAll();
  }
  // The search stays within the board chosen in the bar. Levels that are not chosen are passed as
  // empty names.
  FindPanel->SetBoard(1, Foruminfo1Name);
  FindPanel->SetBoard(2, Foruminfo2Name);
  FindPanel->SetBoard(3, Foruminfo3Name);
  FindPanel->txtOldFindTxt->setText(keyword);
  FindPanel->SetPeriod(QStringLiteral("所有时间"));
  butOldFindClick();
}

// Empties only the box. A filter that is on goes on working, since its keyword is kept in
// InfoList.
void TMainWindow::txtFindTxtEnter() { InfoView->txtFindTxt->clear(); }

// ---- search panel ------------------------------------------------------------------

void TMainWindow::PanelSearch() {
  // A click during a running search is dropped, not queued. The clause is rebuilt just before
  // reading, so it matches what the panel holds at that moment.
  if (FindReading()) return;
  cbForuminfo1PropertiesChange();
  InfoList->ReadInfoFind();
}

// The shared start of the fixed lists: IforuTag limits the search by user, and the caption tells
// which list is shown. The tag begins with "and", so it has to follow another condition.
void TMainWindow::PanelEntry(const QString &Icaption, const QString &IforuTag) {
  FindPanel->txtOldFindTxt->clear();
  InfoList->ForuTag = IforuTag;
  InfoView->panFindOldtxt->setText(Icaption);
  ClearConditionsClick();
}

void TMainWindow::RzToolButton2Click() {
  checkConned();
  PanelEntry(QStringLiteral("我的发布"), QStringLiteral("  and publisherUserId = ") + QString::number(GUserID));
  // PanelEntry has already rebuilt the clause from the emptied panel, so the read can start
  // directly. For user 57 the tag reads "and publisherUserId = 57".
  InfoList->ReadInfoFind();
  pgMain->setCurrentWidget(tabMain);
}

void TMainWindow::RzToolButton3Click() {
  checkConned();
  // Tested before PanelEntry, so the caption and the conditions of the search still being read are
  // not replaced.
  if (FindReading()) return;
  PanelEntry(QStringLiteral("我的接收"), QStringLiteral("  and ReceiverUserId = ") + QString::number(GUserID));
  InfoList->ReadInfoFind();
  pgMain->setCurrentWidget(tabMain);
}

void TMainWindow::RzToolButton7Click() {
  checkConned();
  if (FindReading()) return;
  PanelEntry(QStringLiteral("历史信息"), QStringLiteral(" and ReceiverUserId = 0"));
  FindPanel->SetPeriod(QStringLiteral("30天前"));
  // The period is set after PanelEntry built the clause, so the clause has to be built again.
  // PanelSearch does that before it reads.
  PanelSearch();
  pgMain->setCurrentWidget(tabMain);
}

void TMainWindow::butFindGaoJiClick() {
  FindPanel->txtOldFindTxt->clear();
  InfoView->panFindOldtxt->setText(QStringLiteral("高级搜索"));
  ClearConditionsClick();
  FindPanel->SetPeriod(QStringLiteral("所有时间"));
  cbForuminfo1PropertiesChange();
  // Closing the result set takes away the rows of the previous search. The panel opens empty, and
  // nothing is read until the user starts the search.
  GDataModule->CDS_infoFind.Close();
  InfoView->PanInfoFind->show();
  pgInfo->setCurrentWidget(tabInfo);
  InfoView->LabInfoFindNum->clear();
}

void TMainWindow::butOldFindClick() { PanelSearch(); }

void TMainWindow::ClearConditionsClick() {
  // The last call below builds the clause again from the emptied panel, so the stored clause, its
  // text and the shown description agree afterwards. Nothing is reread.
  InfoList->OldFindWhereStr.clear();
  FindPanel->ClearConditions();
  cbForuminfo1PropertiesChange();
}

// Turns the panel's input into the clause for the query and the text for the user. Both come from
// one call, so the description matches the condition that will be used.
void TMainWindow::cbForuminfo1PropertiesChange() {
  const board::TPanelWhere w = board::PanelWhere(FindPanel->Input());
  InfoList->OldFindWhereStr = w.Where;
  InfoList->OldFindWhereText = w.Text;
  FindPanel->ShowDescription(w.Text);
}

void TMainWindow::PeriodPropertiesChange() {
  // The panel takes in the new period first, because the rebuild below reads its input.
  FindPanel->PeriodChanged();
  cbForuminfo1PropertiesChange();
}

// ---- log-in steps ------------------------------------------------------------------

void TMainWindow::CreatShouCangMemu() {
  if (!menuShouCang) return;
  // The menu is emptied first, so a second log-in does not list the favourites twice. If the hook
  // is not set, the menu stays empty.
  menuShouCang->clear();
  if (Hooks.FillFavouritesMenu) Hooks.FillFavouritesMenu(menuShouCang);
}

void TMainWindow::butFriendsClick(bool Iclicked) {
  // Without the hook, or when it gives no window, the button does nothing.
  if (!Hooks.FriendsWindow) return;
  QWidget *friends = Hooks.FriendsWindow();
  if (!friends) return;
  if (friends->isMinimized()) friends->showNormal();
  // At the log-in the window opens without being placed; a click on 好友
  // places it at the screen's right edge.
  if (LoginWindowShowing() || !Iclicked) return;
  if (QScreen *screen = QGuiApplication::primaryScreen()) {
    // On a 1920 x 1080 screen a window of 300 x 600 goes to x = 1920 - 300 - 10 = 1610 and y =
    // (1080 - 600) / 2 = 240.
    const QRect s = screen->geometry();
    friends->move(s.width() - friends->width() - 10, (s.height() - friends->height()) / 2);
  }
  friends->show();
  friends->raise();
}

}  // namespace vtl
