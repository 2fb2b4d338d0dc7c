/*
 * Shows one listing in labels that follow the current row of a data source, and runs the actions
 * on that row. Each way in, by double-click, by id or by a chat button, first calls Bind, which
 * moves the labels and signals to the new source; the actions then read their fields through
 * Value. ShowBound and FormShow prepare the visible window, and closing notes the listing as read
 * before it unbinds. GCurInfoId holds the id of the listing on screen and is emptied on close.
 */
#include "board/ListingDetailWindow.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "board/Favourites.h"
#include "board/InfoList.h"
#include "board/InfoListView.h"
#include "local/DataModule.h"
#include "platform/core/Dialogs.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/DBLabel.h"
#include "platform/ui/FieldDataLink.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MainHost.h"
#include "remote/QueryFacade.h"
#include "session/SessionState.h"

namespace vtl {

TListingDetailWindow *GListingDetailWindow = nullptr;

namespace {

// Fields marked not visible still get a caption and a bound label, but both stay hidden and take
// no grid row.
struct TShown {
  const char *Caption;
  const char *Field;
  bool Visible;
};

// The labels of the window in their order; the member type comes after.
constexpr TShown kShown[] = {
    {"接收人", "ReceiverUserName", true},
    {"运输方式", "ForuminfoName", true},
    {"出发地", "DepartureName", true},
    {"目的地", "DestinationName", true},
    {"发布时间：", "publishTime", true},
    {"失效时间：", "invalidTime", true},
    {"电话/手机", "shouji", true},
    {"公司名称", "corporatename", true},
    {"联系人", "contactperson", true},
    {"传真", "FAX", true},
    {"地区", "Route1", true},
    {"详细地址", "address", true},
    {"手机", "mobile", false},
    {"用户名", "UserName", false},
};

QToolButton *ActionButton(QWidget *Iparent, const char *Iname, const QString &Itext) {
  auto *b = new QToolButton(Iparent);
  b->setObjectName(QString::fromLatin1(Iname));
  b->setText(Itext);
  b->setAccessibleName(Itext);
  b->setToolTip(Itext);
  b->setToolButtonStyle(Qt::ToolButtonTextOnly);
  b->setMinimumSize(72, 28);
  return b;
}

// GDataModule is not tested here, so it must exist before a listing is bound, shown or closed.
TDataModule &Dm() { return *GDataModule; }

}  // namespace

TListingDetailWindow::TListingDetailWindow(QWidget *Iparent) : TBaseWindow(Iparent) {
  setObjectName(QStringLiteral("FrmVInfo"));
  NameResultSet(FOpenedById, "CDS_VinfoTemp", &FOpenedByIdSource, "DS_VinfoTemp");
  setWindowTitle(QStringLiteral("信息内容"));
  setAccessibleName(QStringLiteral("信息内容"));
  // Long texts wrap inside the window instead of widening it.
  setFixedSize(600, 540);
  auto *outer = new QVBoxLayout(ClientArea());
  outer->setContentsMargins(10, 8, 10, 8);
  auto *grid = new QGridLayout;
  grid->setHorizontalSpacing(8);
  int row = 0;
  auto addRow = [&](QLabel *Icaption, QWidget *Ivalue) {
    grid->addWidget(Icaption, row, 0, Qt::AlignRight | Qt::AlignTop);
    grid->addWidget(Ivalue, row, 1);
    ++row;
  };
  for (const TShown &s : kShown) {
    auto *caption = new QLabel(QString::fromUtf8(s.Caption), ClientArea());
    caption->setObjectName(QStringLiteral("lab") + QString::fromLatin1(s.Field));
    auto *value = new ui::TDBLabel(ClientArea());
    value->setObjectName(QString::fromLatin1(s.Field));
    value->SetDataField(QString::fromLatin1(s.Field));
    value->setWordWrap(true);
    // Ignored keeps the text's own width out of the layout, so the label takes the column's width
    // and wraps there.
    value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QString spoken = QString::fromUtf8(s.Caption);
    spoken.remove(QStringLiteral("："));
    // Read as its caption and its value ("出发地:浙江-杭州"), not the caption twice.
    ui::SetLiveLabel(value, spoken);
    caption->setBuddy(value);
    caption->setVisible(s.Visible);
    value->setVisible(s.Visible);
    // The field name is kept as a bare pointer; it points to a string literal of kShown and so
    // stays valid.
    FLabels.push_back({caption, value, s.Field});
    if (QString::fromLatin1(s.Field) == QLatin1String("DestinationName")) {
      // The listing's text follows the route.
      auto *infoCaption = new QLabel(QStringLiteral("信息内容"), ClientArea());
      infoCaption->setObjectName(QStringLiteral("labInfo"));
      Info = new QPlainTextEdit(ClientArea());
      Info->setObjectName(QStringLiteral("Info"));
      Info->setAccessibleName(QStringLiteral("信息内容"));
      Info->setReadOnly(true);
      Info->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
      Info->setFixedHeight(96);
      infoCaption->setBuddy(Info);
      addRow(caption, value);
      addRow(infoCaption, Info);
      // This row is already in the grid; going on would add the caption and value a second time.
      continue;
    }
    if (s.Visible) addRow(caption, value);
  }
  auto *vipCaption = new QLabel(QStringLiteral("会员类型"), ClientArea());
  vipCaption->setObjectName(QStringLiteral("labVipID"));
  labVip = new QLabel(ClientArea());
  labVip->setObjectName(QStringLiteral("VipID"));
  ui::SetLiveLabel(labVip, QStringLiteral("会员类型"));
  vipCaption->setBuddy(labVip);
  addRow(vipCaption, labVip);
  outer->addLayout(grid);

  panButtons = new QWidget(ClientArea());
  panButtons->setObjectName(QStringLiteral("panButtons"));
  panButtons->setAccessibleName(QStringLiteral("信息操作"));
  auto *buttons = new QHBoxLayout(panButtons);
  buttons->setContentsMargins(2, 4, 2, 4);
  ButReSend = ActionButton(panButtons, "ButReSend", QStringLiteral("重新发布"));
  butReDel = ActionButton(panButtons, "butReDel", QStringLiteral("删除信息"));
  butShouCang = ActionButton(panButtons, "butShouCang", QStringLiteral("收藏信息"));
  butAddFriend = ActionButton(panButtons, "butAddFriend", QStringLiteral("加为好友"));
  butSendInfo = ActionButton(panButtons, "butSendInfo", QStringLiteral("即时聊天"));
  butChengJiao = ActionButton(panButtons, "butChengJiao", QStringLiteral("请求成交"));
  butClose = ActionButton(panButtons, "butClose", QStringLiteral("关闭"));
  for (QToolButton *b : {ButReSend, butReDel, butShouCang, butAddFriend, butSendInfo, butChengJiao, butClose})
    buttons->addWidget(b);
  buttons->addStretch(1);
  outer->addWidget(panButtons);
  outer->addStretch(1);
  // Hidden until infoMenuVinfoClick or Vinfo finds that the listing is the user's own.
  ButReSend->hide();
  butReDel->hide();

  ui::ConnectDeferred(ButReSend, &QToolButton::clicked, this, [this] { ButReSendClick(); });
  ui::ConnectDeferred(butReDel, &QToolButton::clicked, this, [this] { butReDelClick(); });
  ui::ConnectDeferred(butShouCang, &QToolButton::clicked, this, [this] { butShouCangClick(); });
  ui::ConnectDeferred(butAddFriend, &QToolButton::clicked, this, [this] { butAddFriendClick(); });
  ui::ConnectDeferred(butSendInfo, &QToolButton::clicked, this, [this] { butSendInfoClick(); });
  ui::ConnectDeferred(butChengJiao, &QToolButton::clicked, this, [this] { butChengJiaoClick(); });
  ui::ConnectDeferred(butClose, &QToolButton::clicked, this, [this] { butCloseClick(); });
}

// The view is kept even without a list: Vinfo works without one and still asks the view for the
// search caption.
void TListingDetailWindow::Attach(board::TInfoList *Ilist, board::TInfoListView *Iview) {
  FList = Ilist;
  FView = Iview;
  if (!FList) return;
  ui::ConnectGuarded(FList, &board::TInfoList::RowDoubleClicked, this, [this](bool) { infoMenuVinfoClick(); });
  ui::ConnectGuarded(FList, &board::TInfoList::ChatClicked, this, [this](bool IisInfo) { ChatFromList(IisInfo); });
  // The first hook tells the list whether this window is showing a bound set; the second moves
  // that set back to the listing with the given id, so that the window need not jump to another
  // row after a reload.
  FList->SetDetailHooks([this] { return isVisible() && Bound(); },
                        [this](const QString &IinfoId) {
                          if (TClientDataSet *set = Bound())
                            if (set->Active()) set->Locate(QStringLiteral("InfoId"), IinfoId);
                        });
}

// The cast gives nullptr when the source has no data set or one of another kind, so callers need a
// single test for both.
TClientDataSet *TListingDetailWindow::Bound() const {
  return FSource ? dynamic_cast<TClientDataSet *>(FSource->DataSet()) : nullptr;
}

// An unbound, closed or empty set and an unknown field all give an empty string. Callers that
// convert the result to a number then get 0.
QString TListingDetailWindow::Value(const char *Ifield) const {
  TClientDataSet *set = Bound();
  if (!set || !set->Active() || set->IsEmpty()) return QString();
  TField *f = set->FindField(QString::fromLatin1(Ifield));
  return f ? f->AsString() : QString();
}

void TListingDetailWindow::Bind(TDataSource *Isource) {
  // The old source is cut off first. Without this its row changes would still refresh the window,
  // and binding the same source again would run RefreshRow twice for each change.
  if (FSource) disconnect(FSource, nullptr, this, nullptr);
  FSource = Isource;
  for (TBoundLabel &l : FLabels) l.Value->SetDataSource(Isource);
  if (Isource) {
    connect(Isource, &TDataSource::DataChanged, this, [this](int) { RefreshRow(); });
    connect(Isource, &TDataSource::CurrentChanged, this, [this] { RefreshRow(); });
  }
  // The first refresh is done by hand, as connecting reports no row. With a null source it empties
  // the text and the member type.
  RefreshRow();
}

void TListingDetailWindow::RefreshRow() {
  // The text and the member type follow the bound row as the labels do.
  const QString text = Value("Info");
  // Setting the text resets the cursor and the scroll position, so an unchanged text is left
  // alone.
  if (Info->toPlainText() != text) Info->setPlainText(text);
  const QString vipId = Value("VipID");
  QString vip;
  // The member type stays blank when the row has no VipID or the local table is not open.
  if (!vipId.isEmpty() && Dm().Q_VVip.Active())
    vip = Dm().Q_VVip.Lookup(QStringLiteral("VipID"), vipId, QStringLiteral("VIP")).toString();
  ui::SetLiveText(labVip, vip);
  // A hidden window must not claim the current listing: ChatFromList binds without showing.
  // FormShow sets the id once the window is up.
  if (isVisible() && Bound()) GCurInfoId = Value("InfoID");
}

// False without a view or a caption label. It matches the words anywhere in the caption.
bool TListingDetailWindow::SearchCaptionIsMine() const {
  return FView && FView->panFindOldtxt && FView->panFindOldtxt->text().contains(QStringLiteral("我的发布"));
}

void TListingDetailWindow::infoMenuVinfoClick() {
  GFormCaption = QStringLiteral("显示详细资料");
  // Without an attached list the main list's source is taken.
  const bool isInfo = !FList || FList->IsInfo;
  Bind(isInfo ? &Dm().DS_info : &Dm().DS_infoFind);
  // Evaluated after Bind, since Value reads the newly bound row. Republishing and deleting are
  // offered just for a row of the search list, while that list shows the user's own listings, and
  // with the user's id on the row.
  const bool own = SearchCaptionIsMine() && !isInfo && Value("UserId") == QString::number(GUserID);
  ButReSend->setVisible(own);
  butReDel->setVisible(own);
  ShowBound();
}

void TListingDetailWindow::Vinfo(qint64 IinfoId) {
  GFormCaption = QStringLiteral("显示详细资料");
  TClientDataSet &set = FOpenedById;
  // The id is a number, so it goes into the text without quoting.
  remote::GQueryFacade->OpenDataset(&set, QStringLiteral("select * from VInfoFind Where InfoID = %1").arg(IinfoId));
  FOpenedByIdSource.SetDataSet(&set);
  // A query that left the set closed ends here without a message; an empty result is reported
  // below. Neither case shows the window.
  if (!set.Active()) return;
  if (set.IsEmpty()) {
    ErrorBox(QStringLiteral("未找到该信息，可能已经删除！"), QStringLiteral("收藏信息"));
    return;
  }
  Bind(&FOpenedByIdSource);
  // The kind of list does not count here, because the row comes from neither list.
  const bool own = SearchCaptionIsMine() && Value("UserId") == QString::number(GUserID);
  ButReSend->setVisible(own);
  butReDel->setVisible(own);
  ShowBound();
}

// The visible state is taken before show(), which would make it true in both cases. A minimized
// window counts as visible, so it is restored and then refreshed by the direct FormShow call.
void TListingDetailWindow::ShowBound() {
  // Showing runs the show step; a window already up runs it for the new row.
  const bool shown = isVisible();
  if (isMinimized()) showNormal();
  show();
  if (shown) FormShow();
  raise();
  activateWindow();
}

void TListingDetailWindow::FormShow() {
  TBaseWindow::FormShow();
  TClientDataSet *set = Bound();
  TField *bargain = set && set->Active() ? set->FindField(QStringLiteral("bargain")) : nullptr;
  // A deal can be requested unless the row says bargain is true; a missing or null field leaves
  // the button enabled.
  butChengJiao->setEnabled(!(bargain && !bargain->IsNull() && bargain->AsBoolean()));
  const bool findRow = set == &Dm().CDS_infoFind;
  const bool mineShowing = FView && FView->PanInfoFind && FView->PanInfoFind->isVisible() &&
                           FView->panFindOldtxt->text() == QStringLiteral("我的发布");
  // The left margin is 50 for a row of the search list while the user's own listings are showing,
  // and 2 otherwise.
  panButtons->layout()->setContentsMargins(findRow && mineShowing ? 50 : 2, 4, 2, 4);
  GCurInfoId = Value("InfoID");
}

void TListingDetailWindow::ChatFromList(bool IisInfo) {
  // The binding stays in place afterwards, though the window is not shown.
  Bind(IisInfo ? &Dm().DS_info : &Dm().DS_infoFind);
  butSendInfoClick();
}

// The mark table is chosen by which set is bound. A listing opened by id belongs to neither list,
// so no mark is written for it.
void TListingDetailWindow::MarkRead() {
  TClientDataSet *set = Bound();
  TLocalQuery *marks = nullptr;
  if (set == &Dm().CDS_info) marks = &Dm().Q_InfoReaded;
  if (set == &Dm().CDS_infoFind) marks = &Dm().Q_InfoFindReaded;
  const QString id = Value("InfoId");
  if (!marks || id.isEmpty() || !marks->Active()) return;
  // A listing that already has a mark is skipped, so reading it again adds no second row.
  if (marks->Lookup(QStringLiteral("InfoId"), id.toLongLong(), QStringLiteral("InfoId")).isValid()) return;
  marks->Append();
  marks->FieldByName(QStringLiteral("InfoId"))->SetAsString(id);
  marks->FieldByName(QStringLiteral("UserId"))->SetAsInteger(GUserID);
  marks->Post();
}

void TListingDetailWindow::closeEvent(QCloseEvent *Ievent) {
  try {
    // The mark must be written while the row is still bound, because Value is empty after
    // Bind(nullptr). A failure is logged and does not keep the window open.
    MarkRead();
  } catch (const std::exception &e) {
    qWarning("detail window: read mark not kept: %s", e.what());
  }
  Bind(nullptr);
  // Unbinding does not clear the id, since RefreshRow writes it just while a set is bound.
  GCurInfoId.clear();
  TBaseWindow::closeEvent(Ievent);
}

void TListingDetailWindow::butSendInfoClick() {
  // The user's own listing gets a message, while a row without a user id is ignored silently.
  const QString userId = Value("UserId");
  if (userId == QString::number(GUserID)) {
    ErrorBox(QStringLiteral("不能给自已发送信息！"), QStringLiteral("发送信息"));
    return;
  }
  if (userId.isEmpty()) return;
  TMainHost *host = MainHost();
  if (host && host->Hooks.OpenChat) host->Hooks.OpenChat(Value("publisherUserId"), Value("UserName"));
}

void TListingDetailWindow::butChengJiaoClick() {
  if (Value("UserId") == QString::number(GUserID)) {
    ErrorBox(QStringLiteral("不能给自已发布请求成交信息！"), QStringLiteral("请求成交"));
    return;
  }
  GFormCaption = QStringLiteral("成交信息请求");
  TMainHost *host = MainHost();
  if (host && host->Hooks.OpenDealRequest) host->Hooks.OpenDealRequest(Value("InfoId"), Value("publisherUserId"));
}

void TListingDetailWindow::butAddFriendClick() {
  const QString friendId = Value("publisherUserId");
  if (friendId.isEmpty()) return;
  TClientDataSet &friends = Dm().CDS_Friends;
  // When the friends set is closed or lacks the field, the duplicate check is passed over and the
  // request can still be opened.
  if (friends.Active() && friends.FindField(QStringLiteral("FriendsUserId")) &&
      friends.Lookup(QStringLiteral("FriendsUserId"), friendId, QStringLiteral("FriendsUserId")).isValid()) {
    ErrorBox(QStringLiteral("对方已在好友列表中！"), QStringLiteral("加为好友"));
    return;
  }
  if (friendId == QString::number(GUserID)) {
    ErrorBox(QStringLiteral("不能加自已为好友！"), QStringLiteral("加为好友"));
    return;
  }
  TMainHost *host = MainHost();
  if (host && host->Hooks.OpenFriendRequest) host->Hooks.OpenFriendRequest(friendId);
}

// The listing this window shows, whatever the grid's current row is: the
// window may show a listing opened by its id.
void TListingDetailWindow::butShouCangClick() {
  // With nothing bound, the command of the listing menu handles the click instead.
  if (!Bound()) return board::MenuItem2Click();
  const QString id = Value("InfoId");
  if (id.isEmpty()) return;
  board::AddFavourite(id.toLongLong(), Value("Info"));
}

void TListingDetailWindow::butReDelClick() {
  if (!AskOkCancel(QStringLiteral("是否确认删除该信息？"), QStringLiteral("删除确认"))) return;
  try {
    // Thrown inside the try so that a missing connection takes the same path as a failed delete: a
    // log line, a message, and the window stays open.
    if (!remote::GQueryFacade) throw std::runtime_error("no data connection");
    // The id is turned into a number and back, so nothing but digits and a sign can reach the
    // statement; an empty id becomes 0.
    remote::GQueryFacade->ExecAnSql(QStringLiteral("exec DelInfo @InfoId = ") +
                                    QString::number(Value("InfoId").toLongLong()));
  } catch (const std::exception &e) {
    qWarning("detail window: delete failed: %s", e.what());
    ErrorBox(QStringLiteral("信息删除失败,请稍候再试！"), QStringLiteral("删除信息"));
    return;
  }
  // 我的发布 stays on its page.
  if (FList) FList->ReadInfoFindAgain();
  // The main list is read again too, before the window closes.
  if (MainHost()) MainHost()->ReadInfo();
  ShowMessage(QStringLiteral("信息已删除"));
  close();
}

void TListingDetailWindow::ButReSendClick() {
  if (!AskOkCancel(QStringLiteral("是否确认重新发布该信息？"), QStringLiteral("修改确认"))) return;
  GFormCaption = QStringLiteral("发布信息");
  // The values are copied out before close(), which unbinds the row and would leave Value empty.
  // Foruminfo numbers that are missing become 0.
  TPublishPrefill prefill;
  prefill.Foruminfo1 = Value("Foruminfo1").toInt();
  prefill.Foruminfo2 = Value("Foruminfo2").toInt();
  prefill.Foruminfo3 = Value("Foruminfo3").toInt();
  prefill.DepartureName = Value("DepartureName");
  prefill.DestinationName = Value("DestinationName");
  prefill.Info = Value("Info");
  prefill.ReceiverUserName = Value("ReceiverUserName");
  TMainHost *host = MainHost();
  if (host && host->Hooks.ShowPublishAgain) host->Hooks.ShowPublishAgain(prefill);
  close();
}

}  // namespace vtl
