// The pushed-record reader and the message field split, on bytes.
#include <gtest/gtest.h>

#include <QtEndian>

#include "protocol/AnsiCodec.h"
#include "remote/ChatRecord.h"

using vtl::remote::EChatRecordKind;
using vtl::remote::ParseChatRecord;
using vtl::remote::TChatRecord;

namespace {

// Four bytes, most significant first: Int(5) gives 00 00 00 05. A negative number keeps its two's
// complement bits, which the negative length case needs.
QByteArray Int(int32_t v) {
  QByteArray b(4, '\0');
  qToBigEndian<qint32>(v, b.data());
  return b;
}

// The length in front counts bytes, not characters, so text outside ASCII has to be encoded before
// it comes here. Text("2002") is eight bytes: the number 4, then the digits.
QByteArray Text(const QByteArray &t) { return Int(int32_t(t.size())) + t; }

// Taken is the byte count the reader should return, 0 for a record still incomplete; Kind and Head
// are what it should leave in the record.
struct TParseCase {
  const char *Name;
  QByteArray Bytes;
  qsizetype Taken;
  EChatRecordKind Kind;
  int32_t Head;
};

TEST(ChatRecordParse, RecordsByHead) {
  const QByteArray msg = "2001|2002|hello|2026-01-02 03:04:05";
  // Taken can be less than the bytes given. The file id row holds 21 bytes, but its record ends
  // after head, id, length and five letters, 4 + 4 + 4 + 5 = 17, so the last four stay for the
  // next read. A bad length takes the head and length words, 8 bytes, and leaves what follows.
  const TParseCase cases[] = {
      {"online list", Int(1) + Text("2001,2003"), 17, EChatRecordKind::OnlineList, 1},
      {"message", Int(2) + Text(msg), 8 + msg.size(), EChatRecordKind::Message, 2},
      {"presence", Int(4) + Int(1) + Text("2002"), 16, EChatRecordKind::Presence, 4},
      {"online count", Int(100) + Int(7), 8, EChatRecordKind::OnlineCount, 100},
      {"file id", Int(5) + Int(100) + Text("a.txt") + Int(3), 17, EChatRecordKind::FileAnswer, 5},
      {"file list", Int(3) + Text("a?         5\r\n"), 22, EChatRecordKind::FileAnswer, 3},
      {"file piece", Int(6) + QByteArray(32, '\0') + Text("abc"), 43, EChatRecordKind::FileAnswer, 6},
      {"file piece not complete", Int(6) + QByteArray(20, '\0'), 0, EChatRecordKind::Unknown, 0},
      {"unknown head is reported", Int(77) + Int(0), 4, EChatRecordKind::Unknown, 77},
      {"negative length", Int(1) + Int(-5) + "xx", 8, EChatRecordKind::Malformed, 1},
      {"huge length", Int(2) + Int(0x7fffffff), 8, EChatRecordKind::Malformed, 2},
  };
  for (const auto &c : cases) {
    TChatRecord rec;
    EXPECT_EQ(ParseChatRecord(c.Bytes.constData(), c.Bytes.size(), rec), c.Taken) << c.Name;
    EXPECT_EQ(rec.Kind, c.Kind) << c.Name;
    EXPECT_EQ(rec.Head, c.Head) << c.Name;
  }
}

TEST(ChatRecordParse, BodiesAreRead) {
  TChatRecord rec;
  QByteArray b = Int(4) + Int(2) + Text("2003");
  ASSERT_GT(ParseChatRecord(b.constData(), b.size(), rec), 0);
  EXPECT_EQ(rec.State, 2);
  EXPECT_EQ(rec.Text, QStringLiteral("2003"));

  b = Int(100) + Int(42);
  ASSERT_GT(ParseChatRecord(b.constData(), b.size(), rec), 0);
  EXPECT_EQ(rec.Count, 42);

  // Encoding comes first so that the length counts ANSI bytes; with a character count the reader
  // would not take the whole buffer.
  b = Int(2) + Text(vtl::ToAnsi(QStringLiteral("2001|2002|你好|2026-01-02 03:04:05")));
  ASSERT_EQ(ParseChatRecord(b.constData(), b.size(), rec), b.size());
  EXPECT_EQ(rec.Message.SenderId, QStringLiteral("2001"));
  EXPECT_EQ(rec.Message.Field2, QStringLiteral("2002"));
  EXPECT_EQ(rec.Message.Content, QStringLiteral("你好"));
  EXPECT_EQ(rec.Message.DateTime, QStringLiteral("2026-01-02 03:04:05"));
}

TEST(ChatRecordParse, IncompleteRecordsWait) {
  const QByteArray full = Int(2) + Text("2001|2002|abc|t");
  TChatRecord rec;
  // A lone head word of 3, 5 or 6 (exactly 4 bytes) is not read yet.
  for (int32_t head : {3, 5, 6}) {
    const QByteArray lone = Int(head);
    EXPECT_EQ(ParseChatRecord(lone.constData(), lone.size(), rec), 0) << head;
  }
  // The text is 15 bytes, so the record is 4 + 4 + 15 = 23 and each length from 0 to 22 must give
  // 0, whether the cut falls in the head, the length or the text.
  for (qsizetype n = 0; n < full.size(); ++n) EXPECT_EQ(ParseChatRecord(full.constData(), n, rec), 0) << n;
  EXPECT_EQ(ParseChatRecord(full.constData(), full.size(), rec), full.size());
}

struct TSplitCase {
  const char *Text;
  QStringList Fields;
};

TEST(ChatFields, SplitLikeTheFriendsWindow) {
  // A line break splits like a bar, and a run of separators yields no empty fields: CR LF makes
  // one split, and "|||" makes no field at all.
  const TSplitCase cases[] = {
      {"1|2|hi|t", {"1", "2", "hi", "t"}},
      {"1||hi|t", {"1", "hi", "t"}},              // empty fields drop, later ones move up
      {"1|2|  lead|t", {"1", "2", "lead", "t"}},  // blanks at a field's start are skipped
      {"1|2|tail  |t", {"1", "2", "tail  ", "t"}},
      {"1|2|a\r\nb|t", {"1", "2", "a", "b", "t"}},
      {"1|2|'x|y'|t", {"1", "2", "'x|y'", "t"}},  // quoted bar does not split
      {"1|2|\"x|y\"z|t", {"1", "2", "\"x|y\"z", "t"}},
      {"1|2|\"open|t", {"1", "2", "\"open|t"}},  // an unclosed quote runs to the end
      {"", {}},
      {"|||", {}},
  };
  for (const auto &c : cases) EXPECT_EQ(vtl::remote::SplitChatFields(QString::fromUtf8(c.Text)), c.Fields) << c.Text;
}

TEST(ChatFields, ShortMessagesDoNotFail) {
  const auto m = vtl::remote::SplitChatMessage(QStringLiteral("2001|2002"));
  EXPECT_EQ(m.FieldCount, 2);
  EXPECT_EQ(m.SenderId, QStringLiteral("2001"));
  EXPECT_TRUE(m.Content.isEmpty());
  EXPECT_TRUE(m.DateTime.isEmpty());
  // The two messages differ in the sender alone, so the id 999999 makes a forced log-out, not the
  // word logout.
  EXPECT_TRUE(vtl::remote::IsForcedLogout(vtl::remote::SplitChatMessage(QStringLiteral("999999|5|logout|t"))));
  EXPECT_FALSE(vtl::remote::IsForcedLogout(vtl::remote::SplitChatMessage(QStringLiteral("2001|5|logout|t"))));
}

}  // namespace
