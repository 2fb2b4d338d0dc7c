/*
 * Files the member held in CDS_VUserInfo as a friend by inserting a row into WL_Friends under the
 * chosen group. CDS_VUserInfo must be filled before the window is shown: FormShow takes the
 * caption's name from it and copies the group rows out of CDS_Friends, and butOkClick reads the
 * member again to build the insert. After the insert the friends window, if there is one, rereads
 * its list and its recent contacts, and this window closes.
 */
#include "messaging/FriendGroupChooser.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <stdexcept>

#include "local/DataModule.h"
#include "local/LocalQuery.h"
#include "messaging/FriendsWindow.h"
#include "platform/core/Dialogs.h"
#include "platform/core/SqlText.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/DataSetTreeModel.h"
#include "platform/ui/Guard.h"
#include "remote/QueryFacade.h"
#include "session/SessionState.h"

namespace vtl {

TFriendGroupChooser *GFriendGroupChooser = nullptr;

namespace {

// A field the set lacks reads as an empty string, just like a blank one, so callers have a single
// case to test.
QString Cell(const TDataSet &Iset, const char *Ifield) {
  const TField *f = Iset.FindField(QString::fromLatin1(Ifield));
  return f ? f->AsString().trimmed() : QString();
}

}  // namespace

TFriendGroupChooser::TFriendGroupChooser(QWidget *Iparent) : TBaseWindow(Iparent) {
  setObjectName(QStringLiteral("FrmFriendsGrop"));
  NameResultSet(FGroups, "CDS_FriendsGrop", &FGroupsSource, "DS_FriendsGrop");
  setWindowTitle(QStringLiteral("请选择好友分组"));
  setAccessibleName(QStringLiteral("请选择好友分组"));
  resize(300, 400);
  auto *root = new QVBoxLayout(ClientArea());
  root->setContentsMargins(8, 8, 8, 8);
  labFriend = new QLabel(ClientArea());
  labFriend->setObjectName(QStringLiteral("labFriend"));
  ui::SetLiveLabel(labFriend, QStringLiteral("新好友"));
  root->addWidget(labFriend);
  FGroupTree = new QTreeView(ClientArea());
  FGroupTree->setObjectName(QStringLiteral("TV"));
  FGroupTree->setAccessibleName(QStringLiteral("请选择好友分组"));
  FGroupTree->setHeaderHidden(true);
  FGroupTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FModel = new ui::TDataSetTreeModel(this);
  FModel->SetFields(QStringLiteral("FriendsID"), QStringLiteral("ParentID"), QStringLiteral("FriendsName"));
  FModel->SetDataSource(&FGroupsSource);
  FGroupTree->setModel(FModel);
  // setModel gives the view a new selection model, so this line has to come after it; taken
  // earlier, the pointer would belong to the view's former model.
  FModel->SetSelectionModel(FGroupTree->selectionModel());
  root->addWidget(FGroupTree, 1);
  auto *buttons = new QHBoxLayout;
  butOk = new QPushButton(QStringLiteral("确定"), ClientArea());
  butOk->setObjectName(QStringLiteral("butOk"));
  butOk->setAccessibleName(QStringLiteral("确定"));
  butCancel = new QPushButton(QStringLiteral("取消"), ClientArea());
  butCancel->setObjectName(QStringLiteral("butCancel"));
  butCancel->setAccessibleName(QStringLiteral("取消"));
  buttons->addStretch(1);
  buttons->addWidget(butOk);
  buttons->addWidget(butCancel);
  root->addLayout(buttons);
  // butOkClick throws when the data server is not connected, so its signal goes through
  // ConnectGuarded; the plain close needs no such wrapper.
  ui::ConnectGuarded(butOk, &QPushButton::clicked, this, [this](auto &&...) { butOkClick(); });
  connect(butCancel, &QPushButton::clicked, this, &QWidget::close);
}

void TFriendGroupChooser::FormShow() {
  TBaseWindow::FormShow();
  if (!GDataModule) return;
  TClientDataSet &groups = FGroups;
  // The filter of the last showing is switched off before the rows are replaced and set again
  // afterwards. Rows of CDS_Friends without a FriendsUserId are groups, so the filter leaves just
  // those for the tree.
  groups.SetFiltered(false);
  if (GDataModule->CDS_Friends.Active()) {
    groups.SetData(GDataModule->CDS_Friends);
    groups.SetFilter(QStringLiteral("FriendsUserId is null"));
    groups.SetFiltered(true);
    groups.First();
  } else {
    // Without a friends list the copy is closed, so groups from an earlier showing do not stay in
    // the tree.
    groups.Close();
  }
  FGroupTree->expandAll();
  if (FModel->rowCount() > 0) FGroupTree->setCurrentIndex(FModel->index(0, 0));
  const TDataSet &user = GDataModule->CDS_VUserInfo;
  const QString name = user.Active() && !user.IsEmpty() ? Cell(user, "UserName") : QString();
  ui::SetLiveText(labFriend, name.isEmpty() ? QString() : QStringLiteral("好友：") + name);
}

void TFriendGroupChooser::butOkClick() {
  TClientDataSet &user = GDataModule->CDS_VUserInfo;
  if (!user.Active() || user.IsEmpty()) return;
  // Without a group the friend goes to the top of the tree.
  TClientDataSet &groups = FGroups;
  const QModelIndex node = FGroupTree->currentIndex();
  // The group is looked for in three steps: the tree's current node, then the current record of
  // the group set, then -1, which stands for the top of the tree.
  QString group = node.isValid() ? FModel->KeyOf(node).toString() : QString();
  if (group.isEmpty() && groups.Active() && !groups.IsEmpty()) group = Cell(groups, "FriendsID");
  if (group.isEmpty()) group = QStringLiteral("-1");
  const QString name = Cell(user, "UserName");
  const QString corp = Cell(user, "corporatename");
  const QString id = Cell(user, "UserId");
  const QString caption = QStringLiteral("加为好友");
  // The two refusals, adding oneself and adding a known friend, come before any server access and
  // leave the window open.
  if (id == QString::number(GUserID)) {
    ErrorBox(QStringLiteral("不能加自已为好友！"), caption);
    return;
  }
  const TClientDataSet &friends = GDataModule->CDS_Friends;
  // The column is -1 when the list is closed or lacks the field; the loop then does not run and
  // the member counts as not yet known. Both sides are compared as trimmed text.
  const int idCol = friends.Active() ? friends.FieldIndex(QStringLiteral("FriendsUserId")) : -1;
  bool known = false;
  for (int r = 0; idCol >= 0 && r < friends.RecordCount() && !known; ++r)
    known = friends.CellValue(r, idCol).toString().trimmed() == id;
  if (known) {
    ErrorBox(QStringLiteral("对方已在好友列表中！"), caption);
    return;
  }
  remote::TQueryFacade *h = remote::GQueryFacade.get();
  if (!h) throw std::runtime_error("数据服务器未连接");
  h->ExecAnSql(QStringLiteral("insert into WL_Friends(ParentID, FriendsName, FriendsCorpName, FriendsUserId, UserId)"
                              " values (%1, %2, %3, %4, %5)")
                   // One pass: a name holding "%1" stays as typed.
                   .arg(QString::number(group.toLongLong()), FormatLiteral(name), FormatLiteral(corp),
                        QString::number(id.toLongLong()), QString::number(GUserID)));
  if (GFriendsWindow) GFriendsWindow->readFriends();
  InfoBox(QStringLiteral("添加好友成功"), caption);
  if (GFriendsWindow) {
    GFriendsWindow->ReopenLastChat();
    TLocalQuery &last = GDataModule->Q_LastChat;
    // The recent contact, if this member has one, takes over the name just filed. ReopenLastChat
    // runs first, so the search works on freshly read rows.
    if (last.Active() && last.Locate(QStringLiteral("FriendsUserId"), id)) {
      last.Edit();
      last.FieldByName(QStringLiteral("FriendsUserName"))->SetAsString(name);
      last.Post();
    }
    GFriendsWindow->pgQQ->setCurrentIndex(0);
  }
  close();
}

}  // namespace vtl
