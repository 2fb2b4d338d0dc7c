/*
 * Sends a friend request as an ordinary chat message with a marker at its end and records it
 * locally. The opener sets FriendsId; butSentClick sends, then stores, then closes, so a failure
 * leaves the window open with the text in it. SendFriendMessage and StoreSentRequest are also used
 * by the dialog that answers a request.
 */
#include "messaging/FriendRequestDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <stdexcept>

#include "client/ChatLogs.h"
#include "local/DataModule.h"
#include "messaging/ChatText.h"
#include "platform/core/Dialogs.h"
#include "platform/core/LogCaught.h"
#include "platform/ui/Guard.h"
#include "remote/ChatClient.h"
#include "session/SessionState.h"

namespace vtl {

TFriendRequestDialog *GFriendRequestDialog = nullptr;

namespace {

const QString &RequestText() {
  static const QString s = QStringLiteral("请求加为好友！");
  return s;
}

}  // namespace

// Nothing is queued for later: the client has to exist, be connected and have its session up,
// otherwise this throws and the callers report the failure.
void SendFriendMessage(int IfriendsId, const QString &Icontent) {
  remote::TChatClient *c = remote::GChatClient.get();
  if (!c || !c->IsConning() || !c->SessionUp()) throw std::runtime_error("chat connection down");
  c->SaySome(QString::number(IfriendsId), Icontent);
}

// The name comes from the friends list; a member who is not in it, as is usual for a first
// request, is kept as "陌生人". Throws when there is no data module.
void StoreSentRequest(int IfriendsId, const QString &Ibody) {
  if (!GDataModule) throw std::runtime_error("no local database");
  const QString id = QString::number(IfriendsId);
  QString name = QStringLiteral("陌生人");
  const TDataSet &friends = GDataModule->CDS_Friends;
  // A closed list or a lacking field gives -1, which skips the search and leaves the default name
  // in place.
  const int idCol = friends.Active() ? friends.FieldIndex(QStringLiteral("FriendsUserId")) : -1;
  const int nameCol = friends.Active() ? friends.FieldIndex(QStringLiteral("FriendsName")) : -1;
  for (int r = 0; idCol >= 0 && nameCol >= 0 && r < friends.RecordCount(); ++r)
    if (friends.CellValue(r, idCol).toString().trimmed() == id) {
      name = friends.CellValue(r, nameCol).toString();
      break;
    }
  TChatLogRow row;
  row.TopicType = 1;
  row.IsRead = kChatSent;
  row.TopicDateTime = ChatNow();
  // In this sent row the sender fields hold the other party, the one written to; the user's own id
  // and name are passed to Append separately.
  row.SenderId = id;
  row.SenderName = name;
  // The body is encoded here, as the readers of CHATLOGS turn it back with ChatTextFromBody.
  row.TopicBody = ChatBodyFromText(Ibody);
  TChatLogs(GDataModule->conn).Append(QString::number(GUserID), GUserName, row);
}

TFriendRequestDialog::TFriendRequestDialog(QWidget *Iparent) : TBaseWindow(Iparent) {
  setObjectName(QStringLiteral("FrmSendQQFriends"));
  setWindowTitle(QStringLiteral("请求加为好友"));
  setAccessibleName(QStringLiteral("请求加为好友"));
  resize(360, 240);
  auto *root = new QVBoxLayout(ClientArea());
  root->setContentsMargins(8, 8, 8, 8);
  FPrompt = new QLabel(QStringLiteral("请输入加为好友的请求信息:"), ClientArea());
  FPrompt->setObjectName(QStringLiteral("Label1"));
  txtSendQQ = new QPlainTextEdit(RequestText(), ClientArea());
  txtSendQQ->setObjectName(QStringLiteral("txtSendQQ"));
  txtSendQQ->setAccessibleName(QStringLiteral("请求信息"));
  txtSendQQ->setTabChangesFocus(true);
  FPrompt->setBuddy(txtSendQQ);
  root->addWidget(FPrompt);
  root->addWidget(txtSendQQ, 1);
  auto *buttons = new QHBoxLayout;
  butSent = new QPushButton(QStringLiteral("发送"), ClientArea());
  butSent->setObjectName(QStringLiteral("butSent"));
  butSent->setAccessibleName(QStringLiteral("发送请求"));
  butClose = new QPushButton(QStringLiteral("关闭"), ClientArea());
  butClose->setObjectName(QStringLiteral("butClose"));
  butClose->setAccessibleName(QStringLiteral("关闭"));
  buttons->addStretch(1);
  buttons->addWidget(butSent);
  buttons->addWidget(butClose);
  root->addLayout(buttons);
  ui::ConnectGuarded(butSent, &QPushButton::clicked, this, [this](auto &&...) { butSentClick(); });
  connect(butClose, &QPushButton::clicked, this, &QWidget::close);
}

void TFriendRequestDialog::FormShow() {
  // Every request starts from the usual text.
  txtSendQQ->setPlainText(RequestText());
  TBaseWindow::FormShow();
}

void TFriendRequestDialog::butSentClick() {
  try {
    const QString text = txtSendQQ->toPlainText();
    // With the user name A and the text "hi" this sends "A:hiaddfriends". The receiving side
    // recognises the request by the marker and cuts its 10 characters from the end, so the marker
    // must stay last.
    SendFriendMessage(FriendsId, GUserName + u':' + text.trimmed() + QStringLiteral("addfriends"));
    StoreSentRequest(FriendsId, text);
    close();
  } catch (const EAbort &) {
    // EAbort goes on to the caller without the failure message, which is why it is caught ahead of
    // the catch-all.
    throw;
  } catch (...) {
    LogCaught("friend request");
    ShowMessage(QStringLiteral("信息发送失败，请稍候再试!"));
  }
}

}  // namespace vtl
