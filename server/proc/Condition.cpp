#include "proc/Condition.h"

#include <utility>
#include <vector>

#include "db/DbConnection.h"
#include "proc/KeptByText.h"
#include "sql/SqlDialect.h"
#include "sql/SqlTokenizer.h"

namespace vtl::server {
namespace {

// Whether SQLite would read the token as (the start of) a parameter: "?",
// "?1", ":x", "@x", "$x", "#x".  The tokenizer keeps some of them as
// punctuation and reads "#" as part of a word (the dialect's temporary
// tables); none of these characters has another use outside a literal.
bool IsParameter(const TToken &It) {
  if (It.Kind == ETokenKind::Param) return true;
  if (It.Kind == ETokenKind::Word) return It.Text.contains(QLatin1Char('#'));
  return It.Kind == ETokenKind::Punct && (It.Text == QLatin1String("?") || It.Text == QLatin1String(":") ||
                                          It.Text == QLatin1String("@") || It.Text == QLatin1String("$"));
}

void Validate(const std::vector<TToken> &Itokens) {
  int depth = 0;
  for (const TToken &t : Itokens) {
    if (t.Kind == ETokenKind::Comment) throw ESqlError(QStringLiteral("comments are not allowed in a condition"));
    if (IsParameter(t)) throw ESqlError(QStringLiteral("parameters are not allowed in a condition"));
    if (t.IsPunct(";")) throw ESqlError(QStringLiteral("a condition cannot hold several statements"));
    if (t.IsPunct("(")) ++depth;
    if (t.IsPunct(")") && --depth < 0) throw ESqlError(QStringLiteral("unbalanced parentheses in the condition"));
  }
  if (depth != 0) throw ESqlError(QStringLiteral("unbalanced parentheses in the condition"));
}

}  // namespace

namespace {

QString Prepared(const QString &Icondition, ESqlTarget Itarget) {
  std::vector<TToken> t = Tokenize(Icondition);
  Validate(t);
  auto blank = [](const TToken &x) { return x.Kind == ETokenKind::Space; };
  size_t b = 0, e = t.size();
  auto trim = [&] {
    while (b < e && blank(t[b])) ++b;
    while (e > b && blank(t[e - 1])) --e;
  };
  trim();
  while (b < e && (t[b].IsWord("and") || t[b].IsWord("where"))) {
    ++b;
    trim();
  }
  while (e > b && t[e - 1].IsWord("and")) {
    --e;
    trim();
  }
  QString text;
  for (size_t i = b; i < e; ++i) text += t[i].Kind == ETokenKind::QuotedName ? QuoteName(t[i].Text) : t[i].Text;
  return text.isEmpty() ? QString() : RewriteSql(text, Itarget);
}

}  // namespace

// Members page through the same few conditions: the last ones a worker
// prepared are kept (the result depends on the text alone).
QString PrepareCondition(const QString &Icondition, ESqlTarget Itarget) {
  static thread_local TKeptByText<QString> kept[2];
  return KeptByText(kept[Itarget == ESqlTarget::Postgres], Icondition,
                    [Itarget](const QString &Itext) { return Prepared(Itext, Itarget); });
}

}  // namespace vtl::server
