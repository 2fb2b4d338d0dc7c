/*
 * Runs one conversation: a typed line goes from the input edit to the chat client, then to the
 * local log, then to the display, and the history button replaces the display with stored rows.
 * The hidden ToUserId edit holds the other party's id, which sending, storing, history, the
 * picture lookup and the friend check all read. SetTarget must run before the window is shown,
 * because FormShow chooses the picture from that id. The friends window supplies the friend check,
 * the online label and the timer that closing starts.
 */
#include "messaging/ChatWindow.h"

#include <QAccessible>
#include <QCloseEvent>
#include <QFileInfo>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextEdit>
#include <QTime>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "client/ChatLogs.h"
#include "local/DataModule.h"
#include "messaging/ChatText.h"
#include "messaging/FriendsWindow.h"
#include "messaging/MessagingHooks.h"
#include "platform/core/Dialogs.h"
#include "platform/core/LogCaught.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MainHost.h"
#include "remote/ChatClient.h"
#include "session/SessionState.h"

namespace vtl {

namespace {

constexpr int kPictureSize = 96;

// Draws the portrait used when no image could be loaded: a square of one colour with the text
// centred in white.
QPixmap DrawnPicture(const QString &Itext, const QColor &Icolour) {
  QPixmap pm(kPictureSize, kPictureSize);
  pm.fill(Icolour);
  QPainter p(&pm);
  p.setPen(Qt::white);
  QFont f = p.font();
  f.setPixelSize(28);
  p.setFont(f);
  p.drawText(pm.rect(), Qt::AlignCenter, Itext);
  return pm;
}

// Fits the image inside the square with its proportions kept, so 192 by 96 pixels become 96 by 48.
QPixmap Scaled(const QImage &Iimage) {
  return QPixmap::fromImage(Iimage.scaled(kPictureSize, kPictureSize, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

QPushButton *NewButton(QWidget *Iparent, const char *Iname, const QString &Itext) {
  auto *b = new QPushButton(Itext, Iparent);
  b->setObjectName(QString::fromLatin1(Iname));
  b->setAccessibleName(Itext);
  return b;
}

}  // namespace

// Ifriends must be non-null and outlive the window, since the friend check, sending and closing
// all dereference it directly.
TChatWindow::TChatWindow(TFriendsWindow *Ifriends, QWidget *Iparent) : TBaseWindow(Iparent), FFriends(Ifriends) {
  setObjectName(QStringLiteral("ChatForm"));
  setWindowTitle(QStringLiteral("对话"));
  resize(606, 448);
  BuildControls();
}

void TChatWindow::BuildControls() {
  // 14215136: the window's pale green.
  ClientArea()->setObjectName(QStringLiteral("ChatClient"));
  ClientArea()->setStyleSheet(QStringLiteral("#ChatClient { background: rgb(224,231,216); }"));
  auto *root = new QHBoxLayout(ClientArea());
  root->setContentsMargins(6, 6, 6, 6);
  auto *left = new QVBoxLayout;
  PanToUserName = new QLabel(QStringLiteral("   车川车源"), ClientArea());
  PanToUserName->setObjectName(QStringLiteral("PanToUserName"));
  PanToUserName->setAccessibleName(QStringLiteral("对方"));
  ShowEdit = new QTextEdit(ClientArea());
  ShowEdit->setObjectName(QStringLiteral("ShowEdit"));
  ShowEdit->setAccessibleName(QStringLiteral("聊天内容"));
  ShowEdit->setReadOnly(true);
  ShowEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  InputEdit = new QTextEdit(ClientArea());
  InputEdit->setObjectName(QStringLiteral("InputEdit"));
  InputEdit->setAccessibleName(QStringLiteral("输入消息"));
  // Pasted formatting is dropped on entry, because only the plain text of this edit is sent and
  // stored.
  InputEdit->setAcceptRichText(false);
  InputEdit->setFixedHeight(90);
  // Lets eventFilter see Enter before the edit turns it into a line break.
  InputEdit->installEventFilter(this);
  auto *buttons = new QHBoxLayout;
  FClear = new QToolButton(ClientArea());
  FClear->setObjectName(QStringLiteral("SpeedButton3"));
  FClear->setText(QStringLiteral("清除"));
  FClear->setAccessibleName(QStringLiteral("清除"));
  FClear->hide();
  FFont = new QToolButton(ClientArea());
  FFont->setObjectName(QStringLiteral("SpeedButton6"));
  FFont->setText(QStringLiteral("字体"));
  FFont->setAccessibleName(QStringLiteral("字体"));
  FFont->hide();
  butList = NewButton(ClientArea(), "butList", QStringLiteral("聊天记录"));
  butAddFriName = NewButton(ClientArea(), "butAddFriName", QStringLiteral("加为好友"));
  butSend = NewButton(ClientArea(), "butSend", QStringLiteral("发送"));
  // Default handling is off for the push buttons, so that Enter cannot press one of them in a
  // dialog; sending by key is left to eventFilter.
  butSend->setDefault(false);
  butSend->setAutoDefault(false);
  butList->setAutoDefault(false);
  butAddFriName->setAutoDefault(false);
  buttons->addWidget(FClear);
  buttons->addWidget(FFont);
  buttons->addWidget(butList);
  buttons->addWidget(butAddFriName);
  buttons->addStretch(1);
  buttons->addWidget(butSend);
  left->addWidget(PanToUserName);
  left->addWidget(ShowEdit, 1);
  left->addWidget(InputEdit);
  left->addLayout(buttons);

  auto *right = new QVBoxLayout;
  imgwho = new QLabel(ClientArea());
  imgwho->setObjectName(QStringLiteral("imgwho"));
  imgwho->setAccessibleName(QStringLiteral("对方头像"));
  imgwho->setFixedSize(kPictureSize, kPictureSize);
  PanMe = new QLabel(QStringLiteral("   我"), ClientArea());
  PanMe->setObjectName(QStringLiteral("PanMe"));
  PanMe->setAccessibleName(QStringLiteral("我"));
  imgMe = new QLabel(ClientArea());
  imgMe->setObjectName(QStringLiteral("imgMe"));
  imgMe->setAccessibleName(QStringLiteral("我的头像"));
  imgMe->setFixedSize(kPictureSize, kPictureSize);
  right->addWidget(imgwho);
  right->addStretch(1);
  right->addWidget(PanMe);
  right->addWidget(imgMe);

  ToUserId = new QLineEdit(ClientArea());
  ToUserId->setObjectName(QStringLiteral("ToUserId"));
  ToUserId->setAccessibleName(QStringLiteral("对方编号"));
  ToUserId->setReadOnly(true);
  ToUserId->hide();
  ToUserName = new QLineEdit(ClientArea());
  ToUserName->setObjectName(QStringLiteral("ToUserName"));
  ToUserName->setAccessibleName(QStringLiteral("对方名称"));
  ToUserName->setReadOnly(true);
  ToUserName->hide();

  root->addLayout(left, 1);
  root->addLayout(right);

  ui::ConnectGuarded(butSend, &QPushButton::clicked, this, [this](auto &&...) { butSendClick(); });
  ui::ConnectGuarded(butList, &QPushButton::clicked, this, [this](auto &&...) { butListClick(); });
  ui::ConnectDeferred(butAddFriName, &QPushButton::clicked, this, [this] { butAddFriNameClick(); });
  ui::ConnectGuarded(ToUserId, &QLineEdit::textChanged, this, [this](auto &&...) { ToUserIdChange(); });
  connect(FClear, &QToolButton::clicked, InputEdit, &QTextEdit::clear);
  ui::ConnectDeferred(FFont, &QToolButton::clicked, this, [this] {
    bool ok = false;
    const QFont f = QFontDialog::getFont(&ok, InputEdit->font(), this);
    if (ok) InputEdit->setFont(f);
  });
}

void TChatWindow::SetTarget(const QString &IuserId, const QString &IuserName) {
  ToUserName->setText(IuserName);
  ToUserId->setText(IuserId);
  targetuserid = IuserId;
  PanToUserName->setText(QStringLiteral("   ") + IuserName);
  PanToUserName->setAccessibleName(QStringLiteral("对方：") + IuserName);
  // QLineEdit emits textChanged only when the text differs, so this direct call refreshes the
  // add-friend button even when the same id is set again.
  ToUserIdChange();
}

void TChatWindow::SetPlacement(const QPoint &Ipos) {
  FPlacement = Ipos;
  // A separate flag is needed because (0,0) is a valid position and cannot mean "not placed".
  FPlaced = true;
}

void TChatWindow::ToUserIdChange() { butAddFriName->setVisible(!FFriends->IsFriend(ToUserId->text())); }

void TChatWindow::FormShow() {
  TBaseWindow::FormShow();
  // Comes after the base call, whose centring would otherwise override the opener's position.
  if (FPlaced) move(FPlacement);
  targetuserid = ToUserId->text();
  ShowPictures();
}

// Chooses both portraits with fallbacks. The own picture comes from the optional hook, otherwise
// it is drawn. The other party's picture is tried from the friends table, then from the logo file,
// and is drawn last.
void TChatWindow::ShowPictures() {
  const QImage own = MessagingHooks().OwnPicture ? MessagingHooks().OwnPicture() : QImage();
  imgMe->setPixmap(own.isNull() ? DrawnPicture(QStringLiteral("我"), QColor(62, 129, 78)) : Scaled(own));
  QImage who;
  if (GDataModule && GDataModule->CDS_Friends.Active() && FFriends->IsFriend(ToUserId->text())) {
    TDataSet &f = GDataModule->CDS_Friends;
    const int idCol = f.FieldIndex(QStringLiteral("FriendsUserId"));
    const int picCol = f.FieldIndex(QStringLiteral("Pic"));
    // A missing picture column gives a negative index, which ends the loop before the first row.
    for (int r = 0; picCol >= 0 && r < f.RecordCount(); ++r)
      if (f.CellValue(r, idCol).toString().trimmed() == ToUserId->text()) {
        who.loadFromData(f.CellValue(r, picCol).toByteArray());
        break;
      }
  }
  // Recorded before the logo is tried, so a loaded logo still counts as "default". Picture data
  // that cannot be decoded leaves the image null and ends up here as well.
  WhoPicture = who.isNull() ? QStringLiteral("default") : QStringLiteral("friend");
  if (who.isNull()) who.load(GAppDir + QStringLiteral("logoPub.jpg"));
  imgwho->setPixmap(who.isNull() ? DrawnPicture(QStringLiteral("?"), QColor(120, 140, 160)) : Scaled(who));
}

void TChatWindow::AddLines(const QString &Iheading, const QString &Itext) {
  // A cursor of its own on the document can insert although the edit is read-only for the user,
  // and it leaves the user's selection alone.
  QTextCursor c(ShowEdit->document());
  c.movePosition(QTextCursor::End);
  // Skipped for an empty document, so the first entry does not start with a blank line.
  if (!ShowEdit->document()->isEmpty()) c.insertBlock();
  QTextCharFormat head;
  // The heading's first characters decide the colour: green for the user's own lines, blue for
  // others. Callers must keep this prefix on sent messages.
  head.setForeground(Iheading.startsWith(QStringLiteral("我说")) ? QColor(0, 128, 64) : QColor(0, 64, 192));
  c.insertText(Iheading, head);
  c.insertBlock();
  const int pos = c.position();
  // Plain text: a received "<b>" is shown as typed, never as markup.
  c.insertText(Itext, QTextCharFormat());
  ShowEdit->verticalScrollBar()->setValue(ShowEdit->verticalScrollBar()->maximum());
  QAccessibleTextInsertEvent ev(ShowEdit, pos, Iheading + u'\n' + Itext);
  QAccessible::updateAccessibility(&ev);
}

// Sends one line of text. Line breaks are removed, not replaced by spaces, so "ab", a break and
// "cd " become "abcd".
void TChatWindow::butSendClick() {
  QString text = InputEdit->toPlainText();
  text.remove(u'\r');
  text.remove(u'\n');
  text = text.trimmed();
  // The cleaned text is put back, so that when a check below refuses it the user still has exactly
  // what would have been sent.
  InputEdit->setPlainText(text);
  if (text.isEmpty()) return;
  const QString to = ToUserId->text();
  if (to == QString::number(GUserID)) {
    ErrorBox(QStringLiteral("不能给自已发信息！"), QStringLiteral("聊天"));
    return;
  }
  remote::TChatClient *c = remote::GChatClient.get();
  // The friends window's label and the client's own state must both allow sending; the null test
  // on the client comes before its use.
  if (FFriends->labOnline->text() == QStringLiteral("离线") || !c || !c->IsConning()) {
    ErrorBox(QStringLiteral("网络已断开，不能发送信息！"), QStringLiteral("聊天"));
    return;
  }
  // The order matters: an exception from the send leaves nothing stored or shown. StoreSent
  // catches its own failures, so a message that was sent is displayed even when the log could not
  // be written.
  c->SaySome(to, text);
  StoreSent(text);
  AddLines(QStringLiteral("我说 ") + QTime::currentTime().toString(QStringLiteral("HH:mm:ss")), text);
  InputEdit->clear();
  InputEdit->setFocus();
}

void TChatWindow::StoreSent(const QString &Itext) {
  // Sent already: a failure to store is logged, not undone.
  try {
    TChatLogs logs(GDataModule->conn);
    TChatLogRow row;
    row.TopicType = 1;
    // This mark tells the direction of the message; butListClick tests it to choose between the
    // user's own heading and the other party's name.
    row.IsRead = kChatSent;
    row.TopicDateTime = ChatNow();
    // Holds the other party even for a message the user sent, since the user's own id is passed to
    // Append separately.
    row.SenderId = ToUserId->text();
    row.SenderName = ToUserName->text();
    row.TopicBody = ChatBodyFromText(Itext);
    logs.Append(QString::number(GUserID), GUserName, row);
    logs.TouchLastChat(GUserID, ToUserId->text(), ToUserName->text());
    // Reached only when both writes above succeeded, because an exception from either jumps to the
    // handler.
    FFriends->ReopenLastChat();
  } catch (...) {
    LogCaught("chat window: storing a sent message");
  }
}

void TChatWindow::butListClick() {
  // Live messages are cleared too, so the display holds only what the log returns. When reading
  // fails, rows stays empty and the display stays blank.
  ShowEdit->clear();
  std::vector<TChatLogRow> rows;
  try {
    rows = TChatLogs(GDataModule->conn).History(QString::number(GUserID), ToUserId->text());
  } catch (...) {
    LogCaught("chat window: history");
  }
  // Repainting is suspended while the rows are added, so a long history does not redraw after each
  // line.
  ShowEdit->setUpdatesEnabled(false);
  for (const TChatLogRow &r : rows) {
    const QString heading =
        r.IsRead == kChatSent ? QStringLiteral("我说 ") + r.TopicDateTime : r.SenderName + u' ' + r.TopicDateTime;
    AddLines(heading, ChatTextFromBody(r.TopicBody));
  }
  ShowEdit->setUpdatesEnabled(true);
  // A draft that was not sent is discarded along with the old display.
  InputEdit->clear();
}

// Refuses existing friends and the user's own id before handing the id to the main window. The
// friend test is repeated although the button is hidden for friends, because the list can change
// after the button was last updated.
void TChatWindow::butAddFriNameClick() {
  const QString id = ToUserId->text();
  if (id.isEmpty()) return;
  if (FFriends->IsFriend(id)) {
    ErrorBox(QStringLiteral("对方已在好友列表中！"), QStringLiteral("加为好友"));
    return;
  }
  if (id == QString::number(GUserID)) {
    ErrorBox(QStringLiteral("不能加自已为好友！"), QStringLiteral("加为好友"));
    return;
  }
  // Both the main window and its hook are optional; without either the click has no effect.
  if (MainHost() && MainHost()->Hooks.OpenFriendRequest) MainHost()->Hooks.OpenFriendRequest(id);
}

void TChatWindow::closeEvent(QCloseEvent *Ievent) {
  Ievent->accept();
  // The window is not deleted inside its own close event; closing only starts the friends window's
  // timer.
  FFriends->FreeTimer->start();
}

// Turns Enter in the input, on the main keys or the keypad, into a send. Shift+Enter passes
// through and inserts a line break, which butSendClick later removes.
bool TChatWindow::eventFilter(QObject *Iwatched, QEvent *Ievent) {
  if (Iwatched == InputEdit && Ievent->type() == QEvent::KeyPress) {
    auto *key = static_cast<QKeyEvent *>(Ievent);
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !(key->modifiers() & Qt::ShiftModifier)) {
      ui::Guard([this] { butSendClick(); });
      // Marks the key as handled, so the edit does not add a line break to the input just cleared.
      return true;
    }
  }
  return TBaseWindow::eventFilter(Iwatched, Ievent);
}

}  // namespace vtl
