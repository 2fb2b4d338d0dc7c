/*
 * Builds two windows, one to save, open, rename, delete and switch alerts of routes, the other to
 * release hidden companies. Neither keeps data of its own: rows carry only an id, the actions go
 * to the shared routes object, and its Changed signal makes a visible window fill itself again. A
 * hidden window ignores that signal, because it is filled whenever it is shown. Filling replaces
 * the items, so handlers take the id out of an item before they start an action.
 */
#include "board/SavedRoutesWindow.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "board/Routes.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/Guard.h"

namespace vtl::board {

namespace {

QToolButton *NewButton(QWidget *Iparent, const char *Iname, const QString &Itext) {
  auto *b = new QToolButton(Iparent);
  b->setObjectName(QLatin1String(Iname));
  b->setText(Itext);
  b->setAccessibleName(Itext);
  b->setToolButtonStyle(Qt::ToolButtonTextOnly);
  return b;
}

// Where the items of both windows keep the route's or company's id.
constexpr int kIdRole = Qt::UserRole + 1;

}  // namespace

// ---- 我的路线 -------------------------------------------------------------------

TSavedRoutesWindow::TSavedRoutesWindow(TRoutes *Iroutes, QWidget *Iparent)
    : QWidget(Iparent, Qt::Window), FRoutes(Iroutes) {
  setObjectName(QStringLiteral("FrmRoutes"));
  setWindowTitle(QStringLiteral("我的路线"));
  setAccessibleName(QStringLiteral("我的路线"));
  resize(560, 380);
  auto *l = new QVBoxLayout(this);
  labCurrent = new QLabel(this);
  labCurrent->setObjectName(QStringLiteral("labCurrent"));
  ui::SetLiveLabel(labCurrent);
  l->addWidget(labCurrent);
  auto *saveRow = new QHBoxLayout;
  auto *nameCaption = new QLabel(QStringLiteral("路线名称："), this);
  txtRouteName = new QLineEdit(this);
  txtRouteName->setObjectName(QStringLiteral("txtRouteName"));
  txtRouteName->setAccessibleName(QStringLiteral("路线名称："));
  txtRouteName->setMaxLength(50);
  nameCaption->setBuddy(txtRouteName);
  butRouteSave = NewButton(this, "butRouteSave", QStringLiteral("保存当前路线"));
  saveRow->addWidget(nameCaption);
  saveRow->addWidget(txtRouteName, 1);
  saveRow->addWidget(butRouteSave);
  l->addLayout(saveRow);
  gridRoutes = new QTableWidget(0, 3, this);
  gridRoutes->setObjectName(QStringLiteral("gridRoutes"));
  gridRoutes->setAccessibleName(QStringLiteral("我的路线列表"));
  gridRoutes->setHorizontalHeaderLabels(
      {QStringLiteral("路线名称"), QStringLiteral("条件"), QStringLiteral("新货源提醒")});
  gridRoutes->setSelectionBehavior(QAbstractItemView::SelectRows);
  gridRoutes->setSelectionMode(QAbstractItemView::SingleSelection);
  gridRoutes->setEditTriggers(QAbstractItemView::NoEditTriggers);
  gridRoutes->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
  gridRoutes->verticalHeader()->hide();
  l->addWidget(gridRoutes, 1);
  auto *buttons = new QHBoxLayout;
  butRouteOpen = NewButton(this, "butRouteOpen", QStringLiteral("查看货源"));
  butRouteRename = NewButton(this, "butRouteRename", QStringLiteral("重命名"));
  butRouteDel = NewButton(this, "butRouteDel", QStringLiteral("删除路线"));
  butClose = NewButton(this, "butClose", QStringLiteral("关闭"));
  buttons->addWidget(butRouteOpen);
  buttons->addWidget(butRouteRename);
  buttons->addWidget(butRouteDel);
  buttons->addStretch(1);
  buttons->addWidget(butClose);
  l->addLayout(buttons);

  ui::ConnectGuarded(butRouteSave, &QToolButton::clicked, this, [this](bool) {
    // When the name is refused the text stays in the box, so the user can correct it.
    if (FRoutes->Save(txtRouteName->text())) {
      txtRouteName->clear();
      // By now Changed has refilled the grid. Routes are read in ID order, so the last one is
      // taken as the route just saved.
      SelectRoute(FRoutes->Routes().back().Id);
    }
  });
  ui::ConnectGuarded(butRouteOpen, &QToolButton::clicked, this, [this](bool) {
    if (const qint64 id = SelectedId()) FRoutes->Open(id);
  });
  // The name typed in the box becomes the selected route's new name.
  ui::ConnectGuarded(butRouteRename, &QToolButton::clicked, this, [this](bool) {
    // With no row selected the id is 0 and Rename is not called at all.
    if (const qint64 id = SelectedId(); id && FRoutes->Rename(id, txtRouteName->text())) {
      txtRouteName->clear();
      SelectRoute(id);
    }
  });
  ui::ConnectGuarded(butRouteDel, &QToolButton::clicked, this, [this](bool) {
    if (const qint64 id = SelectedId()) FRoutes->Remove(id);
  });
  connect(butClose, &QToolButton::clicked, this, &QWidget::close);
  connect(gridRoutes, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *Iitem) {
    // Fill sets check states too, and those must not be written back as the user's choice. Only
    // column 2 has a check box.
    if (FFilling || Iitem->column() != 2) return;
    // Id and state are copied first: SetAlert leads to Changed, and Fill then replaces this very
    // item.
    const qint64 id = Iitem->data(kIdRole).toLongLong();
    const bool on = Iitem->checkState() == Qt::Checked;
    ui::Guard([this, id, on] { FRoutes->SetAlert(id, on); });
  });
  connect(gridRoutes, &QTableWidget::cellDoubleClicked, this, [this](int, int Icol) {
    // Double clicks in the alert column belong to its check box and do not open the route.
    if (Icol == 2) return;
    ui::Guard([this] {
      if (const qint64 id = SelectedId()) FRoutes->Open(id);
    });
  });
  connect(FRoutes, &TRoutes::Changed, this, [this] {
    // ShowList fills the window before showing it, so a hidden one need not follow.
    if (isVisible()) Fill();
  });
}

