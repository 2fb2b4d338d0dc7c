/*
 * Splits a pushed chat record into fields, recognises the server's answer about an unkept message
 * among them, and words that answer for the user. ParseNotKept works on the result of
 * ParseChatFields, and NotKeptLine on the answer it fills. One time format serves both for
 * checking a record's time and for writing new ones.
 */
#include "client/ChatFields.h"

#include <QDateTime>
#include <QStringList>

namespace vtl {

namespace {

constexpr const char *kTimeFormat = "yyyy-MM-dd HH:mm:ss";

bool IsTime(const QString &Itext) {
  return QDateTime::fromString(Itext.trimmed(), QString::fromLatin1(kTimeFormat)).isValid();
}

}  // namespace

TChatFields ParseChatFields(const QString &Itext) {
  QStringList parts = Itext.split(u'|');
  TChatFields f;
  f.FieldCount = int(parts.size());
  f.SenderId = parts.value(0).trimmed();
  f.RecipientId = parts.value(1).trimmed();
  if (parts.size() < 3) return f;
  // The time comes off before the content is joined: "7|8|a|b|2024-01-02 03:04:05" gives the
  // content "a|b". With only three fields the last is content, even if it reads as a time.
  if (parts.size() >= 4 && IsTime(parts.last())) f.DateTime = parts.takeLast().trimmed();
  f.Content = parts.mid(2).join(u'|');
  return f;
}

bool ParseNotKept(const TChatFields &Ifields, TNotKept &Ianswer) {
  if (Ifields.SenderId != QStringView(kServerId)) return false;
  const QStringList words = Ifields.Content.split(u' ', Qt::SkipEmptyParts);
  // Ianswer is untouched when the result is false.
  if (words.size() != 3 || words[0] != u"notkept") return false;
  Ianswer.RecipientId = words[1];
  Ianswer.Reason = words[2];
  return true;
}

QString NotKeptLine(const TNotKept &Ianswer) {
  const QString why =
      Ianswer.Reason == u"full" ? QStringLiteral("对方的离线消息已满") : QStringLiteral("服务器暂时无法保存离线消息");
  return QStringLiteral("系统提示：对方不在线，%1，刚才发给[%2]的消息未能保存，对方收不到，请稍后重新发送。")
      .arg(why, Ianswer.RecipientId);
}

QString ChatNow() { return QDateTime::currentDateTime().toString(QString::fromLatin1(kTimeFormat)); }

}  // namespace vtl
