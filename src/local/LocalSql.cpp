/*
 * Turns Jet SQL into SQLite's dialect by editing the text at token positions, without parsing it.
 * The tokenizer passes over quoted text and comments, so words inside them are not rewritten.
 * TRewriter walks the tokens once, collects edits as offsets into the original text and applies
 * them together at the end. WithRowIdColumn works on the same tokens to decide whether a SELECT
 * can carry its rowid in front.
 */
#include "local/LocalSql.h"

#include <QStringList>
#include <vector>

namespace vtl {

namespace {

// Digits count as word characters, so the 10 of TOP 10 is a Word token. Everything from 0x80 up
// counts as well, which keeps a name like 编号 in one piece.
bool IsWordChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c.unicode() >= 0x80; }

// Index just past the quoted run that starts at Ipos with Iopen.
qsizetype SkipQuoted(const QString &s, qsizetype Ipos, QChar Iclose) {
  qsizetype i = Ipos + 1;
  while (i < s.size()) {
    if (s[i] == Iclose) {
      // A doubled closing quote stands for itself inside the run.
      if (Iclose != QLatin1Char(']') && i + 1 < s.size() && s[i + 1] == Iclose) {
        i += 2;
        continue;
      }
      return i + 1;
    }
    ++i;
  }
  // An unclosed run extends to the end of the text.
  return i;
}

// The caller has checked that a second character exists. A line comment ends before its line
// break, a block comment after its closing mark, and an unclosed one at the end of the text.
qsizetype SkipComment(const QString &s, qsizetype Ipos) {
  if (s[Ipos + 1] == QLatin1Char('-')) {
    qsizetype e = s.indexOf(QLatin1Char('\n'), Ipos);
    return e < 0 ? s.size() : e;
  }
  qsizetype e = s.indexOf(QStringLiteral("*/"), Ipos + 2);
  return e < 0 ? s.size() : e + 2;
}

struct TToken {
  enum Kind { Word, Other } kind;
  qsizetype begin;
  qsizetype end;
};

// Words and single punctuation characters; literals, quoted names, comments
// and blanks are not tokens and are copied through unchanged.
std::vector<TToken> Tokenize(const QString &s) {
  std::vector<TToken> out;
  qsizetype i = 0;
  while (i < s.size()) {
    QChar c = s[i];
    if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')) {
      i = SkipQuoted(s, i, c);
    } else if (c == QLatin1Char('[')) {
      i = SkipQuoted(s, i, QLatin1Char(']'));
    } else if (i + 1 < s.size() && ((c == QLatin1Char('-') && s[i + 1] == QLatin1Char('-')) ||
                                    (c == QLatin1Char('/') && s[i + 1] == QLatin1Char('*')))) {
      i = SkipComment(s, i);
    } else if (IsWordChar(c)) {
      qsizetype b = i;
      while (i < s.size() && IsWordChar(s[i])) ++i;
      out.push_back({TToken::Word, b, i});
    } else {
      if (!c.isSpace()) out.push_back({TToken::Other, i, i + 1});
      ++i;
    }
  }
  return out;
}

bool IsDigits(QStringView w) {
  if (w.isEmpty()) return false;
  // isDigit() also accepts digits of other scripts, which SQLite would not read as a number.
  for (QChar c : w)
    if (!c.isDigit() || c.unicode() >= 0x80) return false;
  return true;
}

// Offsets refer to the original text. Equal begin and end insert, and an empty text deletes.
struct TEdit {
  qsizetype begin;
  qsizetype end;
  QString text;
};

class TRewriter {
 public:
  explicit TRewriter(const QString &Isql) : s(Isql), toks(Tokenize(Isql)) {}

  QString Run() {
    for (size_t k = 0; k < toks.size(); ++k) Visit(k);
    // Level 0 takes in each limit still waiting, so a SELECT without a closing mark gets its LIMIT
    // at the end of the text.
    CloseLimits(0, s.size());
    return Apply();
  }

 private:
  QStringView Text(size_t k) const { return QStringView(s).mid(toks[k].begin, toks[k].end - toks[k].begin); }
  bool WordIs(size_t k, const char *Iword) const {
    // The bound check also covers k - 1 at the first token: the unsigned index wraps to a huge
    // value and the answer is false.
    return k < toks.size() && toks[k].kind == TToken::Word &&
           Text(k).compare(QLatin1String(Iword), Qt::CaseInsensitive) == 0;
  }
  bool PunctIs(size_t k, char Ic) const {
    return k < toks.size() && toks[k].kind == TToken::Other && s[toks[k].begin] == QLatin1Char(Ic);
  }

