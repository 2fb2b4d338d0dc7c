/*
 * Gives the server's local time as text for messages and notices.
 */
#include "chat/ChatRecords.h"

#include <QDateTime>

namespace vtl::server::chat {

QByteArray NowText() { return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toLatin1(); }

}  // namespace vtl::server::chat
