#pragma once
// The texts of instant messages as the client reads them: the fields of a
// pushed message record, the server's answers about messages it could not
// keep, and the time stamp every stored message carries.
#include <QString>

namespace vtl {

// A pushed message "sender|recipient|content|yyyy-mm-dd hh:nn:ss".  The
// sender is the first field and the time the last; the content is
// everything between the recipient and the time, bars included.  A record
// with fewer fields leaves the missing ones empty; a last field that is no
// time belongs to the content.
struct TChatFields {
  QString SenderId;
  QString RecipientId;
  QString Content;
  QString DateTime;  // empty when the record carried none
  int FieldCount = 0;
};
TChatFields ParseChatFields(const QString &Itext);

// The id the chat server speaks as.
inline constexpr const char16_t *kServerId = u"999999";

// The server's answer about a message it could not keep for an offline
// member: "notkept <recipient> busy|full".
struct TNotKept {
  QString RecipientId;
  QString Reason;
};
bool ParseNotKept(const TChatFields &Ifields, TNotKept &Ianswer);
// The line shown in the chat window with that member.
QString NotKeptLine(const TNotKept &Ianswer);

// "yyyy-mm-dd hh:nn:ss" of now, the form of every stored time.
QString ChatNow();

}  // namespace vtl
