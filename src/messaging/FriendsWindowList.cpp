// The friends window's first and third tabs: the friends tree read on a
// background worker (with the default groups of a new member), the groups
// menu, the member search with its pages, adding a found member, and the
// member's own picture at the top of the window.
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <stdexcept>

#include "local/DataModule.h"
#include "local/DataSetPool.h"
#include "local/LocalQuery.h"
#include "messaging/FriendRequestDialog.h"
#include "messaging/FriendsWindow.h"
#include "messaging/MessagingHooks.h"
#include "platform/core/BackgroundWorker.h"
#include "platform/core/Dialogs.h"
#include "platform/core/LogCaught.h"
#include "platform/core/Paging.h"
#include "platform/core/SqlText.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/DataSetTableModel.h"
#include "platform/ui/DataSetTreeModel.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MainHost.h"
#include "platform/ui/WaitCursor.h"
#include "protocol/GetPage.h"
#include "remote/QueryFacade.h"
#include "session/SessionState.h"

namespace vtl {

namespace {

// The tree's pictures: a closed and an open group, a friend online and one
// offline.
QPixmap NodePicture(int Iimage) {
  // The picture is drawn in code on a transparent 16 by 16 square, so the row colour shows through
  // around it. An image number outside 0 to 3 leaves the square empty.
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  switch (Iimage) {
    case 0:
    case 1:
      p.setPen(QColor(120, 90, 20));
      // Closed and open groups share one shape and differ in the fill alone: the open one is
      // lighter.
      p.setBrush(Iimage == 0 ? QColor(230, 190, 80) : QColor(250, 215, 120));
      p.drawRect(1, 4, 13, 10);
      p.drawRect(1, 2, 6, 2);
      break;
    case 2:
    case 3: {
      // Online is green and offline grey; head and shoulders are the same for both.
      const QColor c = Iimage == 2 ? QColor(62, 160, 78) : QColor(150, 150, 150);
      p.setPen(Qt::NoPen);
      p.setBrush(c);
      p.drawEllipse(5, 1, 6, 6);
      p.drawRoundedRect(2, 8, 12, 7, 3, 3);
      break;
    }
    default:
      break;
  }
  return pm;
}

// Takes the same numbers as NodePicture. The default branch serves NodeImage's -1, which a group
// without members gets, so the state is still spoken where no picture is drawn.
QString ImageText(int Iimage) {
  switch (Iimage) {
    case 0:
    case 1:
      return QStringLiteral("分组");
    case 2:
      return QStringLiteral("在线");
    case 3:
      return QStringLiteral("离线");
    default:
      return QStringLiteral("空分组");
  }
}

}  // namespace

// Uses the tree's friend pictures, numbers 2 and 3, so that presence looks alike wherever it is
// shown.
QPixmap PresencePicture(bool Ionline) { return NodePicture(Ionline ? 2 : 3); }

namespace {

// The friends tree as the view shows it: the node pictures, and the same
// state as text for a screen reader.
class TFriendsTreeProxy : public QIdentityProxyModel {
 public:
  // Iwindow is kept as a plain pointer and asked on every paint, so it must outlive the proxy;
  // BuildFriendsTab makes the window the proxy's parent as well.
  TFriendsTreeProxy(TFriendsWindow *Iwindow, QObject *Iparent) : QIdentityProxyModel(Iparent), FWindow(Iwindow) {}

  QVariant data(const QModelIndex &Iindex, int Irole) const override {
    if (Irole == Qt::DecorationRole) {
      // The index goes to NodeImage as the proxy's own, not mapped to the source: NodeImage asks
      // the view whether the node is expanded, and the view knows proxy indexes.
      const int image = FWindow->NodeImage(Iindex);
      // An invalid variant, not an empty pixmap, for -1: the delegate then leaves no gap for a
      // picture.
      return image < 0 ? QVariant() : QVariant(NodePicture(image));
    }
    if (Irole == Qt::AccessibleDescriptionRole) return ImageText(FWindow->NodeImage(Iindex));
    return QIdentityProxyModel::data(Iindex, Irole);
  }

 private:
  TFriendsWindow *FWindow;
};

// Items drawn by the window: the whole row filled, the selected one in the
// board's green with the selected-item font, the picture and then the text.
class TFriendsDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter *Ipainter, const QStyleOptionViewItem &Ioption, const QModelIndex &Iindex) const override {
    const bool selected = Ioption.state & QStyle::State_Selected;
    Ipainter->save();
    // The fill covers the item's rectangle alone. The branch area to its left is painted by the
    // view with its palette, which BuildFriendsTab sets to the same green; change both together.
    Ipainter->fillRect(Ioption.rect, selected ? QColor(144, 204, 70) : Ioption.palette.base().color());
    QFont font = Ioption.font;
    if (selected) {
      font.setFamily(QStringLiteral("微软雅黑"));
      font.setPixelSize(16);
    }
    Ipainter->setFont(font);
    Ipainter->setPen(selected ? QColor(Qt::black) : Ioption.palette.text().color());
    // With a 16 pixel picture the text starts at left + 3 + 16 + 5 = 24 pixels, without one at
    // left + 8.
    int x = Ioption.rect.left() + 3;
    const QVariant picture = Iindex.data(Qt::DecorationRole);
    if (picture.canConvert<QPixmap>()) {
      const QPixmap pm = picture.value<QPixmap>();
      // Centred in the row: in a row 22 pixels high a 16 pixel picture starts 3 pixels down.
      Ipainter->drawPixmap(x, Ioption.rect.top() + (Ioption.rect.height() - pm.height()) / 2, pm);
      x += pm.width();
    }
    x += 5;
    Ipainter->drawText(QRect(x, Ioption.rect.top(), Ioption.rect.right() - x, Ioption.rect.height()),
                       Qt::AlignVCenter | Qt::AlignLeft, Iindex.data(Qt::DisplayRole).toString());
    Ipainter->restore();
  }

