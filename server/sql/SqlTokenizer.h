#pragma once
// A small SQL tokenizer for the dialect the client sends.  String literals
// keep their exact text; the rewriter and the validators work on tokens only.
#include <QString>
#include <vector>

namespace vtl::server {

enum class ETokenKind { Space, Comment, Word, Number, String, QuotedName, Param, Punct };

struct TToken {
  ETokenKind Kind;
  QString Text;  // the source text (for QuotedName: the name without quotes)

  bool IsWord(const char *Iword) const {
    return Kind == ETokenKind::Word && Text.compare(QLatin1String(Iword), Qt::CaseInsensitive) == 0;
  }
  bool IsPunct(const char *Ip) const { return Kind == ETokenKind::Punct && Text == QLatin1String(Ip); }
};

// Splits Isql into tokens.  Raises ESqlError on an unterminated literal,
// quoted name or comment.
std::vector<TToken> Tokenize(const QString &Isql);

// The tokens without spaces and comments.
std::vector<TToken> Significant(const std::vector<TToken> &Itokens);

// The text of a string literal token without its quotes, doubled quotes undone.
QString UnquoteString(const QString &Iliteral);
// A string literal for Itext.
QString QuoteString(const QString &Itext);
// A double-quoted SQLite name.
QString QuoteName(const QString &Iname);

}  // namespace vtl::server