void TSavedRoutesWindow::Fill() {
  // Remembered by id, since a route can move to another row when one above it is deleted.
  const qint64 selected = SelectedId();
  // Keeps the itemChanged handler from answering the cells set below with a SetAlert for each
  // route.
  FFilling = true;
  const std::vector<TRoute> &routes = FRoutes->Routes();
  gridRoutes->setRowCount(int(routes.size()));
  for (int r = 0; r < int(routes.size()); ++r) {
    const TRoute &route = routes[size_t(r)];
    auto *name = new QTableWidgetItem(route.Name);
    name->setData(kIdRole, route.Id);
    gridRoutes->setItem(r, 0, name);
    gridRoutes->setItem(r, 1, new QTableWidgetItem(TRoutes::Describe(route)));
    auto *alert = new QTableWidgetItem(route.Alert ? QStringLiteral("提醒") : QStringLiteral("不提醒"));
    alert->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    alert->setCheckState(route.Alert ? Qt::Checked : Qt::Unchecked);
    alert->setData(kIdRole, route.Id);
    gridRoutes->setItem(r, 2, alert);
  }
  FFilling = false;
  // If the route was deleted, SelectRoute finds no row for it and changes nothing.
  if (selected) SelectRoute(selected);
  ui::SetLiveText(labCurrent, QStringLiteral("当前选择：") + TRoutes::Describe(FRoutes->CurrentChoice()));
}

// Only the item in column 0 is asked, whichever cell of the row is current. 0 means no selection,
// and the buttons rely on that.
qint64 TSavedRoutesWindow::SelectedId() const {
  const int row = gridRoutes->currentRow();
  QTableWidgetItem *it = row >= 0 ? gridRoutes->item(row, 0) : nullptr;
  return it ? it->data(kIdRole).toLongLong() : 0;
}

void TSavedRoutesWindow::SelectRoute(qint64 Iid) {
  for (int r = 0; r < gridRoutes->rowCount(); ++r)
    if (QTableWidgetItem *it = gridRoutes->item(r, 0); it && it->data(kIdRole).toLongLong() == Iid)
      gridRoutes->setCurrentCell(r, 0);
}