  QSize sizeHint(const QStyleOptionViewItem &Ioption, const QModelIndex &Iindex) const override {
    QSize s = QStyledItemDelegate::sizeHint(Ioption, Iindex);
    // At least 22 pixels, which leaves room for the 16 pixel picture and for the larger font that
    // paint gives the selected row.
    s.setHeight(qMax(s.height(), 22));
    return s;
  }
};

// Does nothing while no main host is set, so the window's actions can run without one.
void CheckConned() {
  if (MainHost()) MainHost()->checkConned();
}

// Throws instead of returning null, so callers use the result untested. readFriends checks the
// facade itself beforehand and returns quietly when there is none.
remote::TQueryFacade &Helper() {
  remote::TQueryFacade *h = remote::GQueryFacade.get();
  if (!h) throw std::runtime_error("数据服务器未连接");
  return *h;
}

// Both the count and the page of a search come from here with the same condition, so the number of
// pages fits the rows they show. An empty IwhereStr stands for a search without a filter.
QString PageSql(bool Icount, int IpageSize, int IcurrentPage, const QString &IwhereStr) {
  // The count and the page name their key column as the server's
  // statements always have.
  return proc::GetPageSql({QStringLiteral("WL_UserInfo"), Icount ? QStringLiteral("UserId") : QStringLiteral("UserID"),
                           Icount, IpageSize, IcurrentPage, IwhereStr, std::nullopt});
}

}  // namespace

// ---- building ----------------------------------------------------------------

void TFriendsWindow::BuildFriendsTab(QWidget *Itab) {
  auto *tf = new QVBoxLayout(Itab);
  tf->setContentsMargins(0, 0, 0, 0);
  FFriendsTree = new QTreeView(Itab);
  FFriendsTree->setObjectName(QStringLiteral("TV"));
  FFriendsTree->setAccessibleName(QStringLiteral("我的好友"));
  FFriendsTree->setHeaderHidden(true);
  FFriendsTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FFriendsTree->setSelectionBehavior(QAbstractItemView::SelectRows);
  FFriendsTree->setIndentation(16);
  // The selected row is green from edge to edge, the branch part included.
  QPalette green = FFriendsTree->palette();
  // Must stay the same colour as the selected fill in TFriendsDelegate::paint, or the row shows
  // two greens.
  green.setColor(QPalette::Highlight, QColor(144, 204, 70));
  green.setColor(QPalette::HighlightedText, Qt::black);
  FFriendsTree->setPalette(green);
  FFriendsModel = new ui::TDataSetTreeModel(this);
  // The key of a node, the key of its parent and the text shown, in that order; the tree is built
  // from these columns of the flat friends list.
  FFriendsModel->SetFields(QStringLiteral("FriendsID"), QStringLiteral("ParentID"), QStringLiteral("FriendsName"));
  auto *proxy = new TFriendsTreeProxy(this, this);
  proxy->setSourceModel(FFriendsModel);
  // The view makes a new selection model when it gets a model, so the currentChanged connection
  // further down has to come after this line.
  FFriendsTree->setModel(proxy);
  FFriendsTree->setItemDelegate(new TFriendsDelegate(FFriendsTree));
  // Without the data module the tab is still built and the tree simply stays empty.
  if (GDataModule) FFriendsModel->SetDataSource(&GDataModule->DS_Friends);
  tf->addWidget(FFriendsTree);
  // A click that also moves the current node runs FriendsTreeClick twice, here and through
  // currentChanged. That is why the handler should do no more than set captions and states.
  ui::ConnectGuarded(FFriendsTree, &QTreeView::clicked, this,
                     [this](const QModelIndex &Iindex) { FriendsTreeClick(Iindex); });
  ui::ConnectGuarded(FFriendsTree, &QTreeView::doubleClicked, this,
                     [this](const QModelIndex &Iindex) { FriendsTreeDblClick(Iindex); });
  // The keyboard's current node chooses as a click does.
  ui::ConnectGuarded(FFriendsTree->selectionModel(), &QItemSelectionModel::currentChanged, this,
                     [this](const QModelIndex &Icurrent, const QModelIndex &) { FriendsTreeClick(Icurrent); });
  // The group picture depends on the view's expanded state, which is not model data, so no data
  // change announces it. Without this repaint a group could keep its old picture after opening or
  // closing.
  connect(FFriendsTree, &QTreeView::expanded, this, [this] { FFriendsTree->viewport()->update(); });
  connect(FFriendsTree, &QTreeView::collapsed, this, [this] { FFriendsTree->viewport()->update(); });
}

