#pragma once
// The texts of instant messages: the fields of a pushed message record, the
// server's answers about messages it could not keep, and the stored form of
// a message body (the rich-text form the chat edits read back).
#include <QByteArray>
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

// The stored form of a message: the document of the chat edits as HTML, in
// UTF-8.  ChatTextFromBody reads it back to plain text; bytes that are not
// such a document are read as plain text.
QByteArray ChatBodyFromText(const QString &Itext);
QString ChatTextFromBody(const QByteArray &Ibody);

// "yyyy-mm-dd hh:nn:ss" of now, the form of every stored time.
QString ChatNow();

}  // namespace vtl
