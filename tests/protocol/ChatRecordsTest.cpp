// What the chat server writes is what its clients read: every record the
// server's writers make is taken apart again by the client's parser, whole
// and with nothing left over.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include "protocol/AnsiCodec.h"
#include "protocol/ChatRecords.h"
#include "protocol/Commands.h"

using namespace vtl::chatwire;

namespace {

TChatRecord ParseWhole(const QByteArray &Ibytes) {
  TChatRecord rec;
  EXPECT_EQ(ParseChatRecord(Ibytes.constData(), Ibytes.size(), rec), Ibytes.size());
  // Cut short by one byte, the record waits for the rest.
  TChatRecord partial;
  EXPECT_EQ(ParseChatRecord(Ibytes.constData(), Ibytes.size() - 1, partial), 0);
  return rec;
}

}  // namespace

TEST(ChatRecords, WhatTheServerWritesTheClientReads) {
  const QString content = QStringLiteral("货源|已到 'a|b' 你好");
  const QByteArray text = MessageText(8, 15, vtl::ToAnsi(content), QByteArrayLiteral("2026-12-18 02:30:00"));
  const TChatRecord message = ParseWhole(MessageRecord(text));
  EXPECT_EQ(message.Kind, EChatRecordKind::Message);
  EXPECT_EQ(message.Message.SenderId, QStringLiteral("8"));
  EXPECT_EQ(message.Message.Field2, QStringLiteral("15"));
  // A separator inside quotes does not split: the content's first field ends
  // at its first bar.
  EXPECT_EQ(message.Message.Content, QStringLiteral("货源"));
  EXPECT_EQ(message.Text, QStringLiteral("8|15|") + content + QStringLiteral("|2026-12-18 02:30:00"));

  const TChatRecord online = ParseWhole(OnlineListRecord(QByteArrayLiteral("3,8,15")));
  EXPECT_EQ(online.Kind, EChatRecordKind::OnlineList);
  EXPECT_EQ(online.Text, QStringLiteral("3,8,15"));

  const TChatRecord presence = ParseWhole(PresenceRecord(2, 123456789012LL));
  EXPECT_EQ(presence.Kind, EChatRecordKind::Presence);
  EXPECT_EQ(presence.State, 2);
  EXPECT_EQ(presence.Text, QStringLiteral("123456789012"));

  TChatRecord count;
  const QByteArray countBytes = OnlineCountRecord(42);
  EXPECT_EQ(ParseChatRecord(countBytes.constData(), countBytes.size(), count), countBytes.size());
  EXPECT_EQ(count.Kind, EChatRecordKind::OnlineCount);
  EXPECT_EQ(count.Count, 42);

  const TChatRecord logout =
      ParseWhole(MessageRecord(MessageText(kServerSenderId, 8, QByteArrayLiteral("logout"), "2026-12-18 02:30:00")));
  EXPECT_TRUE(IsForcedLogout(logout.Message));
}

TEST(ChatRecords, MemberIdsAreDigitsOnly) {
  const struct {
    const char *Text;
    int64_t Id;
  } cases[] = {
      {"8", 8},  {"999999", 999999},        {"123456789012345678", 123456789012345678LL}, {"", 0}, {"08", 0}, {"-8", 0},
      {"8a", 0}, {"1234567890123456789", 0}};
  for (const auto &c : cases) EXPECT_EQ(ParseMemberId(QByteArray(c.Text)), c.Id) << c.Text;
}