// Ipanel must already have a QHBoxLayout as its layout: the cast at the end is unchecked.
void TFriendsWindow::BuildGroupsMenu(QWidget *Ipanel) {
  butAddBanKuai = new QPushButton(QStringLiteral("版块"), Ipanel);
  butAddBanKuai->setObjectName(QStringLiteral("butAddBanKuai"));
  butAddBanKuai->setAccessibleName(QStringLiteral("好友分组菜单"));
  FGroupMenu = new QMenu(this);
  FGroupMenu->setObjectName(QStringLiteral("PopupMenu1"));
  FGroupMenu->setAccessibleName(QStringLiteral("好友分组菜单"));
  FAddGroup = FGroupMenu->addAction(QStringLiteral("自加大版块"));
  FAddGroup->setObjectName(QStringLiteral("N1"));
  FAddSubgroup = FGroupMenu->addAction(QStringLiteral("自加小版块"));
  FAddSubgroup->setObjectName(QStringLiteral("N2"));
  FGroupMenu->addSeparator();
  FDeleteGroup = FGroupMenu->addAction(QStringLiteral("删除版块"));
  FDeleteGroup->setObjectName(QStringLiteral("N3"));
  // The two add actions share AddGroup; the flag chooses between a top-level group and one under
  // the current node.
  ui::ConnectGuarded(FAddGroup, &QAction::triggered, this, [this](auto &&...) { AddGroup(false); });
  ui::ConnectGuarded(FAddSubgroup, &QAction::triggered, this, [this](auto &&...) { AddGroup(true); });
  ui::ConnectGuarded(FDeleteGroup, &QAction::triggered, this, [this](auto &&...) { DeleteGroup(); });
  ui::ConnectGuarded(butAddBanKuai, &QPushButton::clicked, this, [this](auto &&...) {
    // At the mouse when the mouse pressed it, under the button otherwise.
    const QPoint at =
        butAddBanKuai->underMouse() ? QCursor::pos() : butAddBanKuai->mapToGlobal(QPoint(0, butAddBanKuai->height()));
    FGroupMenu->popup(at);
  });
  // First in the bottom panel, left of the others.
  static_cast<QHBoxLayout *>(Ipanel->layout())->insertWidget(0, butAddBanKuai);
}

void TFriendsWindow::BuildFindTab(QWidget *Itab) {
  auto *root = new QVBoxLayout(Itab);
  root->setContentsMargins(2, 2, 2, 2);
  root->setSpacing(3);
  auto *form = new QGridLayout;
  // Puts caption and field in one row of the form. The buddy link ties the caption to its field,
  // and the field's spoken name is taken from the caption.
  auto label = [&](const QString &Itext, QWidget *Ibuddy, int Irow, const char *Iname) {
    auto *l = new QLabel(Itext, Itab);
    l->setObjectName(QString::fromLatin1(Iname));
    l->setBuddy(Ibuddy);
    form->addWidget(l, Irow, 0);
    form->addWidget(Ibuddy, Irow, 1);
    // The full-width colon is dropped from the spoken name: 会员姓名： is read as 会员姓名.
    Ibuddy->setAccessibleName(QString(Itext).remove(u'：'));
  };
  txtVipName = new QLineEdit(Itab);
  txtVipName->setObjectName(QStringLiteral("txtVipName"));
  label(QStringLiteral("会员姓名："), txtVipName, 0, "labVipName");
  txtVipCorp = new QLineEdit(Itab);
  txtVipCorp->setObjectName(QStringLiteral("txtVipCorp"));
  label(QStringLiteral("公司名称："), txtVipCorp, 1, "labVipCorp");
  comboxOnline = new QComboBox(Itab);
  comboxOnline->setObjectName(QStringLiteral("comboxOnline"));
  // SearchClick compares these texts, not their positions, so a changed caption has to be changed
  // there too. Any text other than the first two means no filter.
  comboxOnline->addItems({QStringLiteral("在线"), QStringLiteral("离线"), QStringLiteral("不限")});
  // Starts at 不限, so a search with nothing entered lists members whatever their state.
  comboxOnline->setCurrentIndex(2);
  label(QStringLiteral("在线状态："), comboxOnline, 2, "labOnlineState");
  root->addLayout(form);
  butSearch = new QPushButton(QStringLiteral("搜索"), Itab);
  butSearch->setObjectName(QStringLiteral("butSearch"));
  butSearch->setAccessibleName(QStringLiteral("搜索会员"));
  root->addWidget(butSearch);

  FSearchGrid = new QTableView(Itab);
  FSearchGrid->setObjectName(QStringLiteral("cxGridInfo"));
  FSearchGrid->setAccessibleName(QStringLiteral("搜索结果"));
  FSearchGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  FSearchGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  FSearchGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FSearchGrid->verticalHeader()->hide();
  FSearchGrid->horizontalHeader()->setStretchLastSection(true);
  // The grid's preferred width is ignored so that its columns cannot widen the narrow window.
  FSearchGrid->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
  FUserListModel = new ui::TDataSetTableModel(this);
  FUserListModel->SetReadOnly(true);
  FUserListModel->SetColumns({ui::TGridColumn(QStringLiteral("UserName"), QStringLiteral("会员名称")),
                              ui::TGridColumn(QStringLiteral("corporatename"), QStringLiteral("公司名称"))});
  FUserListModel->SetDataSource(&FFoundSource);
  FSearchGrid->setModel(FUserListModel);
  // Has to follow setModel, which gives the view the selection model passed on here.
  FUserListModel->SetSelectionModel(FSearchGrid->selectionModel());
  root->addWidget(FSearchGrid, 1);

  labPage = new QLabel(Itab);
  labPage->setObjectName(QStringLiteral("labPage"));
  ui::SetLiveLabel(labPage, QStringLiteral("页码"));
  root->addWidget(labPage);
  auto *pages = new QHBoxLayout;
  pages->setSpacing(2);
  // Ib is a reference to the member pointer and is filled in here. The click handler copies
  // Iwhich, since it outlives this call, and does not capture Ib.
  auto pageButton = [&](QPushButton *&Ib, const char *Iname, const QString &Itext, TPageMove Iwhich) {
    Ib = new QPushButton(Itext, Itab);
    Ib->setObjectName(QString::fromLatin1(Iname));
    Ib->setAccessibleName(Itext);
    // Four share the narrow window's width instead of widening it.
    Ib->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    Ib->setMinimumWidth(20);
    pages->addWidget(Ib);
    ui::ConnectGuarded(Ib, &QPushButton::clicked, this, [this, Iwhich](auto &&...) { PageClick(Iwhich); });
  };
  pageButton(FFirstPage, "RzBitBtn11", QStringLiteral("第一页"), MoveFirst);
  pageButton(FPreviousPage, "RzBitBtn12", QStringLiteral("上一页"), MovePrior);
  pageButton(FNextPage, "RzBitBtn18", QStringLiteral("下一页"), MoveNext);
  pageButton(FLastPage, "RzBitBtn19", QStringLiteral("最后一页"), MoveLast);
  root->addLayout(pages);
  butAddFriends = new QPushButton(QStringLiteral("加为好友"), Itab);
  butAddFriends->setObjectName(QStringLiteral("butAddFriends"));
  butAddFriends->setAccessibleName(QStringLiteral("加为好友"));
  butAddFriends->setEnabled(false);
  root->addWidget(butAddFriends);
  // Hidden until a paged search is started; a search by name or company hides them again.
  SetPageButtons(false);
  // Visibility and enabling are kept apart: SearchClick shows the buttons, and OnCount enables
  // them once the count gives at least two pages.
  for (QPushButton *b : {FFirstPage, FPreviousPage, FNextPage, FLastPage}) b->setEnabled(false);

  ui::ConnectGuarded(butSearch, &QPushButton::clicked, this, [this](auto &&...) { SearchClick(); });
  ui::ConnectGuarded(butAddFriends, &QPushButton::clicked, this, [this](auto &&...) { butAddFriendsClick(); });
  ui::ConnectGuarded(FSearchGrid, &QTableView::doubleClicked, this, [this](auto &&...) { ResultDblClick(); });
}

