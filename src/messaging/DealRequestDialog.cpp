/*
 * Lets the user send a deal request for one listing. The hook function reads the listing by id,
 * hands its texts to a single reused window and runs it modally; FormShow composes the suggested
 * message from those texts. Sending inserts a row on the server, then sends a chat message, then
 * writes the local log, and closes the window once all three are done. SetListing must come before
 * exec, and the query facade and data module must exist by then.
 */
#include "messaging/DealRequestDialog.h"

#include <QCoreApplication>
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
#include "platform/core/SqlText.h"
#include "platform/data/ClientDataSet.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MainHost.h"
#include "remote/ChatClient.h"
#include "remote/QueryFacade.h"
#include "session/SessionState.h"

namespace vtl {

TDealRequestDialog *GDealRequestDialog = nullptr;

namespace {

QPushButton *NewButton(QWidget *Iparent, const char *Iname, const QString &Icaption) {
  auto *b = new QPushButton(Icaption, Iparent);
  b->setObjectName(QLatin1String(Iname));
  b->setAccessibleName(Icaption);
  return b;
}

// The name the member gave the publisher in the friends list, or "陌生人".
QString FriendName(const QString &IuserId) {
  TClientDataSet &friends = GDataModule->CDS_Friends;
  if (friends.Active() && friends.FindField(QStringLiteral("FriendsUserId"))) {
    const QVariant name = friends.Lookup(QStringLiteral("FriendsUserId"), IuserId, QStringLiteral("FriendsName"));
    // A missing or null name falls through to the stranger text, so the log row still gets a name.
    if (name.isValid() && !name.isNull()) return name.toString();
  }
  return QStringLiteral("陌生人");
}

// Creates the window on first use and returns the same one afterwards. The destructor resets the
// global, so a call after deletion builds a new window.
TDealRequestDialog *Window() {
  if (!GDealRequestDialog) {
    GDealRequestDialog = new TDealRequestDialog;
    // Widgets must be gone before the application object is, hence the deletion on quit. With the
    // window as context, Qt drops the connection if the window was destroyed earlier.
    if (QCoreApplication *app = QCoreApplication::instance())
      QObject::connect(app, &QCoreApplication::aboutToQuit, GDealRequestDialog, [] { delete GDealRequestDialog; });
  }
  return GDealRequestDialog;
}

void OpenDealRequest(const QString &IinfoId, const QString &IpublisherUserId) {
  bool ok = false;
  const qint64 id = IinfoId.toLongLong(&ok);
  // An id that is not a whole number, such as "12a", or an empty publisher ends the call silently.
  // The query is built from the parsed number, not from the text received.
  if (!ok || IpublisherUserId.isEmpty()) return;
  TClientDataSet listing;
  remote::GQueryFacade->OpenDataset(
      &listing, QStringLiteral("select DepartureName, DestinationName, Info from VInfoFind Where InfoID = ") +
                    QString::number(id));
  // Covers both a query that did not open and one that found no row.
  if (!listing.Active() || listing.IsEmpty()) {
    ErrorBox(QStringLiteral("未找到该信息，可能已经删除！"), QStringLiteral("请求成交"));
    return;
  }
  const auto text = [&](const char *Ifield) { return listing.FieldByName(QLatin1String(Ifield))->AsString(); };
  TDealRequestDialog *w = Window();
  // Must precede exec, because FormShow builds the message from these values while the window is
  // being shown.
  w->SetListing(IinfoId, IpublisherUserId, text("DepartureName"), text("DestinationName"), text("Info"));
  w->exec();
}

}  // namespace

TDealRequestDialog::TDealRequestDialog(QWidget *Iparent) : TBaseWindow(Iparent) {
  setObjectName(QStringLiteral("FrmSendQQ"));
  setWindowTitle(QStringLiteral("发送成交请求"));
  setAccessibleName(windowTitle());
  resize(420, 260);
  auto *layout = new QVBoxLayout(ClientArea());
  layout->setContentsMargins(14, 10, 14, 10);
  auto *label = new QLabel(QStringLiteral("请输入成交请求:"), ClientArea());
  label->setObjectName(QStringLiteral("labSendQQ"));
  layout->addWidget(label);
  txtSendQQ = new QPlainTextEdit(QStringLiteral("请求成交"), ClientArea());
  txtSendQQ->setObjectName(QStringLiteral("txtSendQQ"));
  txtSendQQ->setAccessibleName(QStringLiteral("请输入成交请求:"));
  // Tab moves on to the buttons instead of inserting a tab character, which keeps the window
  // usable from the keyboard.
  txtSendQQ->setTabChangesFocus(true);
  label->setBuddy(txtSendQQ);
  layout->addWidget(txtSendQQ, 1);
  auto *buttons = new QHBoxLayout;
  butSent = NewButton(ClientArea(), "butSent", QStringLiteral("发送"));
  butClose = NewButton(ClientArea(), "butClose", QStringLiteral("关闭"));
  buttons->addStretch();
  buttons->addWidget(butSent);
  buttons->addWidget(butClose);
  layout->addLayout(buttons);
  ui::ConnectGuarded(butSent, &QPushButton::clicked, this, [this](auto &&...) { butSentClick(); });
  ui::ConnectGuarded(butClose, &QPushButton::clicked, this, [this](auto &&...) { close(); });
}

TDealRequestDialog::~TDealRequestDialog() {
  // The comparison keeps another instance from clearing the global that belongs to the shared
  // window.
  if (GDealRequestDialog == this) GDealRequestDialog = nullptr;
}

void TDealRequestDialog::SetListing(const QString &IinfoId, const QString &IpublisherUserId,
                                    const QString &IdepartureName, const QString &IdestinationName,
                                    const QString &Iinfo) {
  FInfoId = IinfoId;
  FPublisherUserId = IpublisherUserId;
  FDepartureName = IdepartureName;
  FDestinationName = IdestinationName;
  FInfo = Iinfo;
}

void TDealRequestDialog::FormShow() {
  TBaseWindow::FormShow();
  // Rebuilt on each showing, so edits from an earlier request are lost. Departure A, destination B
  // and text T give "从【A】-->【B】,T,请求成交!".
  txtSendQQ->setPlainText(QStringLiteral("从【") + FDepartureName + QStringLiteral("】-->【") + FDestinationName +
                          QStringLiteral("】,") + FInfo + QStringLiteral(",请求成交!"));
  txtSendQQ->setFocus();
}

void TDealRequestDialog::butSentClick() {
  const QString text = txtSendQQ->toPlainText();
  try {
    // The server row is written first and is not rolled back if a later step fails. Both ids pass
    // through toLongLong, which turns text that is not a number into 0.
    remote::GQueryFacade->ExecAnSql(
        QStringLiteral("Insert into WL_bargain(InfoID,SendUserId,receiveUserId,SendNote) values(") +
        QString::number(FInfoId.toLongLong()) + QLatin1Char(',') + QString::number(GUserID) + QLatin1Char(',') +
        QString::number(FPublisherUserId.toLongLong()) + QLatin1Char(',') + FormatLiteral(text) + QLatin1Char(')'));
    ShowInfo(QStringLiteral("成交信息发送成功!"));
    // A lost chat session is a failure, not a message sent.
    remote::TChatClient *c = remote::GChatClient.get();
    if (!c || !c->IsConning()) throw std::runtime_error("chat server not connected");
    c->SaySome(FPublisherUserId, text.trimmed() + QStringLiteral(",请单击[我的成交]查看详细信息"));
    // Checked again after the send, so a connection that dropped meanwhile is treated as a failure
    // and the message is not logged as sent.
    if (!c->IsConning()) throw std::runtime_error("chat server connection lost");
    StoreSent();
  } catch (const EAbort &) {
    // An abort goes on to the caller without being logged or shown as a failed send.
    throw;
  } catch (...) {
    LogCaught("deal request");
    ShowError(QStringLiteral("成交信息发送失败，请稍候再试!"));
    // Leaves the window open with the text intact, so the user can try again.
    return;
  }
  close();
}

// Logs the request under the publisher's id, marked as sent. The body is the text as typed,
// without the hint that was added to the chat message. Exceptions are not caught here and reach
// the handler in butSentClick.
void TDealRequestDialog::StoreSent() {
  TChatLogs logs(GDataModule->conn);
  TChatLogRow row;
  row.TopicType = 1;
  row.IsRead = kChatSent;
  row.TopicDateTime = ChatNow();
  row.SenderId = FPublisherUserId;
  row.SenderName = FriendName(FPublisherUserId);
  row.TopicBody = ChatBodyFromText(txtSendQQ->toPlainText());
  logs.Append(QString::number(GUserID), GUserName, row);
}

void InstallDealRequestHook(TWindowHooks &Ihooks) { Ihooks.OpenDealRequest = &OpenDealRequest; }

}  // namespace vtl
