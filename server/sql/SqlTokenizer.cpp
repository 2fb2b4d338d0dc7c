/*
 * Cuts a statement into tokens in one pass from left to right, keeping blanks and comments as
 * tokens, and converts literals and names between quoted and bare form. Tokens carry their source
 * text unchanged, except quoted names, which are stored bare and need QuoteName before they go
 * back into a statement. String literals keep their quotes until UnquoteString. Unclosed quotes
 * and block comments raise ESqlError.
 */
#include "sql/SqlTokenizer.h"

#include "db/DbConnection.h"

namespace vtl::server {
namespace {

bool IsWordStart(QChar c) { return c.isLetter() || c == QLatin1Char('_') || c == QLatin1Char('#'); }
bool IsWordChar(QChar c) {
  return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$') || c == QLatin1Char('#');
}

// Index just past a literal or quoted name that closes with Iclose (a doubled
// closing character stands for itself).
qsizetype SkipQuoted(const QString &s, qsizetype i, QChar Iclose) {
  // i comes in on the opening character, which the first increment steps over.
  for (++i; i < s.size(); ++i) {
    if (s[i] == Iclose) {
      // In 'it''s' the quotes at 3 and 4 are skipped as a pair, the one at 6 closes, and 7 is
      // returned.
      if (i + 1 < s.size() && s[i + 1] == Iclose) {
        ++i;
        continue;
      }
      return i + 1;
    }
  }
  throw ESqlError(QStringLiteral("unterminated quoted text in the statement"));
}

qsizetype SkipNumber(const QString &s, qsizetype i) {
  while (i < s.size() && (s[i].isDigit() || s[i] == QLatin1Char('.'))) ++i;
  if (i < s.size() && (s[i] == QLatin1Char('e') || s[i] == QLatin1Char('E'))) {
    qsizetype j = i + 1;
    if (j < s.size() && (s[j] == QLatin1Char('+') || s[j] == QLatin1Char('-'))) ++j;
    // The exponent belongs to the number only if a digit follows: 2e-3 is one token, while 2em
    // gives the number 2 and the word em.
    if (j < s.size() && s[j].isDigit()) {
      i = j;
      while (i < s.size() && s[i].isDigit()) ++i;
    }
  }
  return i;
}

}  // namespace

std::vector<TToken> Tokenize(const QString &s) {
  std::vector<TToken> out;
  qsizetype i = 0;
  // Every branch moves i forward by at least one character, which is what ends the loop.
  while (i < s.size()) {
    const QChar c = s[i];
    const qsizetype start = i;
    ETokenKind kind;
    if (c.isSpace()) {
      while (i < s.size() && s[i].isSpace()) ++i;
      kind = ETokenKind::Space;
    } else if (c == QLatin1Char('-') && i + 1 < s.size() && s[i + 1] == QLatin1Char('-')) {
      while (i < s.size() && s[i] != QLatin1Char('\n')) ++i;
      kind = ETokenKind::Comment;
    } else if (c == QLatin1Char('/') && i + 1 < s.size() && s[i + 1] == QLatin1Char('*')) {
      const qsizetype end = s.indexOf(QLatin1String("*/"), i + 2);
      if (end < 0) throw ESqlError(QStringLiteral("unterminated comment in the statement"));
      i = end + 2;
      kind = ETokenKind::Comment;
    } else if (c == QLatin1Char('\'')) {
      i = SkipQuoted(s, i, QLatin1Char('\''));
      kind = ETokenKind::String;
    } else if (c == QLatin1Char('[') || c == QLatin1Char('"') || c == QLatin1Char('`')) {
      const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
      i = SkipQuoted(s, i, close);
      // [a]]b] is cut to a]]b, then the doubled bracket is undone to give a]b.
      QString name = s.mid(start + 1, i - start - 2);
      name.replace(QString(2, close), QString(close));
      out.push_back({ETokenKind::QuotedName, name});
      // Skips the common push below, which would store the name with its quotes.
      continue;
    } else if (c.isDigit() || (c == QLatin1Char('.') && i + 1 < s.size() && s[i + 1].isDigit())) {
      i = SkipNumber(s, i);
      kind = ETokenKind::Number;
    } else if ((c == QLatin1Char('@') || c == QLatin1Char(':')) && i + 1 < s.size() && IsWordStart(s[i + 1])) {
      ++i;
      while (i < s.size() && IsWordChar(s[i])) ++i;
      kind = ETokenKind::Param;
    } else if (IsWordStart(c)) {
      while (i < s.size() && IsWordChar(s[i])) ++i;
      kind = ETokenKind::Word;
    } else {
      static const char *const two[] = {"<>", "<=", ">=", "!=", "==", "||", "<<", ">>"};
      i += 1;
      // At the end of the text mid gives a single character, which matches no pair, so the token
      // stays one character long.
      for (const char *t : two)
        if (s.mid(start, 2) == QLatin1String(t)) i = start + 2;
      kind = ETokenKind::Punct;
    }
    out.push_back({kind, s.mid(start, i - start)});
  }
  return out;
}

std::vector<TToken> Significant(const std::vector<TToken> &Itokens) {
  std::vector<TToken> out;
  for (const TToken &t : Itokens)
    if (t.Kind != ETokenKind::Space && t.Kind != ETokenKind::Comment) out.push_back(t);
  return out;
}

// Expects the literal with both its quotes, since the first and last characters are cut off
// unchecked: 'it''s' gives it's.
QString UnquoteString(const QString &Iliteral) {
  QString inner = Iliteral.mid(1, Iliteral.size() - 2);
  inner.replace(QLatin1String("''"), QLatin1String("'"));
  return inner;
}

QString QuoteString(const QString &Itext) {
  QString t = Itext;
  t.replace(QLatin1String("'"), QLatin1String("''"));
  return QLatin1Char('\'') + t + QLatin1Char('\'');
}

// Takes a bare name; one already in double quotes would have them doubled and become part of the
// name.
QString QuoteName(const QString &Iname) {
  QString t = Iname;
  t.replace(QLatin1String("\""), QLatin1String("\"\""));
  return QLatin1Char('"') + t + QLatin1Char('"');
}

}  // namespace vtl::server