void TFriendsWindow::BuildPictureMenu() {
  FPictureMenu = new QMenu(this);
  FPictureMenu->setObjectName(QStringLiteral("PopupMenu3"));
  FPictureMenu->setAccessibleName(QStringLiteral("头像菜单"));
  QAction *update = FPictureMenu->addAction(QStringLiteral("更新头像"));
  update->setObjectName(QStringLiteral("mnuUpdatePic"));
  QAction *clear = FPictureMenu->addAction(QStringLiteral("清除头像"));
  clear->setObjectName(QStringLiteral("mnuClearPic"));
  ui::ConnectGuarded(update, &QAction::triggered, this, [this](auto &&...) { UpdatePicClick(); });
  ui::ConnectGuarded(clear, &QAction::triggered, this, [this](auto &&...) { ClearPicClick(); });
  // Remembers what the label shows at this moment as the default picture. FPicture must therefore
  // exist with its default already set, and no member's picture may have been shown yet.
  FDefaultPicture = FPicture->pixmap();
  // The menu key reaches it too: the picture takes the focus from the tab key.
  FPicture->setFocusPolicy(Qt::TabFocus);
  FPicture->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(FPicture, &QLabel::customContextMenuRequested, this,
          [this](const QPoint &Iat) { FPictureMenu->popup(FPicture->mapToGlobal(Iat)); });
}

// ---- the friends list ----------------------------------------------------------

void TFriendsWindow::WireFriendsReader() {
  FReceiveWorker = new TBackgroundWorker(this);
  FReceiveWorker->setObjectName(QStringLiteral("BMDThread2"));
  FReceiveWorker->OnError = [](const QString &Itext) { qWarning().noquote() << "BMDThread2 failed:" << Itext; };
  // The query fills FFriendsTemp and leaves CDS_Friends, which the tree is showing, alone. The
  // rows change over in FriendsLoaded, called through Synchronize.
  FReceiveWorker->OnExecute = [this](TBackgroundWorker &Iw) {
    Helper().OpenDatasetInfoFind(&FFriendsTemp,
                                 QStringLiteral("select * from VFriends Where UserId =") + QString::number(GUserID));
    Iw.Synchronize([this] { FriendsLoaded(); });
  };
  // A reload asked for while one ran follows it: the list then shows the
  // change that asked for it.
  FReceiveWorker->OnFinish = [this] {
    // The flag is cleared before the new read is asked for. Requests made during one read share
    // it, so three of them lead to one further read, not three.
    if (std::exchange(FReadFriendsAgain, false)) readFriends();
  };
}

void TFriendsWindow::readFriends() {
  // Returns without a message when something needed is missing; FriendsListLoaded is then not
  // emitted for this call.
  if (!FReceiveWorker || !GDataModule || !remote::GQueryFacade) return;
  if (FReceiveWorker->Running()) {
    // OnFinish picks this up. Starting a second read at once would have two reads filling
    // FFriendsTemp.
    FReadFriendsAgain = true;
    return;
  }
  FReceiveWorker->Start();
}

