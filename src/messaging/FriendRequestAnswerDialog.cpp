/*
 * Shows a received friend request and sends the reply back as a chat message whose ending tells
 * the other side the decision. The opener sets FriendsId and the request text; both buttons send
 * through SendFriendMessage. Accepting then loads the member with ReadNewFriend and runs the group
 * chooser, while declining keeps the reply with StoreSentRequest.
 */
#include "messaging/FriendRequestAnswerDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <stdexcept>

#include "local/DataModule.h"
#include "messaging/FriendGroupChooser.h"
#include "messaging/FriendRequestDialog.h"
#include "platform/core/Dialogs.h"
#include "platform/core/LogCaught.h"
#include "platform/ui/Guard.h"
#include "remote/QueryFacade.h"
#include "session/SessionState.h"

namespace vtl {

TFriendRequestAnswerDialog *GFriendRequestAnswerDialog = nullptr;

namespace {

// One copy serves as the preset reply and as the text butCancelClick compares with, so the two
// cannot drift apart.
const QString &AgreeText() {
  static const QString s = QStringLiteral("同意加为好友！");
  return s;
}

}  // namespace

// Throws when the data server or the data module is absent. It replaces whatever CDS_VUserInfo
// held, so the chooser has to be run before another member is read into that set.
void ReadNewFriend(int IuserId) {
  remote::TQueryFacade *h = remote::GQueryFacade.get();
  if (!h || !GDataModule) throw std::runtime_error("数据服务器未连接");
  h->OpenDataset(&GDataModule->CDS_VUserInfo,
                 QStringLiteral("select * from WL_Userinfo Where UserId = ") + QString::number(IuserId));
  GDataModule->DS_VUserInfo.SetDataSet(&GDataModule->CDS_VUserInfo);
}

TFriendRequestAnswerDialog::TFriendRequestAnswerDialog(QWidget *Iparent) : TBaseWindow(Iparent) {
  setObjectName(QStringLiteral("FrmReceQQFriends"));
  setWindowTitle(QStringLiteral("加为好友"));
  setAccessibleName(QStringLiteral("加为好友"));
  resize(360, 300);
  auto *root = new QVBoxLayout(ClientArea());
  root->setContentsMargins(8, 8, 8, 8);
  auto *l1 = new QLabel(QStringLiteral("请求信息"), ClientArea());
  l1->setObjectName(QStringLiteral("Label1"));
  txtSendtxt = new QPlainTextEdit(ClientArea());
  txtSendtxt->setObjectName(QStringLiteral("txtSendtxt"));
  txtSendtxt->setAccessibleName(QStringLiteral("请求信息"));
  txtSendtxt->setReadOnly(true);
  txtSendtxt->setTabChangesFocus(true);
  l1->setBuddy(txtSendtxt);
  auto *l2 = new QLabel(QStringLiteral("回复："), ClientArea());
  l2->setObjectName(QStringLiteral("Label2"));
  txtSendQQ = new QPlainTextEdit(AgreeText(), ClientArea());
  txtSendQQ->setObjectName(QStringLiteral("txtSendQQ"));
  txtSendQQ->setAccessibleName(QStringLiteral("回复"));
  txtSendQQ->setTabChangesFocus(true);
  l2->setBuddy(txtSendQQ);
  root->addWidget(l1);
  root->addWidget(txtSendtxt, 1);
  root->addWidget(l2);
  root->addWidget(txtSendQQ, 1);
  auto *buttons = new QHBoxLayout;
  butOk = new QPushButton(QStringLiteral("同意"), ClientArea());
  butOk->setObjectName(QStringLiteral("butOk"));
  butOk->setAccessibleName(QStringLiteral("同意加为好友"));
  butCancel = new QPushButton(QStringLiteral("拒绝"), ClientArea());
  butCancel->setObjectName(QStringLiteral("butCancel"));
  butCancel->setAccessibleName(QStringLiteral("不同意加为好友"));
  butClose = new QPushButton(QStringLiteral("关闭"), ClientArea());
  butClose->setObjectName(QStringLiteral("butClose"));
  butClose->setAccessibleName(QStringLiteral("关闭"));
  buttons->addStretch(1);
  buttons->addWidget(butOk);
  buttons->addWidget(butCancel);
  buttons->addWidget(butClose);
  root->addLayout(buttons);
  ui::ConnectGuarded(butOk, &QPushButton::clicked, this, [this](auto &&...) { butOkClick(); });
  ui::ConnectGuarded(butCancel, &QPushButton::clicked, this, [this](auto &&...) { butCancelClick(); });
  connect(butClose, &QPushButton::clicked, this, &QWidget::close);
}

void TFriendRequestAnswerDialog::FormShow() {
  // Every request is answered from the usual reply.
  txtSendQQ->setPlainText(AgreeText());
  TBaseWindow::FormShow();
}

// The order matters: the answer goes out first, so a dead chat connection stops everything while
// the dialog is still open. The member is read before exec because the chooser's FormShow takes
// the name from CDS_VUserInfo.
void TFriendRequestAnswerDialog::butOkClick() {
  try {
    // With the user name A and the preset reply the message is "A:同意加为好友！friendsok". The receiver
    // cuts the last 9 characters, so nothing may follow the marker.
    SendFriendMessage(FriendsId, GUserName + u':' + txtSendQQ->toPlainText().trimmed() + QStringLiteral("friendsok"));
    close();
    if (!GFriendGroupChooser) GFriendGroupChooser = new TFriendGroupChooser;
    ReadNewFriend(FriendsId);
    GFormCaption = QStringLiteral("加为好友");
    GFriendGroupChooser->exec();
  } catch (const EAbort &) {
    throw;
  } catch (...) {
    // This also catches errors raised after the send, for example by ReadNewFriend; the dialog is
    // closed by then.
    LogCaught("friend request: accepting");
    ShowMessage(QStringLiteral("成交信息发送失败，请稍候再试!"));
  }
}

void TFriendRequestAnswerDialog::butCancelClick() {
  try {
    const QString text = txtSendQQ->toPlainText();
    const QString reply = text.trimmed();
    // A reply left at the preset agreement would contradict the refusal, so it is replaced:
    // "A:不同意加为好友friendsnotok". A reply of the member's own is kept and the refusal added: "忙"
    // becomes "A:忙,不同意加为好友friendsnotok".
    const QString content =
        reply == AgreeText()
            ? GUserName + u':' + QStringLiteral("不同意加为好友") + QStringLiteral("friendsnotok")
            : GUserName + u':' + reply + QStringLiteral(",不同意加为好友") + QStringLiteral("friendsnotok");
    SendFriendMessage(FriendsId, content);
    // Stored after the send, so a reply that could not be sent leaves no row. The row holds the
    // text box's text as typed, not the composed message.
    StoreSentRequest(FriendsId, text);
    close();
  } catch (const EAbort &) {
    throw;
  } catch (...) {
    LogCaught("friend request: declining");
    ShowMessage(QStringLiteral("信息发送失败，请稍候再试!"));
  }
}

}  // namespace vtl
