/*
 * Keeps the current member's routes and hidden companies in memory and ties them to the listing
 * views. Access goes through a check that reads everything again when the logged-in member differs
 * from the one loaded. Each change is written to the store first, then reloaded, which rebuilds
 * the hidden-company condition and the matcher and signals the windows. The list asks for that
 * condition through a callback and delivers new rows through a signal; matching rows are marked
 * and announced together.
 */
#include "board/Routes.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>

#include "board/BoardBar.h"
#include "board/FindPanel.h"
#include "board/InfoGridModel.h"
#include "board/InfoList.h"
#include "board/InfoListView.h"
#include "board/InfoSql.h"
#include "board/SavedRoutesWindow.h"
#include "local/DataModule.h"
#include "platform/core/Dialogs.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/Guard.h"

namespace vtl::board {

namespace {

const QString kSaveCaption = QStringLiteral("保存路线");
const QString kHideCaption = QStringLiteral("屏蔽该公司");

// Tries each prefix once, in the given order, and trims after each cut. Text without a prefix is
// returned trimmed but otherwise whole.
QString After(const QString &Itext, const QStringList &Iprefixes) {
  QString t = Itext.trimmed();
  for (const QString &p : Iprefixes)
    if (t.startsWith(p)) t = t.mid(p.size()).trimmed();
  return t;
}

}  // namespace

QString TRoutes::BalloonTitle() { return QStringLiteral("新货源通知"); }

TRoutes::TRoutes(TInfoList *Ilist, TInfoListView *Iview, QObject *Iparent)
    : QObject(Iparent), FList(Ilist), FView(Iview) {
  QWidget *bar = FView->txtFindTxt->parentWidget();
  butRoutes = new QToolButton(bar);
  butRoutes->setObjectName(QStringLiteral("butRoutes"));
  butRoutes->setText(QStringLiteral("我的路线"));
  butRoutes->setToolTip(QStringLiteral("我的路线"));
  butRoutes->setAccessibleName(QStringLiteral("我的路线"));
  butRoutes->setAutoRaise(true);
  butRoutes->setPopupMode(QToolButton::InstantPopup);
  menuRoutes = new QMenu(butRoutes);
  menuRoutes->setObjectName(QStringLiteral("menuRoutes"));
  menuRoutes->setAccessibleName(QStringLiteral("我的路线"));
  butRoutes->setMenu(menuRoutes);
  ui::SetMenuButtonReachable(butRoutes);
  // The button goes in front of ButNewInfo; if that is not in the layout, indexOf gives -1 and Qt
  // appends the button at the end.
  if (auto *l = qobject_cast<QHBoxLayout *>(bar->layout())) l->insertWidget(l->indexOf(FView->ButNewInfo), butRoutes);
  connect(menuRoutes, &QMenu::aboutToShow, this, [this] { ui::Guard([this] { FillMenu(); }); });
  // Filled once now so that the menu has its entries before it is first opened; aboutToShow
  // refills it each time after that.
  FillMenu();
  // Hidden companies are left out of every read of both lists and the poll.
  FList->ExtraWhere = [this] {
    // The list may ask before anything else has loaded the member, so the condition is brought up
    // to date first.
    EnsureMember();
    return FHiddenWhere;
  };
  connect(FList, &TInfoList::NewInfoRows, this, [this](const TDataSet &Irows) { OnNewRows(Irows); });
}

TRoutes::~TRoutes() {
  // The callback captures this and would dangle if it stayed behind. FList is a plain pointer, so
  // the list must outlive this object.
  if (FList) FList->ExtraWhere = nullptr;
}

TRouteStore &TRoutes::Store() {
  // Created on first use, since it needs the connection of the list's data module.
  if (!FStore) FStore = std::make_unique<TRouteStore>(FList->Dm()->conn);
  return *FStore;
}

void TRoutes::EnsureMember() {
  if (FList->CurrentUserID() != FMember) Reload();
}

void TRoutes::Reload() {
  // Set before reading and before Changed is emitted: listeners call Routes() or Hidden(), and
  // EnsureMember must then find the member current or it would reload again from inside the
  // signal.
  FMember = FList->CurrentUserID();
  try {
    FRoutes = Store().Routes(FMember);
    FHidden = Store().Hidden(FMember);
  } catch (const std::exception &e) {
    qWarning().noquote() << "saved routes not read:" << e.what();
    // Both sets are emptied together, so data of the previous member never stays under the new id.
    // The read is not repeated until the next Reload.
    FRoutes.clear();
    FHidden.clear();
  }
  FHiddenIds.clear();
  for (const THiddenCorp &h : FHidden) FHiddenIds.insert(h.UserId);
  FHiddenWhere = HiddenWhere(FHidden);
  FMatcher.SetRoutes(FRoutes);
  // Emitted last, when the ids, the condition and the matcher all agree with the new data.
  emit Changed();
}

const std::vector<TRoute> &TRoutes::Routes() {
  EnsureMember();
  return FRoutes;
}

const std::vector<THiddenCorp> &TRoutes::Hidden() {
  EnsureMember();
  return FHidden;
}

TSavedRoutesWindow *TRoutes::RoutesWindow() {
  if (!FRoutesWindow) FRoutesWindow = new TSavedRoutesWindow(this, FView->window());
  return FRoutesWindow;
}

THiddenCompaniesWindow *TRoutes::HideWindow() {
  if (!FHideWindow) FHideWindow = new THiddenCompaniesWindow(this, FView->window());
  return FHideWindow;
}

void TRoutes::FillMenu() {
  menuRoutes->clear();
  QAction *save = menuRoutes->addAction(QStringLiteral("保存当前路线..."));
  save->setObjectName(QStringLiteral("menuSaveRoute"));
  QAction *manage = menuRoutes->addAction(QStringLiteral("管理我的路线..."));
  manage->setObjectName(QStringLiteral("menuManageRoutes"));
  QAction *hidden = menuRoutes->addAction(QStringLiteral("屏蔽的公司..."));
  hidden->setObjectName(QStringLiteral("menuHideCorps"));
  connect(save, &QAction::triggered, this, [this] { ui::Guard([this] { RoutesWindow()->ShowForSave(); }); });
  connect(manage, &QAction::triggered, this, [this] { ui::Guard([this] { RoutesWindow()->ShowList(); }); });
  connect(hidden, &QAction::triggered, this, [this] { ui::Guard([this] { HideWindow()->ShowList(); }); });
  // With nobody logged in and nothing loaded yet, the menu ends with its fixed entries and the
  // local database is not touched.
  if (FList->CurrentUserID() <= 0 && FMember < 0) return;
  const std::vector<TRoute> &routes = Routes();
  if (!routes.empty()) menuRoutes->addSeparator();
  for (const TRoute &r : routes) {
    QAction *a = menuRoutes->addAction(r.Name);
    a->setObjectName(QStringLiteral("menuRoute%1").arg(r.Id));
    a->setToolTip(Describe(r));
    // The id is captured, not the route, because a Reload replaces the vector that r refers to.
    const qint64 id = r.Id;
    connect(a, &QAction::triggered, this, [this, id] { ui::Guard([this, id] { Open(id); }); });
  }
}

// The ids are parsed from the list's condition fragments, while the texts come from its captions
// with their leading labels removed. Places without a text become "全部"; an empty board text stays
// empty and Describe leaves it out.
TRoute TRoutes::CurrentChoice() const {
  TRoute r;
  const TInfoList &l = *FList;
  RouteFromWhere(l.ForuStr1 + l.ForuStr2 + l.ForuStr3 + l.NewFindWhereChuFa + l.NewFindWhereMuDi, r);
  r.Keyword = l.WhereGuoLvText.trimmed();
  r.BoardText =
      After(l.ForuText1 + l.ForuText2 + l.ForuText3, {QStringLiteral("当前版块："), QStringLiteral("当前版块:")});
  r.DepartureText = After(l.NewFindWhereChuFaText, {QStringLiteral("出发地：")});
  r.DestinationText = After(l.NewFindWhereMuDiText, {QStringLiteral("目的地：")});
  if (r.DepartureText.isEmpty()) r.DepartureText = QStringLiteral("全部");
  if (r.DestinationText.isEmpty()) r.DestinationText = QStringLiteral("全部");
  return r;
}

QString TRoutes::Describe(const TRoute &Iroute) {
  QString t = Iroute.BoardText.isEmpty() ? QString() : Iroute.BoardText + QLatin1Char(' ');
  t += Iroute.DepartureText + QStringLiteral("→") + Iroute.DestinationText;
  if (!Iroute.Keyword.isEmpty()) t += QStringLiteral(" 关键字:") + Iroute.Keyword;
  return t;
}

// The name is compared after trimming and must be unique among this member's routes. Calling
// Routes() also brings FMember up to date before it is used for the insert.
bool TRoutes::Save(const QString &Iname) {
  const QString name = Iname.trimmed();
  if (name.isEmpty()) {
    ErrorBox(QStringLiteral("请输入路线名称！"), kSaveCaption);
    return false;
  }
  for (const TRoute &r : Routes())
    if (r.Name == name) {
      ErrorBox(QStringLiteral("该路线名称已存在，请换一个名称！"), kSaveCaption);
      return false;
    }
  TRoute route = CurrentChoice();
  route.Name = name;
  Store().AddRoute(FMember, route);
  Reload();
  return true;
}

bool TRoutes::Rename(qint64 Iid, const QString &Iname) {
  const QString name = Iname.trimmed();
  const QString caption = QStringLiteral("重命名路线");
  if (name.isEmpty()) {
    ErrorBox(QStringLiteral("请输入路线名称！"), caption);
    return false;
  }
  for (const TRoute &r : Routes())
    if (r.Name == name && r.Id != Iid) {
      ErrorBox(QStringLiteral("该路线名称已存在，请换一个名称！"), caption);
      return false;
    }
  Store().RenameRoute(FMember, Iid, name);
  Reload();
  return true;
}

bool TRoutes::Remove(qint64 Iid) {
  for (const TRoute &r : Routes()) {
    if (r.Id != Iid) continue;
    if (!AskOkCancel(QStringLiteral("是否确认删除路线【") + r.Name + QStringLiteral("】？"),
                     QStringLiteral("删除确认")))
      return false;
    Store().DeleteRoute(FMember, Iid);
    // Reload replaces the vector this loop walks, so the function has to return right after it.
    Reload();
    return true;
  }
  return false;
}

void TRoutes::SetAlert(qint64 Iid, bool Ion) {
  EnsureMember();
  Store().SetAlert(FMember, Iid, Ion);
  Reload();
}

// The route opens as a keyword search does: the search panel set to the
// route's boards, places and keyword over all dates, read from the current
// listings.  The "我的..." fragment of an earlier entry point does not apply.
void TRoutes::Open(qint64 Iid) {
  // Points into FRoutes and is valid only until the next Reload.
  const TRoute *route = nullptr;
  for (const TRoute &r : Routes())
    if (r.Id == Iid) route = &r;
  if (!route) return;
  FView->panFindOldtxt->setText(QStringLiteral("我的搜索"));
  auto *panel = FView->PanFindWhere->findChild<TFindPanel *>();
  if (panel) {
    panel->ClearConditions();
    std::vector<TBoardRow> boards;
    if (TDataModule *dm = FList->Dm(); dm && dm->Q_Foruminfo.Active()) boards = BoardRows(dm->Q_Foruminfo);
    for (int level = 0; level < 3; ++level) {
      QString name;
      // The panel takes boards by name, so the id is looked up in the board table. The name stays
      // empty when the route leaves the level open or the board is not found.
      for (const TBoardRow &b : boards)
        if (route->Board[level] != 0 && b.Id == route->Board[level]) name = b.Name;
      panel->SetBoard(level + 1, name);
    }
    // The last id that is not 0 is the most specific place: {5, 12, 0} gives 12. All zeros give 0,
    // which selects "all" below.
    const auto deepest = [](const int *Iids, int Icount) {
      int id = 0;
      for (int i = 0; i < Icount; ++i)
        if (Iids[i] != 0) id = Iids[i];
      return id;
    };
    if (const int d = deepest(route->Departure, 3))
      panel->SetDeparture(d);
    else
      panel->SetDepartureAll();
    if (const int d = deepest(route->Destination, 4))
      panel->SetDestination(d);
    else
      panel->SetDestinationAll();
    panel->txtOldFindTxt->setText(route->Keyword);
    panel->SetPeriod(QStringLiteral("所有时间"));
    // The condition is taken from the panel after it is filled, so what the user sees there and
    // what is searched agree.
    const TPanelWhere w = PanelWhere(panel->Input());
    FList->OldFindWhereStr = w.Where;
    FList->OldFindWhereText = w.Text;
    panel->ShowDescription(QStringLiteral("路线【") + route->Name + QStringLiteral("】\r\n") + w.Text);
  } else {
    // Without a panel the condition is put together by hand. RouteWhere's parts begin with " and",
    // so a date condition has to stand in front.
    FList->OldFindWhereStr = QStringLiteral("  publishTime >= ''1900-01-01 00:00:00''") + RouteWhere(*route);
    if (!route->Keyword.isEmpty()) FList->OldFindWhereStr += KeywordLike(route->Keyword);
  }
  // Emptied for this one read and then put back, so the list keeps its own value afterwards.
  const QString tag = std::exchange(FList->ForuTag, QString());
  FList->ReadInfoFind();
  FList->ForuTag = tag;
}

bool TRoutes::HideRow(bool IisInfo) {
  TDataModule *dm = FList->Dm();
  TClientDataSet &set = IisInfo ? dm->CDS_info : dm->CDS_infoFind;
  // Without a current record there is no publisher to hide; this is refused without a message.
  if (!set.Active() || set.IsEmpty() || set.RecNo() < 1) return false;
  TField *publisher = set.FindField(QStringLiteral("publisherUserId"));
  TField *corp = set.FindField(QStringLiteral("corporatename"));
  if (!publisher || publisher->IsNull()) return false;
  return HideCorp(publisher->AsLargeInt(), corp ? corp->AsString().trimmed() : QString());
}

// The refusals come before the question, so the user confirms only what can be done. An id of 0 or
// less is refused silently, the other cases with an error box.
bool TRoutes::HideCorp(qint64 IuserId, const QString &IcorpName) {
  EnsureMember();
  if (IuserId <= 0) return false;
  if (IuserId == FMember) {
    ErrorBox(QStringLiteral("不能屏蔽自已的公司！"), kHideCaption);
    return false;
  }
  if (FHiddenIds.contains(IuserId)) {
    ErrorBox(QStringLiteral("该公司已经屏蔽！"), kHideCaption);
    return false;
  }
  // With 199 hidden one more is accepted; with 200 the next is refused.
  if (int(FHidden.size()) >= TRouteStore::kMaxHidden) {
    ErrorBox(QStringLiteral("最多屏蔽%1家公司，请先取消部分屏蔽！").arg(TRouteStore::kMaxHidden), kHideCaption);
    return false;
  }
  const QString name =
      IcorpName.isEmpty() ? QStringLiteral("该公司") : QStringLiteral("【") + IcorpName + QStringLiteral("】");
  if (!AskOkCancel(QStringLiteral("是否确认屏蔽") + name + QStringLiteral("的所有信息？"), kHideCaption)) return false;
  Store().Hide(FMember, {IuserId, IcorpName});
  Reload();
  // The lists are read only after Reload, because their condition comes from the FHiddenWhere it
  // rebuilds.
  RereadLists();
  return true;
}

void TRoutes::Unhide(qint64 IuserId) {
  EnsureMember();
  Store().Unhide(FMember, IuserId);
  Reload();
  RereadLists();
}

void TRoutes::RereadLists() {
  FList->ReadInfo();
  FList->RereadFind();
}

// Each listing is announced once, for the first route with alerts on that it
// matches; one balloon and one sound per poll.
void TRoutes::OnNewRows(const TDataSet &Irows) {
  // Matching needs the member's own id, routes and hidden ids, all of which this call may replace.
  EnsureMember();
  std::vector<TRouteHit> hits = FMatcher.Match(Irows, FMember, FHiddenIds);
  // The same posting repeated in one poll is one line with its count.
  QStringList lines;
  QHash<QString, int> repeats;
  for (const TRouteHit &h : hits) {
    // A listing that comes again in a later poll is passed over by its id.
    if (FAnnounced.contains(h.InfoId)) continue;
    FAnnounced.insert(h.InfoId);
    const QString &route = FMatcher.Routes()[size_t(h.Route)].Name;
    FView->InfoModel->MarkRoute(h.InfoId, route);
    const QString line = HitText(route, h.DepartureName, h.DestinationName);
    // Only the first occurrence adds a line, so the lines keep the order of the hits.
    if (repeats[line]++ == 0) lines << line;
  }
  // The count is looked up before the line is changed, since the bare line is the key. Three equal
  // hits become one line ending in "（3条）".
  for (QString &line : lines)
    if (const int n = repeats.value(line); n > 1) line += QStringLiteral("（%1条）").arg(n);
  if (lines.isEmpty()) return;
  constexpr int kShown = 5;
  QString text = QStringList(lines.mid(0, kShown)).join(QLatin1Char('\n'));
  // Counts the lines left out, not the listings: 7 different lines show five and "另有2条新货源".
  if (lines.size() > kShown) text += QStringLiteral("\n另有%1条新货源").arg(lines.size() - kShown);
  if (Balloon)
    Balloon(BalloonTitle(), text);
  else
    qInfo().noquote() << BalloonTitle() << text;
  if (Sound) Sound();
  emit Announced(text);
}

}  // namespace vtl::board