bool TFriendsWindow::ReadingFriends() const {
  // A waiting reload counts as reading, so a caller does not take the list for final between two
  // reads.
  return FReceiveWorker && (FReceiveWorker->Running() || FReadFriendsAgain);
}

void TFriendsWindow::FriendsLoaded() {
  TClientDataSet &friends = GDataModule->CDS_Friends;
  // The rows are handed over before the worker's own set is closed, which leaves it ready for the
  // next read.
  friends.SetData(FFriendsTemp);
  FFriendsTemp.Close();
  if (friends.IsEmpty()) {
    try {
      // This runs while the worker is still inside OnExecute, so the readFriends at the end of the
      // seed just sets FReadFriendsAgain, and OnFinish starts the read that brings in the new
      // groups.
      SeedDefaultGroups();
    } catch (...) {
      // The member keeps an empty list; the next load tries no second seed.
      LogCaught("friends window: default groups");
      // Statements queued before the failure are dropped, so that they do not go out with a later
      // batch.
      if (remote::GQueryFacade) remote::GQueryFacade->FsqlBatchlst.clear();
    }
  } else {
    // Opens the first top-level node and leaves the other groups closed.
    FFriendsTree->expand(FFriendsTree->model()->index(0, 0));
  }
  // Emitted for an empty list and after a failed seed too, because the session start waits for it.
  // After a successful seed it comes again with the second read.
  emit FriendsListLoaded();
}

bool TFriendsWindow::SeedDefaultGroups() {
  // Once per member: a seed the server took but the list does not show
  // would otherwise be sent on every load.
  if (FSeededFor == GUserID) return false;
  TLocalQuery boards(&GDataModule->conn);
  boards.SetSQL(QStringLiteral("Select * from WL_Foruminfo Where ForuminfoLevel <=2"));
  boards.Open();
  // Returns before FSeededFor is set: with an empty local catalogue a later load may try again.
  if (boards.IsEmpty()) return false;
  // Set before the first server call, so a Helper or batch that throws is not repeated for this
  // member. Another member logging in has a different GUserID and gets a seed of their own.
  FSeededFor = GUserID;
  remote::TQueryFacade &h = Helper();
  h.AddBathExecSql(QStringLiteral("DISABLE TRIGGER GetFriendsId ON WL_Friends"));
  // SQL Server refuses an explicit value for an identity column unless this is on. The seed gives
  // ID itself, so that the groups keep the boards' keys and ParentID still points at the right
  // parent.
  h.AddBathExecSql(QStringLiteral("set identity_insert WL_Friends on"));
  const int id = boards.FieldIndex(QStringLiteral("ForuminfoId"));
  const int parent = boards.FieldIndex(QStringLiteral("ParentID"));
  const int name = boards.FieldIndex(QStringLiteral("Foruminfo"));
  for (int r = 0; r < boards.RecordCount(); ++r) {
    const int key = boards.CellValue(r, id).toInt();
    // ID and FriendsID both take the board's key: board 12 under board 3, for member 57, gives the
    // values 12, 12, 3, the name and 57. One arg call fills all four places at once, so a name
    // that contains %1 is not filled in again.
    h.AddBathExecSql(QStringLiteral("insert into WL_Friends(ID, FriendsID, ParentID, FriendsName, UserId) values "
                                    "(%1, %1, %2, %3, %4)")
                         .arg(QString::number(key), QString::number(boards.CellValue(r, parent).toInt()),
                              SqlLiteral(boards.CellValue(r, name).toString()), QString::number(GUserID)));
  }
  // The trigger goes back on after the last insert, inside the same batch.
  h.AddBathExecSql(QStringLiteral("enable TRIGGER GetFriendsId ON WL_Friends"));
  h.AddBathExecSql(QStringLiteral("set identity_insert WL_Friends off"));
  h.BathExec();
  h.ExecAnSql(QStringLiteral("set identity_insert WL_Friends off"));
  // The inserts went to the server alone; the tree shows the groups after this read.
  readFriends();
  return true;
}

// Gives the zero-based row in CDS_Friends. It works with the view's indexes because the proxy
// passes RowRole through to the tree model.
int TFriendsWindow::RowOf(const QModelIndex &Iindex) const {
  if (!Iindex.isValid()) return -1;
  const QVariant row = Iindex.data(ui::TDataSetTreeModel::RowRole);
  return row.isValid() ? row.toInt() : -1;
}

// Empty stands for a missing row or column as well as for an empty cell. Where the difference
// matters, test the row first, as AddGroup does: an empty FriendsUserId otherwise reads as a
// group.
QString TFriendsWindow::FriendsValue(int Irow, const char *Ifield) const {
  if (!GDataModule || Irow < 0) return {};
  const TDataSet &f = GDataModule->CDS_Friends;
  const int col = f.FieldIndex(QString::fromLatin1(Ifield));
  if (col < 0 || Irow >= f.RecordCount()) return {};
  return f.CellValue(Irow, col).toString().trimmed();
}

