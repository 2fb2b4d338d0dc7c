/*
 * Shows members in three stacked pages whose grids share one data source. A find, a filter or a
 * change of face sets WhereStr and calls readUserInfoList, which restarts the paged reader. The
 * reader takes its SQL from the Statement callback and hands the rows to MergePage, which fills
 * the shared sets and asks for the count; Counted then sets the paging buttons and labels. The row
 * actions work on the current row of the shared set, not on a grid. A second worker fetches the
 * counters of the statistics page.
 */
#include "admin/MemberListWindow.h"

#include <QDateTime>
#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <stdexcept>
#include <utility>

#include "admin/MemberWindow.h"
#include "admin/UserSql.h"
#include "local/DataModule.h"
#include "local/DataSetPool.h"
#include "platform/core/BackgroundWorker.h"
#include "platform/core/Dialogs.h"
#include "platform/core/Paging.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/DataSetTableModel.h"
#include "platform/ui/Guard.h"
#include "remote/QueryFacade.h"
#include "session/SessionState.h"

namespace vtl {

TMemberListWindow *GMemberListWindow = nullptr;

using ui::TDataSetTableModel;
using ui::TGridColumn;
using ui::TGridLookup;

namespace {

// Stands in each counter label until ApplyStatistics has real numbers.
const QString kNoCounter = QStringLiteral("---");

// The member grids: "缴费情况" reads 已交 / 未交 instead of the boolean.
class TUserGridModel : public TDataSetTableModel {
 public:
  using TDataSetTableModel::TDataSetTableModel;
  // Replaces only the display and accessible texts of the Fee column, so the screen and a screen
  // reader get the same words. The value is asked from the base class under Qt::EditRole, which
  // this override does not alter. A null gives an empty text, true gives 已交 and false gives 未交.
  QVariant data(const QModelIndex &Iindex, int Irole) const override {
    if (Irole == Qt::DisplayRole || Irole == Qt::AccessibleTextRole) {
      const int field = FieldIndexOf(Iindex.column());
      TDataSet *ds = DataSet();
      if (ds && field >= 0 && ds->Fields(field)->FieldName().compare(QLatin1String("Fee"), Qt::CaseInsensitive) == 0) {
        const QVariant v = TDataSetTableModel::data(Iindex, Qt::EditRole);
        if (v.isNull() || !v.isValid()) return QString();
        return v.toBool() ? QStringLiteral("已交") : QStringLiteral("未交");
      }
    }
    return TDataSetTableModel::data(Iindex, Irole);
  }
};

QLabel *NewLabel(QWidget *Iparent, const char *Iname, const QString &Itext) {
  auto *l = new QLabel(Itext, Iparent);
  l->setObjectName(QLatin1String(Iname));
  return l;
}

// The main window's status panel and host pages, found by name from a
// docked window; absent when the list is not docked.
template <typename T>
T *HostControl(const QWidget *Iwidget, const char *Iname) {
  // window() returns the widget itself when it is a top-level window, so that case means the list
  // is not docked. The result is also null when the host has no such child, and callers must test
  // it.
  const QWidget *top = Iwidget->window();
  if (!top || top == Iwidget) return nullptr;
  return top->findChild<T *>(QLatin1String(Iname));
}

// A masked line edit returns its separators even when nothing was typed: the date mask then gives
// "-- ::", which is not an empty string. Removing dashes, colons and spaces leaves nothing only if
// no digit was entered.
bool EmptyMask(const QString &Itext) {
  QString s = Itext;
  s.remove(QLatin1Char('-')).remove(QLatin1Char(':')).remove(QLatin1Char(' '));
  return s.isEmpty();
}

}  // namespace

TMemberListWindow::TMemberListWindow(QWidget *Iparent) : QDialog(Iparent) {
  setObjectName(QStringLiteral("FrmUserInfoList"));
  setWindowTitle(QStringLiteral("会员管理"));
  setAccessibleName(windowTitle());
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  layout->addWidget(BuildTop());
  pgUserInfo = new QStackedWidget(this);
  pgUserInfo->setObjectName(QStringLiteral("pgUserInfo"));
  // The page tabs are hidden: the main window chooses the page.
  pgUserInfo->addWidget(BuildAdminPage());
  // The order of the three addWidget calls fixes the page indexes: 0 administration, 1 directory,
  // 2 statistics. ShowFace casts its face to this index, CurrentGrid and RowDoubleClicked test it,
  // and BuildBar is called with the same numbers, so a new page has to be fitted into all of them.
  pgUserInfo->addWidget(BuildDirectoryPage());
  pgUserInfo->addWidget(BuildStatisticsPage());
  layout->addWidget(pgUserInfo, 1);
  // Needs the three models, which exist only once the page builders have run. The two calls that
  // switch the controls off likewise loop over the bars and buttons filled there.
  SetColumns();
  WireWorkers();
  SetBarsEnabled(false);
  // The buttons are disabled apart from their bars. In Qt, enabling a parent does not enable a
  // child that was disabled itself, so paging stays off when a bar comes back, until Counted finds
  // at least two pages.
  SetPageButtons(false);
}

// FPages is a child of this window, but Qt deletes children in the base destructor, after the
// members of this class are gone. Deleting it here lets its callbacks end while WhereStr and the
// labels still exist. The global pointer is cleared only if it names this window, so another
// instance stays registered.
TMemberListWindow::~TMemberListWindow() {
  // The bodies use this window: they end before it goes.
  delete FPages;
  FStatistics.reset();
  if (GMemberListWindow == this) GMemberListWindow = nullptr;
}

QWidget *TMemberListWindow::BuildTop() {
  auto *top = new QWidget(this);
  top->setObjectName(QStringLiteral("RzPanel1"));
  auto *row = new QHBoxLayout(top);
  row->setContentsMargins(6, 4, 6, 4);
  const QString caption = QStringLiteral("按会员姓名或公司名称查找");
  row->addWidget(NewLabel(top, "labFind", caption));
  txtFindName = new QLineEdit(top);
  txtFindName->setObjectName(QStringLiteral("txtFindName"));
  txtFindName->setAccessibleName(caption);
  row->addWidget(txtFindName, 1);
  butFind = ui::NamedButton(top, QStringLiteral("butFind"), QStringLiteral("查找"));
  row->addWidget(butFind);
  ui::ConnectGuarded(butFind, &QPushButton::clicked, this, [this](auto &&...) { butFindClick(); });
  ui::ConnectGuarded(txtFindName, &QLineEdit::returnPressed, this, [this](auto &&...) { butFindClick(); });
  return top;
}

QTableView *TMemberListWindow::BuildGrid(const char *Iname, const QString &Icaption, TDataSetTableModel *&Imodel,
                                         QWidget *Iparent) {
  auto *grid = new QTableView(Iparent);
  grid->setObjectName(QLatin1String(Iname));
  grid->setAccessibleName(Icaption);
  grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->verticalHeader()->hide();
  grid->horizontalHeader()->setStretchLastSection(true);
  // The model is handed back through the Imodel reference, so the caller's member is set before
  // SetColumns uses it. The grid is its parent and deletes it.
  Imodel = new TUserGridModel(grid);
  Imodel->SetReadOnly(true);
  Imodel->SetKeyField(QStringLiteral("UserID"));
  grid->setModel(Imodel);
  // setModel gives the view a new selection model, so selectionModel() must be read after it.
  // Taken earlier, it would not be the one the grid uses with this model.
  Imodel->SetSelectionModel(grid->selectionModel());
  ui::ConnectGuarded(grid, &QTableView::doubleClicked, this, [this](auto &&...) { RowDoubleClicked(); });
  return grid;
}

// Ipage is both the suffix of the object names and the index into PageButtons, labPage and Bars:
// page 1 gives panBar1, butFirst1 and labPage1. The stretch comes last, so buttons added by the
// page builders end up at the right edge. The layout has to stay a QHBoxLayout, because two of the
// builders cast it to that type.
QWidget *TMemberListWindow::BuildBar(int Ipage, QWidget *Iparent) {
  auto *bar = new QWidget(Iparent);
  bar->setObjectName(QStringLiteral("panBar%1").arg(Ipage));
  auto *row = new QHBoxLayout(bar);
  row->setContentsMargins(4, 2, 4, 2);
  static const char *const kNames[4] = {"butFirst", "butPrior", "butNext", "butLast"};
  static const char *const kCaptions[4] = {"首页", "上一页", "下一页", "尾页"};
  static const TMove kMoves[4] = {MoveFirst, MovePrior, MoveNext, MoveLast};
  for (int i = 0; i < 4; ++i) {
    QPushButton *b =
        ui::NamedButton(bar, QLatin1String(kNames[i]) + QString::number(Ipage), QString::fromUtf8(kCaptions[i]));
    PageButtons[size_t(Ipage)][size_t(i)] = b;
    row->addWidget(b);
    // The lambda outlives this loop, so it takes its own copy of the move; a reference to the
    // local would dangle by the time of the click.
    const TMove m = kMoves[i];
    ui::ConnectGuarded(b, &QPushButton::clicked, this, [this, m](auto &&...) { MovePage(m); });
  }
  QLabel *label = NewLabel(bar, "", QStringLiteral("第 0 页"));
  label->setObjectName(QStringLiteral("labPage%1").arg(Ipage));
  ui::SetLiveLabel(label);
  label->setAccessibleDescription(QStringLiteral("页码"));
  labPage[size_t(Ipage)] = label;
  row->addWidget(label);
  row->addStretch();
  Bars[size_t(Ipage)] = bar;
  return bar;
}

QWidget *TMemberListWindow::BuildAdminPage() {
  auto *page = new QWidget(this);
  page->setObjectName(QStringLiteral("tabUserInfo"));
  page->setAccessibleName(QStringLiteral("会员管理"));
  auto *layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  FMemberGrid = BuildGrid("cxGridUserInfo", QStringLiteral("会员列表"), FAdminModel, page);
  layout->addWidget(FMemberGrid, 1);
  QWidget *bar = BuildBar(0, page);
  // The cast holds because BuildBar creates this layout as a QHBoxLayout.
  auto *row = static_cast<QHBoxLayout *>(bar->layout());
  butAdd = ui::NamedButton(bar, QStringLiteral("butAdd"), QStringLiteral("新增"));
  butDel = ui::NamedButton(bar, QStringLiteral("butDel"), QStringLiteral("删除"));
  butEdit = ui::NamedButton(bar, QStringLiteral("butEdit"), QStringLiteral("修改"));
  QPushButton *close = ui::NamedButton(bar, QStringLiteral("butClose0"), QStringLiteral("关闭"));
  for (QPushButton *b : {butAdd, butDel, butEdit, close}) row->addWidget(b);
  ui::ConnectGuarded(butAdd, &QPushButton::clicked, this, [this](auto &&...) { butAddClick(); });
  ui::ConnectGuarded(butDel, &QPushButton::clicked, this, [this](auto &&...) { butDelClick(); });
  ui::ConnectGuarded(butEdit, &QPushButton::clicked, this, [this](auto &&...) { butEditClick(); });
  ui::ConnectGuarded(close, &QPushButton::clicked, this, [this](auto &&...) { CloseList(); });
  layout->addWidget(bar);
  return page;
}

QWidget *TMemberListWindow::BuildDirectoryPage() {
  auto *page = new QWidget(this);
  page->setObjectName(QStringLiteral("tabQiYe"));
  page->setAccessibleName(QStringLiteral("企业库"));
  auto *layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  FCompanyGrid = BuildGrid("cxGridQiYe", QStringLiteral("企业库"), FDirectoryModel, page);
  layout->addWidget(FCompanyGrid, 1);
  QWidget *bar = BuildBar(1, page);
  auto *row = static_cast<QHBoxLayout *>(bar->layout());
  butUserInfo = ui::NamedButton(bar, QStringLiteral("butUserInfo"), QStringLiteral("查看名片"));
  FAddFriend = ui::NamedButton(bar, QStringLiteral("RzBitBtn14"), QStringLiteral("加为好友"));
  FSendMessage = ui::NamedButton(bar, QStringLiteral("RzBitBtn15"), QStringLiteral("发送消息"));
  QPushButton *close = ui::NamedButton(bar, QStringLiteral("butClose1"), QStringLiteral("关闭"));
  for (QPushButton *b : {butUserInfo, FAddFriend, FSendMessage, close}) row->addWidget(b);
  ui::ConnectGuarded(butUserInfo, &QPushButton::clicked, this, [this](auto &&...) { butUserInfoClick(); });
  ui::ConnectGuarded(FAddFriend, &QPushButton::clicked, this, [this](auto &&...) { AddFriendClick(); });
  ui::ConnectGuarded(FSendMessage, &QPushButton::clicked, this, [this](auto &&...) { SendMessageClick(); });
  ui::ConnectGuarded(close, &QPushButton::clicked, this, [this](auto &&...) { CloseList(); });
  layout->addWidget(bar);
  return page;
}

QWidget *TMemberListWindow::BuildStatisticsPage() {
  auto *page = new QWidget(this);
  page->setObjectName(QStringLiteral("tabOnline"));
  page->setAccessibleName(QStringLiteral("会员在线统计"));
  auto *layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  auto *counters = new QWidget(page);
  counters->setObjectName(QStringLiteral("panCounters"));
  auto *crow = new QHBoxLayout(counters);
  // Adds a caption and a value label side by side and returns the value label, so that
  // ApplyStatistics can write to it later. The caption is also passed to SetLiveLabel, as the
  // number alone would not say what it counts.
  const auto counter = [&](const char *Iname, const QString &Icaption) {
    auto *caption = new QLabel(Icaption, counters);
    caption->setObjectName(QLatin1String(Iname) + QStringLiteral("Caption"));
    crow->addWidget(caption);
    QLabel *l = NewLabel(counters, Iname, kNoCounter);
    ui::SetLiveLabel(l, Icaption);
    crow->addWidget(l);
    return l;
  };
  labRegNum = counter("labRegNum", QStringLiteral("注册人数："));
  labOnlineNum = counter("labOnlineNum", QStringLiteral("目前在线人数："));
  labInfoNum = counter("labInfoNum", QStringLiteral("今日信息数："));
  labInfoOldNum = counter("labInfoOldNum", QStringLiteral("历史信息数："));
  labTodayNum = counter("labTodayNum", QStringLiteral("今日登录人数："));
  crow->addStretch();
  layout->addWidget(counters);

  auto *filter = new QWidget(page);
  filter->setObjectName(QStringLiteral("panTongJi"));
  auto *frow = new QHBoxLayout(filter);
  const auto dateEdit = [&](const char *Iname, const QString &Icaption) {
    auto *e = new QLineEdit(filter);
    e->setObjectName(QLatin1String(Iname));
    e->setAccessibleName(Icaption);
    // In a Qt input mask "0" allows a digit but does not require one, so the field can be left
    // empty or half filled. The mask does not check the calendar either; butTongJiClick does both
    // checks.
    e->setInputMask(QStringLiteral("0000-00-00 00:00:00"));
    e->setMinimumWidth(150);
    return e;
  };
  const auto hoursEdit = [&](const char *Iname, const QString &Icaption) {
    auto *e = new QSpinBox(filter);
    e->setObjectName(QLatin1String(Iname));
    e->setAccessibleName(Icaption);
    // A new spin box starts at 0, and butTongJiClick takes 0 in endtimes as not entered. The lower
    // bound must therefore stay at 0 for that test to work.
    e->setRange(0, 10000);
    return e;
  };
  frow->addWidget(NewLabel(filter, "labLoginTime", QStringLiteral("登录时间：")));
  beginDate = dateEdit("beginDate", QStringLiteral("登录时间从"));
  frow->addWidget(beginDate);
  frow->addWidget(NewLabel(filter, "labTo1", QStringLiteral("至")));
  enddate = dateEdit("enddate", QStringLiteral("登录时间至"));
  frow->addWidget(enddate);
  frow->addWidget(NewLabel(filter, "labOnlineTimes", QStringLiteral("在线时长：")));
  begintimes = hoursEdit("begintimes", QStringLiteral("在线时长从"));
  frow->addWidget(begintimes);
  frow->addWidget(NewLabel(filter, "labTo2", QStringLiteral("至")));
  endtimes = hoursEdit("endtimes", QStringLiteral("在线时长至"));
  frow->addWidget(endtimes);
  butTongJi = ui::NamedButton(filter, QStringLiteral("butTongJi"), QStringLiteral("统计"));
  butOnline = ui::NamedButton(filter, QStringLiteral("butOnline"), QStringLiteral("显示在线会员"));
  frow->addWidget(butTongJi);
  frow->addWidget(butOnline);
  frow->addStretch();
  ui::ConnectGuarded(butTongJi, &QPushButton::clicked, this, [this](auto &&...) { butTongJiClick(); });
  ui::ConnectGuarded(butOnline, &QPushButton::clicked, this, [this](auto &&...) { butOnlineClick(); });
  layout->addWidget(filter);

  FOnlineGrid = BuildGrid("cxGridOnline", QStringLiteral("会员在线统计"), FOnlineModel, page);
  layout->addWidget(FOnlineGrid, 1);
  QWidget *bar = BuildBar(2, page);
  QPushButton *close = ui::NamedButton(bar, QStringLiteral("butClose2"), QStringLiteral("关闭"));
  bar->layout()->addWidget(close);
  ui::ConnectGuarded(close, &QPushButton::clicked, this, [this](auto &&...) { CloseList(); });
  layout->addWidget(bar);
  return page;
}

void TMemberListWindow::SetColumns() {
  // The lookup sets belong to the data module. Without a module the pointers are null and the
  // columns are still defined, but no data source is attached at the end.
  TDataSet *vip = GDataModule ? static_cast<TDataSet *>(&GDataModule->Q_VVip) : nullptr;
  TDataSet *kinds = GDataModule ? static_cast<TDataSet *>(&GDataModule->Q_VVIPLeiXing) : nullptr;
  TDataSet *places = GDataModule ? static_cast<TDataSet *>(&GDataModule->Q_LoopDeparture) : nullptr;
  TDataSet *boards = GDataModule ? static_cast<TDataSet *>(&GDataModule->Q_Foruminfo) : nullptr;
  const TGridLookup level{vip, QStringLiteral("VipID"), QStringLiteral("VIP")};
  // Level and right search the same set by the same key and differ only in the field they return.
  // That is how the single VipID field can fill two columns of the administration grid.
  const TGridLookup right{vip, QStringLiteral("VipID"), QStringLiteral("privilege")};
  const TGridLookup kind{kinds, QStringLiteral("ID"), QStringLiteral("VIPLeiXing")};
  const TGridLookup place{places, QStringLiteral("AddrID"), QStringLiteral("AddrFullName")};
  const TGridLookup board{boards, QStringLiteral("ForuminfoID"), QStringLiteral("Foruminfo")};
  FAdminModel->SetColumns({
      {QStringLiteral("UserID"), QStringLiteral("会员ID"), false},
      {QStringLiteral("UserName"), QStringLiteral("会员姓名")},
      {QStringLiteral("corporatename"), QStringLiteral("公司名称")},
      {QStringLiteral("sex"), QStringLiteral("性别"), false},
      {QStringLiteral("VipID"), QStringLiteral("会员等级"), true, true, level},
      {QStringLiteral("VipID"), QStringLiteral("会员权限"), true, true, right},
      {QStringLiteral("VIPEndTime"), QStringLiteral("会员到期时间")},
      {QStringLiteral("RegDate"), QStringLiteral("会员注册日期")},
      {QStringLiteral("LeiJiJE"), QStringLiteral("累计交费")},
      {QStringLiteral("Fee"), QStringLiteral("缴费情况")},
      {QStringLiteral("VipType"), QStringLiteral("会员类型"), true, true, kind},
      {QStringLiteral("AddrId"), QStringLiteral("会员所在地区"), false, true, place},
  });
  FDirectoryModel->SetColumns({
      {QStringLiteral("UserID"), QStringLiteral("会员ID"), false},
      {QStringLiteral("Foruminfo1"), QStringLiteral("版块"), true, true, board},
      {QStringLiteral("Foruminfo2"), QStringLiteral("二级版块"), true, true, board},
      {QStringLiteral("corporatename"), QStringLiteral("公司名称")},
      {QStringLiteral("UserName"), QStringLiteral("会员姓名")},
      {QStringLiteral("contactperson"), QStringLiteral("联系人")},
      {QStringLiteral("sex"), QStringLiteral("性别"), false},
      {QStringLiteral("mobile"), QStringLiteral("手机")},
      {QStringLiteral("FAX"), QStringLiteral("传真")},
      {QStringLiteral("AddrId"), QStringLiteral("会员所在地区"), true, true, place},
  });
  FOnlineModel->SetColumns({
      {QStringLiteral("UserID"), QStringLiteral("会员ID"), false},
      {QStringLiteral("Foruminfo1"), QStringLiteral("版块"), true, true, board},
      {QStringLiteral("Foruminfo2"), QStringLiteral("二级版块"), true, true, board},
      {QStringLiteral("corporatename"), QStringLiteral("公司名称")},
      {QStringLiteral("UserName"), QStringLiteral("会员姓名")},
      {QStringLiteral("AddrId"), QStringLiteral("地区"), true, true, place},
      {QStringLiteral("LastLoginTime"), QStringLiteral("最新上线")},
      {QStringLiteral("LastOnlineTimes"), QStringLiteral("在线时长")},
      {QStringLiteral("onlineTimes"), QStringLiteral("总在线时长")},
      {QStringLiteral("LastLoginTime"), QStringLiteral("登录时间")},
      {QStringLiteral("InfoNum"), QStringLiteral("发布信息数")},
      {QStringLiteral("bargainNum"), QStringLiteral("成交信息数")},
  });
  // The three models get the same source, so one page read feeds whichever grid is showing, and
  // the current row is common to them all.
  if (GDataModule)
    for (TDataSetTableModel *m : {FAdminModel, FDirectoryModel, FOnlineModel})
      m->SetDataSource(&GDataModule->DS_UserInfo);
}

// ---- workers --------------------------------------------------------------

void TMemberListWindow::WireWorkers() {
  FPages = new client::TPagedReader(QStringLiteral("BMDReadInfo"), QStringLiteral("BMDInfoNum"), this);
  FPages->PageRows().Name = QStringLiteral("CDS_InfoFindTemp");
  // Called with false for a page and true for its count. Both use the same WhereStr, so the number
  // of pages matches the rows listed. The text is built at the call, so a filter must be set
  // before the read is started.
  FPages->Statement = [this](bool IdoCount) {
    return admin::UserPageSql(IdoCount, FPages->PageSize, FPages->CurrentPage, admin::ActiveWhere(WhereStr));
  };
  FPages->OnReadStart = [this](bool IdoCount) {
    // Only a page read disables the bars. The count is requested from MergePage, after the rows
    // are in place, and the member can go on working with them meanwhile.
    if (!IdoCount) SetBarsEnabled(false);
    SetPanInfo(QStringLiteral("下载数据中..."));
  };
  FPages->OnPage = [this](TClientDataSet &Ipage) { MergePage(Ipage); };
  FPages->OnCount = [this] { Counted(); };
  FPages->OnReadEnd = [this](bool IdoCount) {
    if (!IdoCount) SetPanInfo(QStringLiteral("下载数据完成!"));
  };
  // A failed read leaves the bars usable for another try.
  FPages->OnIdle = [this] { SetBarsEnabled(true); };

  FStatistics = std::make_unique<TBackgroundWorker>();
  FStatistics->setObjectName(QStringLiteral("BMDThread1"));
  FStatistics->OnError = [](const QString &Itext) { qWarning().noquote() << "BMDThread1 failed:" << Itext; };
  // Runs on the worker: UpdateUserInfo is executed first, so that GetIntiInfo reads the counters
  // after it. The labels and globals are touched only inside Synchronize. FStatTemp is used by one
  // run at a time, because StartStatistics does not start the worker while it is running.
  FStatistics->OnExecute = [this](TBackgroundWorker &Iw) {
    remote::TQueryFacade *helper = remote::GQueryFacade.get();
    if (!helper) throw std::runtime_error("no data connection");
    helper->MyExec(QStringLiteral("exec UpdateUserInfo"));
    helper->OpenDataset(&FStatTemp, QStringLiteral("exec GetIntiInfo"));
    Iw.Synchronize([this] { ApplyStatistics(&FStatTemp); });
  };
}

void TMemberListWindow::SetPanInfo(const QString &Itext) {
  // An undocked list has no host panel, and the text is then dropped.
  if (QLabel *pan = HostControl<QLabel>(this, "panInfo")) pan->setText(Itext);
}

void TMemberListWindow::SetBarsEnabled(bool Ion) {
  for (QWidget *b : Bars) b->setEnabled(Ion);
}

void TMemberListWindow::SetPageButtons(bool Ion) {
  for (auto &bar : PageButtons)
    for (QPushButton *b : bar) b->setEnabled(Ion);
}

void TMemberListWindow::MergePage(TClientDataSet &Ipage) {
  TClientDataSet &list = GDataModule->CDS_UserInfo;
  // The list set is filled before the data source is pointed at it, and the search for the
  // bookmarked member below needs the new rows.
  list.SetData(Ipage);
  GDataModule->DS_UserInfo.SetDataSet(&list);
  // The member window owns the record while it edits or inserts it.
  TClientDataSet &record = GDataModule->CDS_VUserInfo;
  if (record.State() != dsEdit && record.State() != dsInsert) record.SetData(Ipage);
  // bkUserId is the member whose card was opened last, with 0 for none. New data loses the old
  // position, so the row is searched again by id; if the member is not on this page, nothing more
  // is done.
  if (bkUserId != 0 && list.Locate(QStringLiteral("UserId"), bkUserId)) {
    // The model follows the set's current row into the grid.
  }
  if (!list.IsEmpty()) SetBarsEnabled(true);
  CurrentGrid()->resizeColumnsToContents();
  // The count comes after the merge, so the rows appear without waiting for it. Until Counted
  // runs, the labels and paging buttons keep their former state.
  FPages->ReadCount();
}

void TMemberListWindow::Counted() {
  // With one page or none there is nowhere to move, so the buttons go off. CurrentPage counts from
  // 0 and the label from 1: CurrentPage 0 with AllPages 5 is shown as page 1 of 5. The labels of
  // all three bars are written, so a hidden page is up to date too.
  SetPageButtons(FPages->AllPages >= 2);
  for (QLabel *l : labPage) ui::SetLiveText(l, PageOfPages(FPages->CurrentPage + 1, FPages->AllPages));
}

void TMemberListWindow::ApplyStatistics(TClientDataSet *Iinfo) {
  // A closed or empty result leaves the previous numbers standing instead of blanking them.
  if (!Iinfo->Active() || Iinfo->IsEmpty()) return;
  const auto text = [Iinfo](const char *Iname) { return Iinfo->FieldByName(QLatin1String(Iname))->AsString(); };
  ui::SetLiveText(labRegNum, text("RegNum"));
  ui::SetLiveText(labOnlineNum, text("onlinenum"));
  ui::SetLiveText(labInfoNum, text("infoNum"));
  ui::SetLiveText(labInfoOldNum, text("infooldNum"));
  ui::SetLiveText(labTodayNum, text("todaynum"));
  GRegNum = text("RegNum");
  GOnlineNum = text("onlinenum");
  GInfoNum = text("infoNum");
  GInfoOldNum = text("infooldNum");
  // The hook runs last, when the globals already hold the new numbers. The data module's host or
  // the hook itself may be unset, so both are tested.
  if (MainHost() && MainHost()->Hooks.ShowTotalUsers) MainHost()->Hooks.ShowTotalUsers();
}

// ---- showing and closing ----------------------------------------------------

void TMemberListWindow::ShowFace(TMemberListFace Iface) {
  // The enum value is used directly as the stack index, so its order must match the pages. Filter,
  // bookmark and online switch are reset before the read, as the read would otherwise use the
  // former face's WhereStr. The button caption is reset with FShowOnline, since it names what the
  // next click will do.
  FFace = Iface;
  pgUserInfo->setCurrentIndex(int(Iface));
  WhereStr.clear();
  bkUserId = 0;
  FShowOnline = false;
  butOnline->setText(QStringLiteral("显示在线会员"));
  butOnline->setAccessibleName(butOnline->text());
  show();
  readUserInfoList();
}

void TMemberListWindow::readUserInfoList() {
  // The connection is checked before the reader starts. Restart is for a new filter or face; to
  // reread the page being shown, ShowPageData calls ReadPage without it.
  if (MainHost()) MainHost()->checkConned();
  FPages->Restart(admin::kUserPageSize);
  FPages->ReadPage();
}

void TMemberListWindow::ShowPageData() { FPages->ReadPage(); }

void TMemberListWindow::StartStatistics() {
  // A request during a run is dropped, not queued. This also keeps two runs from sharing
  // FStatTemp.
  if (!FStatistics->Running()) FStatistics->Start();
}

void TMemberListWindow::CloseList() {
  // Closing the shared set takes the rows from all three grids, so reopening goes through a fresh
  // read. The host's pgMain and pgInfo then return to their first page; when undocked there is
  // nothing to switch.
  GDataModule->CDS_UserInfo.Close();
  close();
  for (const char *name : {"pgMain", "pgInfo"})
    if (auto *pages = HostControl<QStackedWidget>(this, name)) pages->setCurrentIndex(0);
}

void TMemberListWindow::MovePage(TMove Imove) {
  if (MainHost()) MainHost()->checkConned();
  FPages->Move(Imove);
}

void TMemberListWindow::butFindClick() {
  // The new condition replaces the whole WhereStr: name search, statistics and online filter do
  // not add up. The read starts over from the first page, as the old page number may not exist in
  // the new result.
  WhereStr = admin::FindWhere(txtFindName->text());
  readUserInfoList();
}

// ---- rows -------------------------------------------------------------------

QTableView *TMemberListWindow::CurrentGrid() const {
  // The cases must follow the order in which the constructor added the pages.
  switch (pgUserInfo->currentIndex()) {
    case 1:
      return FCompanyGrid;
    case 2:
      return FOnlineGrid;
    default:
      return FMemberGrid;
  }
}

int TMemberListWindow::CurrentUserId() const {
  // Reads the current row of the shared set, which the grids' models follow. 0 means no member:
  // the set is closed or empty, or UserId is missing or null. Callers must test for 0 before using
  // the id.
  TClientDataSet &list = GDataModule->CDS_UserInfo;
  if (!list.Active() || list.IsEmpty()) return 0;
  TField *f = list.FindField(QStringLiteral("UserId"));
  return f && !f->IsNull() ? f->AsInteger() : 0;
}

void TMemberListWindow::RowDoubleClicked() {
  // All three grids are connected here. On the administration page a double click edits the
  // member, on the other two it opens the card.
  if (pgUserInfo->currentIndex() == 0)
    butEditClick();
  else
    butUserInfoClick();
}

void TMemberListWindow::butAddClick() { OpenNewMember(); }

void TMemberListWindow::butEditClick() {
  const int id = CurrentUserId();
  if (id == 0) {
    ErrorBox(QStringLiteral("没有找到相关的会员信息！"), QStringLiteral("搜索会员"));
    return;
  }
  OpenMemberEdit(id);
}

void TMemberListWindow::butDelClick() {
  const int id = CurrentUserId();
  if (id == 0) return;
  if (!AskOkCancel(QStringLiteral("是否确认删除？"), QStringLiteral("删除确认"))) return;
  // The delete runs first, so the page read after it no longer counts on the row. The grid is
  // refreshed from the server rather than by removing the row locally, and the current page number
  // is kept.
  remote::GQueryFacade->ExecAnSql(admin::DeleteUserSql(id));
  // A read running now is followed by this one.
  ShowPageData();
}

void TMemberListWindow::butUserInfoClick() {
  const int id = CurrentUserId();
  if (id == 0) return;
  TClientDataSet &record = GDataModule->CDS_VUserInfo;
  // The record set holds the page unless a member window used it since.
  if (record.State() == dsEdit || record.State() == dsInsert) record.Cancel();
  // If the member is not in the record set, the set is refilled from the listed page and searched
  // again. The test further down is the one that decides, so the card opens only with the cursor
  // on the chosen member.
  if (!record.Active() || !record.Locate(QStringLiteral("UserId"), id)) {
    record.SetData(GDataModule->CDS_UserInfo);
    record.Locate(QStringLiteral("UserId"), id);
  }
  GDataModule->DS_VUserInfo.SetDataSet(&record);
  if (record.IsEmpty() || !record.Locate(QStringLiteral("UserId"), id)) {
    ErrorBox(QStringLiteral("没有找到相关的会员信息！"), QStringLiteral("搜索会员"));
    return;
  }
  // Kept for MergePage, which goes back to this member after the next page read.
  bkUserId = id;
  OpenMemberCard();
}

void TMemberListWindow::AddFriendClick() {
  GFormCaption = QStringLiteral("加为好友");
  const int id = CurrentUserId();
  if (id == 0) return;
  TClientDataSet &friends = GDataModule->CDS_Friends;
  // The friends set may not be open yet or may lack the field, so both are checked before the
  // lookup. A lookup that finds no row gives a null value, so a value that is not null means the
  // member is already a friend.
  if (friends.Active() && friends.FindField(QStringLiteral("FriendsUserId")) &&
      !friends.Lookup(QStringLiteral("FriendsUserId"), id, QStringLiteral("FriendsUserId")).isNull()) {
    ErrorBox(QStringLiteral("对方已在好友列表中！"), QStringLiteral("加为好友"));
    return;
  }
  if (id == GUserID) {
    ErrorBox(QStringLiteral("不能加自已为好友！"), QStringLiteral("加为好友"));
    return;
  }
  if (MainHost() && MainHost()->Hooks.OpenFriendRequest) MainHost()->Hooks.OpenFriendRequest(QString::number(id));
}

void TMemberListWindow::SendMessageClick() {
  const int id = CurrentUserId();
  if (id == 0) return;
  // The name is taken from the same current row as the id, so the two belong together.
  // CurrentUserId has already made sure that the set is open and has a row.
  const QString name = GDataModule->CDS_UserInfo.FieldByName(QStringLiteral("UserName"))->AsString();
  if (MainHost() && MainHost()->Hooks.OpenChat) MainHost()->Hooks.OpenChat(QString::number(id), name);
}

void TMemberListWindow::butTongJiClick() {
  // Both dates must be complete and real: "2024-02-30 00:00:00" fits the input mask but is refused
  // by fromString. The format string has to stay in step with the mask set in BuildStatisticsPage.
  if (EmptyMask(beginDate->text()) || EmptyMask(enddate->text()) ||
      !QDateTime::fromString(beginDate->text(), QStringLiteral("yyyy-MM-dd HH:mm:ss")).isValid() ||
      !QDateTime::fromString(enddate->text(), QStringLiteral("yyyy-MM-dd HH:mm:ss")).isValid()) {
    ErrorBox(QStringLiteral("请输入日期！"), QStringLiteral("会员统计"));
    beginDate->setFocus();
    return;
  }
  // Only the upper limit is required. A lower limit of 0 is valid and means from the shortest time
  // online.
  if (endtimes->value() == 0) {
    ErrorBox(QStringLiteral("请输入在线时长！"), QStringLiteral("会员统计"));
    endtimes->setFocus();
    return;
  }
  WhereStr = admin::StatWhere(beginDate->text(), enddate->text(), QString::number(begintimes->value()),
                              QString::number(endtimes->value()));
  readUserInfoList();
}

void TMemberListWindow::butOnlineClick() {
  // The switch is turned first, and both the filter and the caption follow from it. After the
  // first click only online members are listed and the button offers 显示所有会员; the second click
  // empties WhereStr and brings back the first caption. The accessible name is set again because
  // it does not follow the text by itself once set.
  FShowOnline = !FShowOnline;
  WhereStr = FShowOnline ? admin::OnlineWhere() : QString();
  butOnline->setText(FShowOnline ? QStringLiteral("显示所有会员") : QStringLiteral("显示在线会员"));
  butOnline->setAccessibleName(butOnline->text());
  readUserInfoList();
}

}  // namespace vtl
