#pragma once
// The stored form of a message body (the rich-text form the chat edits read
// back), beside the message fields the client layer reads.
#include <QByteArray>
#include <QString>

#include "client/ChatFields.h"

namespace vtl {

// The stored form of a message: the document of the chat edits as HTML, in
// UTF-8.  ChatTextFromBody reads it back to plain text; bytes that are not
// such a document are read as plain text.
QByteArray ChatBodyFromText(const QString &Itext);
QString ChatTextFromBody(const QByteArray &Ibody);

}  // namespace vtl