int TFriendsWindow::NodeImage(const QModelIndex &Iindex) const {
  if (!Iindex.isValid()) return -1;
  // A node with children is taken for a group without a look at its row. Childless nodes are told
  // apart by FriendsUserId below.
  if (Iindex.model()->rowCount(Iindex) > 0) return FFriendsTree->isExpanded(Iindex) ? 1 : 0;
  const QString id = FriendsValue(RowOf(Iindex), "FriendsUserId");
  // A group without members; a friend is online when the server listed
  // the friend's id.
  if (id.isEmpty()) return -1;
  return FSession.OnlineIds.contains(id) ? 2 : 3;
}

// Changes the menu alone. The actions themselves act on the tree's current node when they are
// chosen.
void TFriendsWindow::FriendsTreeClick(const QModelIndex &Iindex) {
  if (!Iindex.isValid()) return;
  const QString text = Iindex.data(Qt::DisplayRole).toString();
  FDeleteGroup->setText(QStringLiteral("删除[") + text + u']');
  const bool group = FriendsValue(RowOf(Iindex), "FriendsUserId").isEmpty();
  // On a friend the action is disabled and keeps its former caption, since a friend cannot hold a
  // subgroup.
  if (group) FAddSubgroup->setText(QStringLiteral("添加子版块到[") + text + u']');
  FAddSubgroup->setEnabled(group);
}

void TFriendsWindow::FriendsTreeDblClick(const QModelIndex &Iindex) {
  if (!Iindex.isValid()) return;
  const int row = RowOf(Iindex);
  const QString id = FriendsValue(row, "FriendsUserId");
  // A group opens nothing.  A friend whose group was deleted sits at the
  // top and opens a chat all the same.
  if (id.isEmpty()) return;
  // Checked here, before the signal, so that receivers of ChatAsked are not asked for a chat with
  // the member's own id.
  if (id == OwnId()) {
    ErrorBox(QStringLiteral("不能给自已发信息！"), QStringLiteral("聊天"));
    return;
  }
  emit ChatAsked(id, Iindex.data(Qt::DisplayRole).toString());
}

void TFriendsWindow::AddGroup(bool IsubGroup) {
  CheckConned();
  // -1 is the parent of a top-level group.
  int parent = -1;
  if (IsubGroup) {
    int row = RowOf(FFriendsTree->currentIndex());
    // With no node chosen the data set's current record decides. RecNo counts from 1 and rows from
    // 0, so record 5 is row 4, and a RecNo of 0 gives -1 and ends below.
    if (row < 0 && GDataModule->CDS_Friends.Active()) row = GDataModule->CDS_Friends.RecNo() - 1;
    // Subgroups go under groups only.
    if (row < 0 || !FriendsValue(row, "FriendsUserId").isEmpty()) return;
    parent = FriendsValue(row, "FriendsID").toInt();
  }
  QInputDialog ask(this);
  ask.setObjectName(QStringLiteral("InputQuery"));
  ask.setWindowTitle(QStringLiteral("输入大版块名称"));
  ask.setAccessibleName(QStringLiteral("输入大版块名称"));
  ask.setLabelText(QStringLiteral("输入提示"));
  ask.setTextValue(QStringLiteral("默认分组"));
  if (ask.exec() == QDialog::Accepted) {
    // No key is sent, unlike in the seed, which supplies ID and FriendsID and turns the trigger
    // off for it. The single arg call keeps a % typed into the name from being taken for a
    // placeholder.
    Helper().ExecAnSql(QStringLiteral("insert into WL_Friends(ParentID, FriendsName, UserId) values (%1, %2, %3)")
                           .arg(QString::number(parent), FormatLiteral(ask.textValue()), QString::number(GUserID)));
  }
  // Runs after a cancelled dialog as well, which then just refreshes the list.
  readFriends();
}

void TFriendsWindow::DeleteGroup() {
  const QModelIndex node = FFriendsTree->currentIndex();
  if (!node.isValid()) return;
  // Subgroups must go first; friends in the group stay in the list.
  bool subgroups = false;
  // Looks at direct children and stops at the first without a FriendsUserId, a subgroup. A
  // friend's node has no children and passes, so the same action also removes a friend from the
  // list.
  for (int r = 0; r < FFriendsTree->model()->rowCount(node) && !subgroups; ++r)
    subgroups = FriendsValue(RowOf(FFriendsTree->model()->index(r, 0, node)), "FriendsUserId").isEmpty();
  if (subgroups) {
    ErrorBox(QStringLiteral("该版块下面包含小版块，请首先将小版块删除，然后再删除该版块！"),
             QStringLiteral("删除版块"));
    return;
  }
  // Read before the question appears: the dialog runs an event loop in which a finished reload may
  // replace the rows, and a row number kept until afterwards could then mean another node.
  const QString key = FriendsValue(RowOf(node), "FriendsID");
  if (key.isEmpty()) return;
  if (!AskOkCancel(QStringLiteral("是否确认删除？"), QStringLiteral("删除确认"))) return;
  CheckConned();
  // Keys repeat between members (groups mirror the boards): only the
  // member's own row goes.
  Helper().ExecAnSql(
      QStringLiteral("Delete WL_Friends Where  FriendsID = %1 and UserId = %2").arg(key.toLongLong()).arg(GUserID));
  readFriends();
}

// ---- member search -----------------------------------------------------------

void TFriendsWindow::SetPageButtons(bool Ivisible) {
  // The casts give the list a single element type, since the label is not a button.
  for (QWidget *b :
       {static_cast<QWidget *>(FFirstPage), static_cast<QWidget *>(FPreviousPage), static_cast<QWidget *>(FNextPage),
        static_cast<QWidget *>(FLastPage), static_cast<QWidget *>(labPage)})
    b->setVisible(Ivisible);
}