  void Visit(size_t k) {
    if (PunctIs(k, '(')) {
      ++depth;
    } else if (PunctIs(k, ')')) {
      // Limits are closed before the level drops, so those of a subquery land inside its
      // parenthesis.
      CloseLimits(depth, toks[k].begin);
      if (depth > 0) --depth;
    } else if (PunctIs(k, ';')) {
      CloseLimits(depth, toks[k].begin);
    } else if (WordIs(k, "TOP")) {
      RewriteTop(k);
    } else if (WordIs(k, "true") || WordIs(k, "false")) {
      // Next to a dot, or before an opening parenthesis, the word is a name and not a literal.
      if (!PunctIs(k - 1, '.') && !PunctIs(k + 1, '.') && !PunctIs(k + 1, '('))
        edits.push_back({toks[k].begin, toks[k].end, WordIs(k, "true") ? QStringLiteral("1") : QStringLiteral("0")});
    } else if (WordIs(k, "AUTOINCREMENT") && k > 0 && toks[k - 1].kind == TToken::Word && !WordIs(k - 1, "KEY")) {
      edits.push_back({toks[k].begin, toks[k].end, QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT")});
    }
  }

  // TOP n right after SELECT (or SELECT DISTINCT / ALL) becomes LIMIT n at
  // the end of that SELECT: the closing parenthesis of its level, a ';' or
  // the end of the text.
  void RewriteTop(size_t k) {
    // "SELECT TOP 10 * FROM t" becomes "SELECT * FROM t LIMIT 10". Anything that does not fit this
    // pattern, such as a column called Top, is left alone.
    if (k == 0 || k + 2 >= toks.size() || toks[k + 1].kind != TToken::Word || !IsDigits(Text(k + 1))) return;
    size_t prev = k - 1;
    if ((WordIs(prev, "DISTINCT") || WordIs(prev, "ALL")) && prev > 0) --prev;
    if (!WordIs(prev, "SELECT")) return;
    qsizetype end = toks[k + 1].end;
    while (end < s.size() && s[end].isSpace()) ++end;
    edits.push_back({toks[k].begin, end, QString()});
    limits.push_back({depth, Text(k + 1).toString()});
  }

  void CloseLimits(int Idepth, qsizetype Iat) {
    for (auto it = limits.begin(); it != limits.end();) {
      // Each limit is erased once written, so a later ';' or the end of the text does not add it
      // again.
      if (it->depth >= Idepth) {
        qsizetype at = Iat;
        while (at > 0 && s[at - 1].isSpace()) --at;  // keep trailing blanks after it
        edits.push_back({at, at, QStringLiteral(" LIMIT ") + it->count});
        it = limits.erase(it);
      } else {
        ++it;
      }
    }
  }

  QString Apply() const {
    std::vector<TEdit> sorted = edits;
    // Edits at the same offset stay in the order they were recorded.
    std::stable_sort(sorted.begin(), sorted.end(), [](const TEdit &a, const TEdit &b) { return a.begin < b.begin; });
    QString out;
    qsizetype pos = 0;
    for (const TEdit &e : sorted) {
      // An edit that starts inside a stretch already replaced is dropped.
      if (e.begin < pos) continue;
      out += QStringView(s).mid(pos, e.begin - pos);
      out += e.text;
      pos = e.end;
    }
    out += QStringView(s).mid(pos);
    return out;
  }

  struct TLimit {
    int depth;
    QString count;
  };
  // Held by reference, so the text must outlive the rewriter; JetToSqlite uses both within one
  // expression.
  const QString &s;
  std::vector<TToken> toks;
  std::vector<TEdit> edits;
  std::vector<TLimit> limits;
  int depth = 0;
};

}  // namespace

QString JetToSqlite(const QString &Isql) { return TRewriter(Isql).Run(); }

// An empty result means that the rows have no usable rowid. The statement must already be
// translated, as a TOP behind the added column would no longer be recognised.
QString WithRowIdColumn(const QString &Isql) {
  const std::vector<TToken> toks = Tokenize(Isql);
  auto word = [&](const TToken &t) {
    return t.kind == TToken::Word ? QStringView(Isql).mid(t.begin, t.end - t.begin).toString().toUpper() : QString();
  };
  if (toks.empty() || word(toks[0]) != QLatin1String("SELECT")) return QString();
  static const QStringList kSetWords = {
      QStringLiteral("DISTINCT"),  QStringLiteral("GROUP"),  QStringLiteral("JOIN"),   QStringLiteral("UNION"),
      QStringLiteral("INTERSECT"), QStringLiteral("EXCEPT"), QStringLiteral("HAVING"), QStringLiteral("WINDOW")};
  // A rowid would stop DISTINCT from merging rows, and a group has no single row to write back to.
  // The words count anywhere, even in a subquery, at the cost of editing only.
  for (const TToken &t : toks)
    if (kSetWords.contains(word(t))) return QString();
  return Isql.left(toks[0].end) + QStringLiteral(" rowid AS ") + QLatin1String(RowIdColumnName()) + QLatin1Char(',') +
         Isql.mid(toks[0].end);
}

}  // namespace vtl
