#pragma once
// The main window's hooks that the messaging windows fill, and the
// messaging windows' own hooks between the friends window and the request
// windows (filled by whoever builds those windows).
#include <QByteArray>
#include <QImage>
#include <QString>
#include <functional>

namespace vtl {

struct TWindowHooks;

void InstallMessagingHooks(TWindowHooks &Ihooks);

struct TMessagingHooks {
  // A received friend request ("addfriends"): the request window with the
  // text without its marker (TFriendRequestAnswerDialog).
  std::function<void(const QString &IfriendsId, const QString &Itext)> ReceivedFriendRequest;
  // An accepted request ("friendsok"): the group chooser (TFriendGroupChooser).
  std::function<void(const QString &IfriendsId, const QString &Itext)> FriendRequestAccepted;
  // The member's own picture for the chat windows (the log-in's photo).
  std::function<QImage()> OwnPicture;
  // The main window's picture stream (UserPicStream), its own-picture JPEG
  // (jpgFile) and its compression of a picture file into that stream
  // (CompressMainFun: quality, width, height); filled by the shell.
  std::function<QByteArray *()> PictureStream;
  std::function<QImage *()> OwnJpeg;
  std::function<bool(const QString &Ifile, int Iquality, int Iwidth, int Iheight)> CompressPicture;
};
TMessagingHooks &MessagingHooks();

}  // namespace vtl
