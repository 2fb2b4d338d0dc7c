#pragma once
// One conversation with another member: the messages shown, the input, the
// stored history and the shortcut to ask the member to become a friend.  The
// friends window keeps every open chat window in its registry and appends
// the messages it receives for the member.
#include <QPoint>
#include <QString>

#include "platform/ui/BaseWindow.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTextEdit;
class QToolButton;

namespace vtl {

class TFriendsWindow;

class TChatWindow : public TBaseWindow {
  Q_OBJECT

 public:
  explicit TChatWindow(TFriendsWindow *Ifriends, QWidget *Iparent = nullptr);

  // The other party; the opener fills both before showing.
  void SetTarget(const QString &IuserId, const QString &IuserName);
  // Where the opener placed the window (the base window centres it on show).
  void SetPlacement(const QPoint &Ipos);

  void butSendClick();
  void butListClick();
  void butAddFriNameClick();
  // Adds a heading line and a text to the conversation and tells a screen
  // reader about the new text.
  void AddLines(const QString &Iheading, const QString &Itext);
  // The add-friend button follows the friends list.
  void ToUserIdChange();

  QString targetuserid;
  QTextEdit *ShowEdit = nullptr;
  QTextEdit *InputEdit = nullptr;
  QPushButton *butSend = nullptr;
  QPushButton *butList = nullptr;
  QPushButton *butAddFriName = nullptr;
  QLineEdit *ToUserId = nullptr;
  QLineEdit *ToUserName = nullptr;
  QLabel *PanToUserName = nullptr;
  QLabel *PanMe = nullptr;
  QLabel *imgwho = nullptr;
  QLabel *imgMe = nullptr;
  QToolButton *FClear = nullptr;
  QToolButton *FFont = nullptr;
  // The picture shown for the other party: "friend" or "default".
  QString WhoPicture;

 protected:
  void FormShow() override;
  void closeEvent(QCloseEvent *Ievent) override;
  bool eventFilter(QObject *Iwatched, QEvent *Ievent) override;

 private:
  void BuildControls();
  void StoreSent(const QString &Itext);
  void ShowPictures();

  TFriendsWindow *FFriends;
  QPoint FPlacement;
  bool FPlaced = false;
};

}  // namespace vtl
