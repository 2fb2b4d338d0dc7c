#pragma once
// Turns one framed request of the data protocol (command word and payload)
// into the bytes of its reply, using IDataService.  Knows nothing of sockets or storage.
#include <QByteArray>
#include <QString>
#include <optional>

#include "db/MemberSession.h"

namespace vtl::server {

class IDataService;

struct TReply {
  QByteArray Bytes;    // what to write back (may be empty: no reply)
  bool Close = false;  // malformed request: drop the connection
  QString Log;         // a line for the server log ("" = nothing to say)
  bool Done = false;   // the reply reports a change the request made: it goes out whatever the bounds
};

class TRequestHandler {
 public:
  explicit TRequestHandler(IDataService &Iservice) : FService(Iservice) {}
  // Ibody: the bytes after the head (command word first).
  TReply Handle(const QByteArray &Ibody);

  // Whether the log-in text "account|scrambled password" names the service
  // account with its password.  A connection made again after a member's
  // log-in adds "|session key": Isession receives it.
  static bool CheckLogin(const QByteArray &Itext, QString *Isession = nullptr);
  // The member a session key names (extending its life), if it is current.
  std::optional<TMember> ResumeSession(const QString &Ikey);

  // The answer to a request of command Icmd that the server refuses to
  // serve: -1 and Imsg where the command's reply can carry an error, else
  // the connection closes.  Imsg is the log line too.
  static TReply Refusal(int32_t Icmd, const QString &Imsg);

 private:
  TReply Exec(const QByteArray &Ibody);
  TReply Open(const QByteArray &Ibody);
  TReply Batch(const QByteArray &Ibody);
  TReply MaxId(const QByteArray &Ibody);
  TReply Blob(const QByteArray &Ibody);

  IDataService &FService;
};

}  // namespace vtl::server