// Two kinds of search. With both fields empty the online state filters a paged read in the
// background; with a name or company the state is not used and the matches are read at once,
// without pages.
void TFriendsWindow::SearchClick() {
  const QString name = txtVipName->text();
  const QString corp = txtVipCorp->text();
  if (name.isEmpty() && corp.isEmpty()) {
    const QString online = comboxOnline->currentText();
    if (online == QStringLiteral("在线"))
      WhereStr = QStringLiteral(" IsOnline = 1");
    else if (online == QStringLiteral("离线"))
      WhereStr = QStringLiteral("  IsOnline = 0");
    else
      WhereStr.clear();
    // WhereStr has to be set by now: the count and each later page take their condition from it.
    readUserInfoList();
    SetPageButtons(true);
    return;
  }
  auto like = [](const QString &Ifield, const QString &Itext) {
    // Matches the text anywhere in the field: 王 becomes the pattern %王%. SqlLiteral makes the
    // literal, so the typed text is not joined into the statement as it is.
    return Ifield + QStringLiteral(" like ") + SqlLiteral(u'%' + Itext + u'%');
  };
  QString condition;
  if (!name.isEmpty() && !corp.isEmpty())
    condition =
        like(QStringLiteral("UserName"), name) + QStringLiteral(" or ") + like(QStringLiteral("corporatename"), corp);
  else if (!name.isEmpty())
    condition = like(QStringLiteral("UserName"), name);
  else
    condition = like(QStringLiteral("corporatename"), corp);
  CheckConned();
  {
    // The block ends the wait cursor before the message box for an empty result can open.
    ui::TWaitCursor wait;
    Helper().OpenDataset(&FFound, QStringLiteral("select * from WL_Userinfo Where  ") + condition);
  }
  if (FFound.IsEmpty()) {
    butAddFriends->setEnabled(false);
    ErrorBox(QStringLiteral("没有找到相关会员！"), QStringLiteral("搜索会员"));
    return;
  }
  // This result is complete, so paging is hidden. A page button would read by WhereStr, which
  // belongs to the other kind of search, and replace these rows.
  SetPageButtons(false);
  butAddFriends->setEnabled(true);
}

void TFriendsWindow::WireSearchReader() {
  FPages = new client::TPagedReader(QStringLiteral("BMDSearchPage"), QStringLiteral("BMDSearchCount"), this);
  // Called for the count and for the page alike. It reads page size, current page and WhereStr at
  // the time of the call, so moving to another page needs no new statement set up.
  FPages->Statement = [this](bool IdoCount) {
    return PageSql(IdoCount, FPages->PageSize, FPages->CurrentPage, WhereStr);
  };
  FPages->OnCount = [this] {
    // With a single page, or none, there is nowhere to move to and all four stay disabled.
    for (QPushButton *b : {FFirstPage, FPreviousPage, FNextPage, FLastPage}) b->setEnabled(FPages->AllPages >= 2);
    // The page is read after the count has come back, not alongside it.
    ShowPageData();
  };
  FPages->OnPage = [this](TClientDataSet &Ipage) {
    FFound.SetData(Ipage);
    // An empty page leaves nobody to add, so the button follows the rows shown.
    butAddFriends->setEnabled(!FFound.IsEmpty());
    ui::SetLiveText(labPage, FPages->Label());
  };
}

void TFriendsWindow::readUserInfoList() {
  CheckConned();
  FPages->Restart(100);
  // Starts the chain: the count's end calls OnCount, which reads the page, and OnPage puts it into
  // the grid.
  FPages->ReadCount();
}

void TFriendsWindow::ShowPageData() {
  CheckConned();
  FPages->ReadPage();
}

void TFriendsWindow::PageClick(TPageMove Iwhich) {
  CheckConned();
  FPages->Move(Iwhich);
}

void TFriendsWindow::butAddFriendsClick() {
  // Made on first use and kept for later requests.
  if (!GFriendRequestDialog) GFriendRequestDialog = new TFriendRequestDialog;
  TClientDataSet &list = FFound;
  if (!list.Active() || list.IsEmpty()) return;
  // Taken from the current record of FFound, whichever kind of search filled it.
  const QString id = list.FieldByName(QStringLiteral("UserId"))->AsString().trimmed();
  if (id.isEmpty()) return;
  // Set before exec, so the dialog opens for the member just chosen and not for the one before.
  GFriendRequestDialog->FriendsId = id.toInt();
  if (IsFriend(id)) {
    ErrorBox(QStringLiteral("对方已在好友列表中！"), QStringLiteral("加为好友"));
  } else if (id == OwnId()) {
    ErrorBox(QStringLiteral("不能加自已为好友！"), QStringLiteral("加为好友"));
  } else {
    // The caption is passed through a global and must be in place before the dialog runs.
    GFormCaption = QStringLiteral("请求加为好友");
    GFriendRequestDialog->exec();
  }
}

void TFriendsWindow::ResultDblClick() {
  TClientDataSet &list = FFound;
  if (!list.Active() || list.IsEmpty()) return;
  const QString id = list.FieldByName(QStringLiteral("UserId"))->AsString().trimmed();
  if (id.isEmpty()) return;
  // Set ahead of the hook call for the same reason as the caption of a friend request. Without a
  // host or hook the double click opens nothing.
  GFormCaption = QStringLiteral("会员信息");
  if (MainHost() && MainHost()->Hooks.ShowMemberCard) MainHost()->Hooks.ShowMemberCard(id);
}

