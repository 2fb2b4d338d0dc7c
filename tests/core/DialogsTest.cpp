// The message-box service without windows: scripted answers, the free
// functions, the silent abort and the text formatting of AskYesNo.
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "platform/core/Dialogs.h"

using namespace vtl;

TEST(ScriptedDialogs, RecordsKindTextCaptionAndButtons) {
  TScriptedDialogs dlg;
  // The scope makes dlg the service behind the free functions. It is declared after dlg, so it
  // ends first and the service is never left pointing at a destroyed object.
  TDialogsScope scope(dlg);
  ShowInfo("a");
  ShowError("b");
  InfoBox("c", "登录服务器");
  ErrorBox("d");
  ShowMessage("e");
  AskOkCancel("是否确认删除？", "删除确认");
  auto r = dlg.Records();
  // This must stop the test: the loop runs to r.size(), and a seventh record would read past the
  // end of want.
  ASSERT_EQ(r.size(), 6u);
  struct Row {
    TDialogKind kind;
    const char *text;
    QString caption;
    TDialogButtons buttons;
  };
  // A box called without a caption gets a default, which for information differs from that for
  // errors and plain messages.
  const Row want[] = {
      {TDialogKind::Info, "a", QStringLiteral("Vantrel温馨提示"), TDialogButtons::Ok},
      {TDialogKind::Error, "b", QStringLiteral("Vantrel"), TDialogButtons::Ok},
      {TDialogKind::Info, "c", QStringLiteral("登录服务器"), TDialogButtons::Ok},
      {TDialogKind::Error, "d", QStringLiteral("Vantrel"), TDialogButtons::Ok},
      {TDialogKind::Plain, "e", QStringLiteral("Vantrel"), TDialogButtons::Ok},
      {TDialogKind::Question, "是否确认删除？", QStringLiteral("删除确认"), TDialogButtons::OkCancel},
  };
  for (size_t i = 0; i < r.size(); ++i) {
    EXPECT_EQ(r[i].Kind, want[i].kind) << i;
    EXPECT_EQ(r[i].Text, QString::fromUtf8(want[i].text)) << i;
    EXPECT_EQ(r[i].Caption, want[i].caption) << i;
    EXPECT_EQ(r[i].Buttons, want[i].buttons) << i;
  }
}

TEST(ScriptedDialogs, AnswersFromQueueThenDefault) {
  TScriptedDialogs dlg;
  TDialogsScope scope(dlg);
  dlg.PushAnswer(false);
  dlg.PushAnswer(true);
  // Queued answers are used first, in the order pushed; the third question finds the queue empty
  // and gets this default.
  dlg.SetDefaultAnswer(false);
  EXPECT_FALSE(AskYesNo("1"));
  EXPECT_TRUE(AskYesNo("2"));
  EXPECT_FALSE(AskYesNo("3"));
  EXPECT_EQ(dlg.Last().Buttons, TDialogButtons::YesNo);
  EXPECT_EQ(dlg.Count(), 3);
}

TEST(ScriptedDialogs, ScopeRestoresThePreviousService) {
  TScriptedDialogs outer, inner;
  TDialogsScope a(outer);
  {
    // Scopes nest: when b ends, outer is in force again, so the next message lands there.
    TDialogsScope b(inner);
    ShowInfo("inner");
  }
  ShowInfo("outer");
  EXPECT_EQ(inner.Count(), 1);
  EXPECT_EQ(outer.Last().Text, "outer");
}

TEST(ScriptedDialogs, SafeFromSeveralThreads) {
  TScriptedDialogs dlg;
  TDialogsScope scope(dlg);
  std::vector<std::thread> threads;
  // The service set on the main thread serves the others too. Four threads with 200 messages must
  // give 800 records, with none lost.
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([] {
      for (int i = 0; i < 200; ++i) ShowInfo("x");
    });
  // Joining comes before the count and before dlg is destroyed.
  for (auto &t : threads) t.join();
  EXPECT_EQ(dlg.Count(), 800);
}

TEST(Dialogs, WithoutServiceQuestionsAreDeclined) {
  // With no service a question returns false at once, so nothing is confirmed by default, and the
  // texts go to stderr.
  SetDialogs(nullptr);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(AskYesNo("确认退出系统吗？"));
  ShowInfo("note");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("确认退出系统吗？"), std::string::npos);
  EXPECT_NE(err.find("[info] Vantrel温馨提示: note"), std::string::npos);
}

TEST(Dialogs, ShowInfoAbortShowsThenThrowsEAbort) {
  TScriptedDialogs dlg;
  TDialogsScope scope(dlg);
  EXPECT_THROW(ShowInfoAbort("SQL语句错误！"), EAbort);
  // The message is recorded before the exception leaves, so the user has seen the reason when the
  // work is abandoned.
  ASSERT_EQ(dlg.Count(), 1);
  EXPECT_EQ(dlg.Last().Kind, TDialogKind::Info);
  EXPECT_EQ(dlg.Last().Text, QStringLiteral("SQL语句错误！"));
}

TEST(Dialogs, AskYesNoFormatsItsArguments) {
  TScriptedDialogs dlg;
  TDialogsScope scope(dlg);
  AskYesNo(QStringLiteral("删除%s的%d条信息?"), QStringLiteral("张三"), 12);
  EXPECT_EQ(dlg.Last().Text, QStringLiteral("删除张三的12条信息?"));
  // Formatting this text would throw, because its percent sign has no letter after it.
  AskYesNo("100%");  // a ready text is never formatted
  EXPECT_EQ(dlg.Last().Text, "100%");
}

TEST(FormatStr, Placeholders) {
  struct Case {
    const char *fmt;
    QVariantList args;
    const char *want;
  };
  // Indexes such as %1:s count from zero. A precision means least digits for %d, with the sign not
  // counted (-7 gives -007), decimals for %f and most characters for %s. Without one, %f and %n
  // show two decimals.
  const Case cases[] = {
      {"%s-%s", {"a", "b"}, "a-b"}, {"%d%%", {42}, "42%"},
      {"[%5d]", {42}, "[   42]"},   {"[%-5s]", {"ab"}, "[ab   ]"},
      {"%.3d", {7}, "007"},         {"%.3d", {-7}, "-007"},
      {"%x", {255}, "FF"},          {"%.2f", {3.14159}, "3.14"},
      {"%f", {2}, "2.00"},          {"%n", {1234567.5}, "1,234,567.50"},
      {"%.2s", {"abcdef"}, "ab"},   {"%1:s %0:s", {"a", "b"}, "b a"},
      {"%s", {QVariant()}, ""},     {"no placeholders", {}, "no placeholders"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(FormatStr(QString::fromUtf8(c.fmt), c.args), QString::fromUtf8(c.want)) << c.fmt;
}

TEST(FormatStr, BadFormatsThrow) {
  struct Case {
    const char *fmt;
    QVariantList args;
  };
  // In order: no argument, text for an integer, an unknown letter, a lone percent sign, an index
  // past the arguments and text for a float.
  const Case cases[] = {
      {"%s", {}}, {"%d", {"abc"}}, {"%q", {1}}, {"50%", {}}, {"%5:s", {"a"}}, {"%f", {"x"}},
  };
  for (const auto &c : cases) EXPECT_THROW(FormatStr(QString::fromUtf8(c.fmt), c.args), std::invalid_argument) << c.fmt;
}