// Suggests a name made of places and keyword, without the board, such as "北京→上海 钢材". The box cuts
// it at 50 characters.
void TSavedRoutesWindow::ShowForSave() {
  ShowList();
  const TRoute r = FRoutes->CurrentChoice();
  QString name = r.DepartureText + QStringLiteral("→") + r.DestinationText;
  if (!r.Keyword.isEmpty()) name += QLatin1Char(' ') + r.Keyword;
  txtRouteName->setText(name);
  // Selected and focused, so that typing replaces the suggestion at once.
  txtRouteName->selectAll();
  txtRouteName->setFocus();
}

// Over the middle of the main window, where the user's eyes are.
static void Centre(QWidget *Iwindow) {
  // A window that is already open stays where the user moved it. With the owner's centre at (500,
  // 400), a window of 560 by 380 goes to (220, 210).
  if (QWidget *owner = Iwindow->parentWidget(); owner && !Iwindow->isVisible())
    Iwindow->move(owner->geometry().center() - QPoint(Iwindow->width() / 2, Iwindow->height() / 2));
}

void TSavedRoutesWindow::ShowList() {
  Fill();
  // Has to come before show(), because Centre leaves a visible window alone.
  Centre(this);
  show();
  raise();
  activateWindow();
}

// ---- 屏蔽的公司 ----------------------------------------------------------------

THiddenCompaniesWindow::THiddenCompaniesWindow(TRoutes *Iroutes, QWidget *Iparent)
    : QWidget(Iparent, Qt::Window), FRoutes(Iroutes) {
  setObjectName(QStringLiteral("FrmHideCorps"));
  setWindowTitle(QStringLiteral("屏蔽的公司"));
  setAccessibleName(QStringLiteral("屏蔽的公司"));
  resize(360, 320);
  auto *l = new QVBoxLayout(this);
  labHideNum = new QLabel(this);
  labHideNum->setObjectName(QStringLiteral("labHideNum"));
  ui::SetLiveLabel(labHideNum);
  l->addWidget(labHideNum);
  lstHideCorps = new QListWidget(this);
  lstHideCorps->setObjectName(QStringLiteral("lstHideCorps"));
  lstHideCorps->setAccessibleName(QStringLiteral("已屏蔽的公司"));
  l->addWidget(lstHideCorps, 1);
  auto *buttons = new QHBoxLayout;
  butUnhide = NewButton(this, "butUnhide", QStringLiteral("取消屏蔽"));
  butClose = NewButton(this, "butClose", QStringLiteral("关闭"));
  buttons->addWidget(butUnhide);
  buttons->addStretch(1);
  buttons->addWidget(butClose);
  l->addLayout(buttons);
  ui::ConnectGuarded(butUnhide, &QToolButton::clicked, this, [this](bool) {
    QListWidgetItem *it = lstHideCorps->currentItem();
    // The id is passed by value; Unhide leads to Changed, and the refill then deletes the item it
    // came from.
    if (it) FRoutes->Unhide(it->data(kIdRole).toLongLong());
  });
  connect(butClose, &QToolButton::clicked, this, &QWidget::close);
  connect(FRoutes, &TRoutes::Changed, this, [this] {
    if (isVisible()) Fill();
  });
}

void THiddenCompaniesWindow::Fill() {
  lstHideCorps->clear();
  const std::vector<THiddenCorp> &hidden = FRoutes->Hidden();
  for (const THiddenCorp &h : hidden) {
    // A company stored without a name is listed by its id, for example "会员37".
    const QString name = h.CorpName.isEmpty() ? QStringLiteral("会员%1").arg(h.UserId) : h.CorpName;
    auto *it = new QListWidgetItem(name, lstHideCorps);
    it->setData(kIdRole, h.UserId);
  }
  // The first entry is selected after each fill, so the button has a target while the list is not
  // empty.
  if (lstHideCorps->count() > 0) lstHideCorps->setCurrentRow(0);
  // Three hidden companies read "共屏蔽3家公司（最多200家）"; the limit is the one HideCorp enforces.
  ui::SetLiveText(labHideNum,
                  QStringLiteral("共屏蔽%1家公司（最多%2家）").arg(hidden.size()).arg(TRouteStore::kMaxHidden));
}

void THiddenCompaniesWindow::ShowList() {
  Fill();
  Centre(this);
  show();
  raise();
  activateWindow();
}

}  // namespace vtl::board