// ---- own picture --------------------------------------------------------------

void TFriendsWindow::ShowOwnPicture(const QImage &Ipicture) {
  if (Ipicture.isNull()) {
    FPicture->setPixmap(FDefaultPicture);
    return;
  }
  // Scaled to fit inside the label with its proportions kept: in a label of 50 by 50 a picture of
  // 200 by 100 becomes 50 by 25.
  FPicture->setPixmap(
      QPixmap::fromImage(Ipicture.scaled(FPicture->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void TFriendsWindow::UpdatePicClick() {
  CheckConned();
  remote::TQueryFacade &h = Helper();
  const QString own = OwnId();
  h.OpenDataset(&FPictureRow, QStringLiteral("Select UserId,UserName,Pic from WL_UserPic Where UserId = ") + own);
  // Makes sure the member has a row before UpdatePic is called. The new row holds id and name
  // alone, and it stays even when the file dialog is cancelled.
  if (FPictureRow.IsEmpty())
    h.ExecAnSql(
        QStringLiteral("insert into WL_UserPic(UserID, UserName) values (%1, %2)").arg(own, FormatLiteral(GUserName)));
  QFileDialog pick(this, QStringLiteral("更新头像"));
  pick.setObjectName(QStringLiteral("OpenDialog1"));
  pick.setAccessibleName(QStringLiteral("选择头像图片"));
  // Qt's own dialog is used so that the object name and the accessible name set here apply to what
  // is on the screen.
  pick.setOption(QFileDialog::DontUseNativeDialog);
  pick.setFileMode(QFileDialog::ExistingFile);
  pick.setNameFilters({QStringLiteral("All (*.jpg *.jpeg)"), QStringLiteral("JPEG Image File (*.jpg)"),
                       QStringLiteral("JPEG Image File (*.jpeg)")});
  if (pick.exec() != QDialog::Accepted || pick.selectedFiles().isEmpty()) return;
  const QString file = pick.selectedFiles().first();
  TMessagingHooks &hooks = MessagingHooks();
  if (!hooks.PictureStream || !hooks.CompressPicture) return;
  // The buffer belongs to the hooks and is shared, so it is neither created nor deleted here.
  QByteArray *stream = hooks.PictureStream();
  stream->clear();
  // The upload below sends the shared buffer, so this call has to have filled it. On failure the
  // label and the server's picture stay as they were, but the buffer has already been emptied.
  if (!hooks.CompressPicture(file, 90, 200, 200)) return;
  // Loaded from the chosen file, not from the compressed bytes: the label and OwnJpeg get the
  // original, the server the compressed one.
  const QImage picture(file);
  ShowOwnPicture(picture);
  h.UpdatePic(GUserID, stream);
  // Comes after the upload, so an UpdatePic that throws leaves the picture the chat windows use
  // unchanged.
  if (hooks.OwnJpeg) *hooks.OwnJpeg() = picture;
}

void TFriendsWindow::ClearPicClick() {
  CheckConned();
  TMessagingHooks &hooks = MessagingHooks();
  QByteArray none;
  // Without the hook a local empty buffer takes its place, so clearing still works; it need not
  // live longer than the UpdatePic call.
  QByteArray *stream = hooks.PictureStream ? hooks.PictureStream() : &none;
  stream->clear();
  // The label goes blank here and does not return to FDefaultPicture; ShowOwnPicture with a null
  // image does that.
  FPicture->setPixmap(QPixmap());
  Helper().UpdatePic(GUserID, stream);
  // Chat windows show the member without a picture from now on.
  if (hooks.OwnJpeg) *hooks.OwnJpeg() = QImage();
}

// ---- tabs ------------------------------------------------------------------------

void TFriendsWindow::TabChanged(int Iindex) {
  // The groups menu belongs to the friends tree, tab 0. The test allows a call before
  // BuildGroupsMenu has made the button.
  if (butAddBanKuai) butAddBanKuai->setVisible(Iindex == 0);
  // The order must be that of the tabs, since the position in this array is compared with Iindex.
  struct {
    QToolButton *Button;
    const char *Name;
  } const tabs[] = {{butFriends, "haoyou"}, {butLianXiRen, "zuijinlianxiren"}, {butFind, "chaxunhaoyou"}};
  for (int i = 0; i < 3; ++i) {
    // With tab 0 shown the names are haoyou_on.bmp, zuijinlianxiren_off.bmp and
    // chaxunhaoyou_off.bmp.
    const QString name =
        QStringLiteral("%1_%2.bmp").arg(QString::fromLatin1(tabs[i].Name), i == Iindex ? u"on" : u"off");
    // In the pictures folder, or beside the program with the other pictures;
    // without the picture the button keeps its text alone.
    for (const QString &file : {GAppDir + QStringLiteral("pic/") + name, GAppDir + name}) {
      // The first file found wins, so a picture in pic/ goes before one beside the program.
      // GAppDir is joined without a separator and must end with one.
      if (!QFile::exists(file)) continue;
      tabs[i].Button->setIcon(QIcon(file));
      tabs[i].Button->setIconSize(QSize(20, 20));
      tabs[i].Button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
      break;
    }
  }
}

}  // namespace vtl
