// The chat session without windows: a received message is stored before it
// is queued, goes to the queue of an open chat window or to the pending
// queue, is held in memory when the store refuses it, and the unread rows
// of the store are queued again when reading starts.
#include <gtest/gtest.h>

#include "client/ChatSession.h"
#include "local/DmFixture.h"
#include "session/SessionState.h"

using namespace vtl;
using vtl::client::TChatSession;

namespace {

struct TQueued {
  int Id = -1;
  int Type = 0;
  QString From;
};

TQueued Pop(TMsgQueue &Iqueue) {
  TQueued q;
  QString sender;
  Iqueue.Pop(q.Id, q.Type, q.From, sender);
  return q;
}

class ChatSession : public test::TDmFixture {
 protected:
  void SetUp() override {
    TDmFixture::SetUp();
    GDataModule = FDm.get();
    GUserID = 7;
    GUserName = QStringLiteral("me");
    FSession.IsChatOpen = [](const QString &Iid) { return Iid == u"9"; };
    QObject::connect(&FSession, &TChatSession::MessagePending, [this] { ++FPendingSignals; });
    QObject::connect(&FSession, &TChatSession::MessageForOpenChat, [this] { ++FOpenSignals; });
    QObject::connect(&FSession, &TChatSession::Notice, [this](const QString &Itext) { FNotices << Itext; });
  }
  void TearDown() override {
    GChatSvrConned = false;
    GDataModule = nullptr;
    TDmFixture::TearDown();
  }

  TChatSession FSession;
  int FPendingSignals = 0;
  int FOpenSignals = 0;
  QStringList FNotices;
};

TEST_F(ChatSession, StoresEachMessageThenQueuesItForItsWindow) {
  FSession.Receive(QStringLiteral("8"), QStringLiteral("八"), QStringLiteral("hello"),
                   QStringLiteral("2026-12-18 10:00:00"));
  FSession.Receive(QStringLiteral("9"), QStringLiteral("九"), QStringLiteral("hi"), QString());
  EXPECT_EQ(FPendingSignals, 1);
  EXPECT_EQ(FOpenSignals, 1);

  const TQueued pending = Pop(FSession.Pending);
  EXPECT_EQ(pending.From, u"8");
  EXPECT_EQ(pending.Type, 1);
  std::optional<TChatLogRow> row = FSession.LoadRow(pending.Id);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->IsRead, kChatUnread);
  EXPECT_EQ(row->SenderName, u"八");
  EXPECT_EQ(row->TopicDateTime, u"2026-12-18 10:00:00");
  EXPECT_EQ(QString::fromUtf8(row->TopicBody), u"hello");

  // The open window's message is stored as shown, with a time of its own.
  const TQueued shown = Pop(FSession.Shown);
  EXPECT_EQ(shown.From, u"9");
  row = FSession.LoadRow(shown.Id);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->IsRead, kChatShown);
  EXPECT_FALSE(row->TopicDateTime.isEmpty());

  EXPECT_TRUE(FSession.MarkShown(pending.Id, QStringLiteral("8"), QStringLiteral("八")));
  EXPECT_EQ(FSession.LoadRow(pending.Id)->IsRead, kChatShown);
  EXPECT_TRUE(FSession.Pending.Empty);
  EXPECT_TRUE(FNotices.filter(QStringLiteral("未能保存")).isEmpty());
}

TEST_F(ChatSession, HoldsAMessageInMemoryWhenTheStoreRefusesIt) {
  FDm->conn.Close();
  FSession.Receive(QStringLiteral("8"), QStringLiteral("八"), QStringLiteral("kept anyway"), QString());
  ASSERT_EQ(FSession.UnstoredCount(), 1);
  EXPECT_EQ(FNotices.filter(QStringLiteral("消息未能保存到本地数据库")).size(), 1);

  const TQueued q = Pop(FSession.Pending);
  EXPECT_LT(q.Id, -1);
  std::optional<TChatLogRow> row = FSession.LoadRow(q.Id);
  ASSERT_TRUE(row);
  EXPECT_EQ(QString::fromUtf8(row->TopicBody), u"kept anyway");
  // Shown from memory: nothing to mark on disk, and the memory is let go.
  EXPECT_FALSE(FSession.MarkShown(q.Id, QStringLiteral("8"), QStringLiteral("八")));
  EXPECT_EQ(FSession.UnstoredCount(), 0);
  EXPECT_FALSE(FSession.LoadRow(q.Id));
}

TEST_F(ChatSession, StartingQueuesTheUnreadRowsOnlyWithAChatConnection) {
  FSession.Receive(QStringLiteral("8"), QStringLiteral("八"), QStringLiteral("one"), QString());
  FSession.Receive(QStringLiteral("6"), QStringLiteral("六"), QStringLiteral("two"), QString());

  TChatSession next;
  GChatSvrConned = false;
  next.Start();
  EXPECT_FALSE(next.Reading());
  EXPECT_TRUE(next.Pending.Empty);

  GChatSvrConned = true;
  next.Start();
  EXPECT_TRUE(next.Reading());
  ASSERT_EQ(next.Pending.Count(), 2);
  EXPECT_EQ(Pop(next.Pending).From, u"8");
  EXPECT_EQ(Pop(next.Pending).From, u"6");
  next.Stop();
  EXPECT_FALSE(next.Reading());
}

}  // namespace
