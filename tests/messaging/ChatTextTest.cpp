// Message records as the server writes them, bars in the content, short
// records, the server's answers about messages it could not keep, and the
// stored body read back.
#include <gtest/gtest.h>

#include "MessagingFixture.h"
#include "messaging/ChatText.h"
#include "support/Printers.h"

namespace vtl::test {
namespace {

// Text is the raw record and the four strings after it are the expected parts; a part that the
// record lacks is expected as an empty string.
struct TFieldsCase {
  const char *Name;
  QString Text;
  QString Sender, Recipient, Content, Time;
};

// GoogleTest finds this overload through the namespace of its argument, so it has to stay in the
// same namespace as TFieldsCase.
void PrintTo(const TFieldsCase &Icase, std::ostream *Ios) { *Ios << Icase.Name; }

class ChatFieldsTest : public ::testing::TestWithParam<TFieldsCase> {};

// Sender and recipient are taken from the left and the time from the right, and what lies between
// is the content with its bars. The last field counts as a time only if it looks like one:
// "2|3|hello|world" gives the content "hello|world" and an empty time.
TEST_P(ChatFieldsTest, SplitsSenderContentAndTime) {
  const TFieldsCase &c = GetParam();
  const TChatFields f = ParseChatFields(c.Text);
  EXPECT_EQ(f.SenderId, c.Sender);
  EXPECT_EQ(f.RecipientId, c.Recipient);
  EXPECT_EQ(f.Content, c.Content);
  EXPECT_EQ(f.DateTime, c.Time);
}

INSTANTIATE_TEST_SUITE_P(
    Records, ChatFieldsTest,
    ::testing::Values(TFieldsCase{"plain", QStringLiteral("2|3|你好|2026-12-15 10:00:01"), "2", "3",
                                  QStringLiteral("你好"), "2026-12-15 10:00:01"},
                      TFieldsCase{"bars_in_content", QStringLiteral("2|3|运价|500|元 'a|b'|2026-12-15 10:00:01"), "2",
                                  "3", QStringLiteral("运价|500|元 'a|b'"), "2026-12-15 10:00:01"},
                      TFieldsCase{"empty_fields_in_content", QStringLiteral("2|3|a||b|2026-12-15 10:00:01"), "2", "3",
                                  QStringLiteral("a||b"), "2026-12-15 10:00:01"},
                      TFieldsCase{"empty_recipient", QStringLiteral("2||hello|2026-12-15 10:00:01"), "2", "", "hello",
                                  "2026-12-15 10:00:01"},
                      TFieldsCase{"no_time", QStringLiteral("2|3|hello"), "2", "3", "hello", ""},
                      TFieldsCase{"last_field_not_a_time", QStringLiteral("2|3|hello|world"), "2", "3", "hello|world",
                                  ""},
                      TFieldsCase{"two_fields", QStringLiteral("2|3"), "2", "3", "", ""},
                      TFieldsCase{"one_field", QStringLiteral("2"), "2", "", "", ""},
                      TFieldsCase{"line_breaks_kept", QStringLiteral("2|3|a\r\nb|2026-12-15 10:00:01"), "2", "3",
                                  QStringLiteral("a\r\nb"), "2026-12-15 10:00:01"}));

// An answer needs both the sender 999999 and the form "notkept", member id, reason. The cases at
// the end each break one of these two conditions.
TEST(NotKeptTest, ReadsTheServersAnswersOnly) {
  TNotKept a;
  ASSERT_TRUE(ParseNotKept(ParseChatFields(QStringLiteral("999999|3|notkept 7 full|2026-12-15 10:00:01")), a));
  EXPECT_EQ(a.RecipientId, QStringLiteral("7"));
  EXPECT_EQ(a.Reason, QStringLiteral("full"));
  EXPECT_TRUE(NotKeptLine(a).contains(QStringLiteral("请稍后重新发送")));
  EXPECT_TRUE(NotKeptLine(a).contains(QStringLiteral("[7]")));
  ASSERT_TRUE(ParseNotKept(ParseChatFields(QStringLiteral("999999|3|notkept 12 busy|2026-12-15 10:00:01")), a));
  EXPECT_EQ(a.Reason, QStringLiteral("busy"));
  // Both lines name recipient 12, so a difference between them can only come from the reason.
  EXPECT_NE(NotKeptLine(a), NotKeptLine({QStringLiteral("12"), QStringLiteral("full")}));
  // The same words from a member are a chat text; "logout" is no answer.
  EXPECT_FALSE(ParseNotKept(ParseChatFields(QStringLiteral("5|3|notkept 7 full|2026-12-15 10:00:01")), a));
  EXPECT_FALSE(ParseNotKept(ParseChatFields(QStringLiteral("999999|3|logout|2026-12-15 10:00:01")), a));
}

TEST(ChatBodyTest, ReadsBackWhatWasStored) {
  MessagingApp();
  // The samples hold what HTML would otherwise change: markup characters that need escaping, and
  // outer blanks and a line break that it would collapse. Bars separate fields in a record but are
  // ordinary text in a body.
  for (const QString &text : {QStringLiteral("你好，明天有车去广州吗？"), QStringLiteral("<b>not bold</b> & 100%"),
                              QStringLiteral("  two\nlines  "), QStringLiteral("a|b|c")}) {
    const QByteArray body = ChatBodyFromText(text);
    EXPECT_TRUE(Qt::mightBeRichText(QString::fromUtf8(body))) << text.toStdString();
    EXPECT_EQ(ChatTextFromBody(body), text);
  }
  // A body without markup is not run through HTML and comes back as it is.
  EXPECT_EQ(ChatTextFromBody(QByteArrayLiteral("plain bytes")), QStringLiteral("plain bytes"));
}

}  // namespace
}  // namespace vtl::test
