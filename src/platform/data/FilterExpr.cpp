/*
 * Compiles filter text into a tree of conditions and tests records against it. The whole text is
 * first cut into tokens, then a recursive-descent parser builds the nodes, with "or" binding
 * loosest, then "and", then "not". Nodes own their children, and matching walks down from the root
 * without changing the tree. Field names stay as text and are looked up at match time, so an
 * unknown name shows up in Matches, not in Parse.
 */
#include "platform/data/FilterExpr.h"

#include <vector>

namespace vtl {

namespace {

enum class TTok { End, Ident, Str, Num, Op, LParen, RParen };

struct TToken {
  TTok Kind = TTok::End;
  QString Text;
};

[[noreturn]] void SyntaxError(const QString &text) {
  throw EDatabaseError(QStringLiteral("Filter expression incorrectly formatted: %1").arg(text));
}

// Keywords come out as plain Ident tokens, told apart later by IsWord. The closing End token lets
// the parser look ahead without a bounds check.
std::vector<TToken> Tokenize(const QString &s) {
  std::vector<TToken> out;
  qsizetype i = 0;
  const qsizetype n = s.size();
  while (i < n) {
    const QChar c = s[i];
    if (c.isSpace()) {
      ++i;
      continue;
    }
    if (c == QLatin1Char('(') || c == QLatin1Char(')')) {
      out.push_back({c == QLatin1Char('(') ? TTok::LParen : TTok::RParen, QString(c)});
      ++i;
    } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
      QString text;
      ++i;
      for (;;) {
        if (i >= n) SyntaxError(s);
        // Only the kind of quote that opened the literal closes it: "it's" needs no doubling,
        // while 'it''s' yields it's.
        if (s[i] == c) {
          if (i + 1 < n && s[i + 1] == c) {
            text += c;
            i += 2;
            continue;
          }  // doubled quote
          ++i;
          break;
        }
        text += s[i++];
      }
      out.push_back({TTok::Str, text});
    } else if (c == QLatin1Char('[')) {
      const qsizetype close = s.indexOf(QLatin1Char(']'), i);
      if (close < 0) SyntaxError(s);
      out.push_back({TTok::Ident, s.mid(i + 1, close - i - 1)});
      i = close + 1;
    } else if (QStringLiteral("=<>!").contains(c)) {
      QString op(c);
      // Looks one character ahead so that <=, >=, != and <> stay one operator; a lone ! is an
      // error.
      if (i + 1 < n && (s[i + 1] == QLatin1Char('=') || (c == QLatin1Char('<') && s[i + 1] == QLatin1Char('>'))))
        op += s[++i];
      if (op == QLatin1String("!")) SyntaxError(s);
      out.push_back({TTok::Op, op});
      ++i;
    } else if (c.isDigit() || ((c == QLatin1Char('-') || c == QLatin1Char('.')) && i + 1 < n && s[i + 1].isDigit())) {
      // A leading minus belongs to the number, as there is no arithmetic. The scan takes 1.2.3
      // whole and leaves ParseOperand to reject it. Digits are tested before words, so a name that
      // starts with one needs brackets.
      qsizetype j = i + 1;
      while (j < n && (s[j].isDigit() || s[j] == QLatin1Char('.'))) ++j;
      out.push_back({TTok::Num, s.mid(i, j - i)});
      i = j;
    } else if (c.isLetterOrNumber() || c == QLatin1Char('_')) {
      qsizetype j = i + 1;
      while (j < n && (s[j].isLetterOrNumber() || s[j] == QLatin1Char('_'))) ++j;
      out.push_back({TTok::Ident, s.mid(i, j - i)});
      i = j;
    } else {
      SyntaxError(s);
    }
  }
  out.push_back({TTok::End, QString()});
  return out;
}

bool IsWord(const TToken &t, const char *word) {
  return t.Kind == TTok::Ident && t.Text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

// ---- nodes -----------------------------------------------------------------

struct TOperand {
  bool IsField = false;
  QString Text;      // field name or literal text
  QVariant Literal;  // QString or double
};

int FieldOf(const TDataSet &ds, const QString &name) {
  const int i = ds.FieldIndex(name);
  if (i < 0) throw EDatabaseError(QStringLiteral("Field '%1' not found").arg(name));
  return i;
}

class TIsNull : public TFilterExpr {
 public:
  TIsNull(QString field, bool negate) : FField(std::move(field)), FNegate(negate) {}
  bool Matches(const TDataSet &ds, const TRecord &rec, TFilterOptions) const override {
    // The != works as an exclusive or: for a null value, true != false matches "is null" and true
    // != true rejects "is not null".
    return (!rec.Values[size_t(FieldOf(ds, FField))].isValid()) != FNegate;
  }

 private:
  QString FField;
  bool FNegate;
};

class TCompare : public TFilterExpr {
 public:
  TCompare(TOperand l, QString op, TOperand r) : FL(std::move(l)), FOp(std::move(op)), FR(std::move(r)) {}

  bool Matches(const TDataSet &ds, const TRecord &rec, TFilterOptions options) const override {
    const TField *lf = FL.IsField ? ds.Fields(FieldOf(ds, FL.Text)) : nullptr;
    const TField *rf = FR.IsField ? ds.Fields(FieldOf(ds, FR.Text)) : nullptr;
    QVariant a = lf ? rec.Values[size_t(lf->Index())] : FL.Literal;
    QVariant b = rf ? rec.Values[size_t(rf->Index())] : FR.Literal;
    if (!a.isValid() || !b.isValid()) return false;  // null compares with nothing
    const TField *kindField = lf ? lf : rf;
    // The left field's kind wins when both sides are fields. For an integer field the literal '5'
    // becomes the number 5, so 10 ranks above it; as text, "10" would sort before "5".
    if (kindField && !IsTextKind(kindField->DataType())) {
      // Bring the literal to the field's kind; fall back to text on failure.
      try {
        a = kindField->Coerce(a);
        b = kindField->Coerce(b);
        const auto ord = QVariant::compare(a, b);
        if (ord != QPartialOrdering::Unordered) return Holds(ord);
      } catch (const EDatabaseError &) {
        // Not a failure: values of another kind compare as text below.
      }
    }
    const QString sa = lf ? lf->TextOf(a) : a.toString();
    QString sb = rf ? rf->TextOf(b) : b.toString();
    const Qt::CaseSensitivity cs = options.testFlag(foCaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
    // A trailing star in a literal on the right means "starts with": 'ab*' matches "abc". This
    // reaches other kinds through the fallback above: '2024*' does not convert to a date, so a
    // date field is matched by its text, which begins with the year in the default format.
    if (!options.testFlag(foNoPartialCompare) && !rf && sb.endsWith(QLatin1Char('*')) &&
        (FOp == QLatin1String("=") || FOp == QLatin1String("<>"))) {
      sb.chop(1);
      return sa.startsWith(sb, cs) == (FOp == QLatin1String("="));
    }
    const int c = QString::compare(sa, sb, cs);
    return Holds(c < 0 ? QPartialOrdering::Less : c > 0 ? QPartialOrdering::Greater : QPartialOrdering::Equivalent);
  }

 private:
  // Unordered does not get here, since Matches sends such pairs on to the text comparison; "not
  // Equivalent" is therefore enough for <>.
  bool Holds(QPartialOrdering o) const {
    if (FOp == QLatin1String("=")) return o == QPartialOrdering::Equivalent;
    if (FOp == QLatin1String("<>") || FOp == QLatin1String("!=")) return o != QPartialOrdering::Equivalent;
    if (FOp == QLatin1String("<")) return o == QPartialOrdering::Less;
    if (FOp == QLatin1String(">")) return o == QPartialOrdering::Greater;
    if (FOp == QLatin1String("<=")) return o == QPartialOrdering::Less || o == QPartialOrdering::Equivalent;
    return o == QPartialOrdering::Greater || o == QPartialOrdering::Equivalent;  // >=
  }

  TOperand FL;
  QString FOp;
  TOperand FR;
};

// The right side is skipped when the left one decides, so an unknown field name there goes
// unnoticed for that record.
class TLogic : public TFilterExpr {
 public:
  TLogic(std::unique_ptr<TFilterExpr> l, std::unique_ptr<TFilterExpr> r, bool isAnd)
      : FL(std::move(l)), FR(std::move(r)), FAnd(isAnd) {}
  bool Matches(const TDataSet &ds, const TRecord &rec, TFilterOptions o) const override {
    return FAnd ? (FL->Matches(ds, rec, o) && FR->Matches(ds, rec, o))
                : (FL->Matches(ds, rec, o) || FR->Matches(ds, rec, o));
  }

 private:
  std::unique_ptr<TFilterExpr> FL, FR;
  bool FAnd;
};

// Negation is two-valued: for a null Kind, "Kind = 1" is false, so "not Kind = 1" matches the
// record although "Kind <> 1" does not.
class TNot : public TFilterExpr {
 public:
  explicit TNot(std::unique_ptr<TFilterExpr> e) : FE(std::move(e)) {}
  bool Matches(const TDataSet &ds, const TRecord &rec, TFilterOptions o) const override {
    return !FE->Matches(ds, rec, o);
  }

 private:
  std::unique_ptr<TFilterExpr> FE;
};

// ---- parser ------------------------------------------------------------------

class TParser {
 public:
  explicit TParser(const QString &text) : FText(text), FToks(Tokenize(text)) {}

  std::unique_ptr<TFilterExpr> Run() {
    auto e = ParseOr();
    // Leftover tokens are an error, as in "A = 1 B", where ParseOr stops before B.
    if (Peek().Kind != TTok::End) SyntaxError(FText);
    return e;
  }

 private:
  const TToken &Peek() const { return FToks[FPos]; }
  // Stays on End, so FPos cannot run past the last token. The returned reference holds because
  // FToks does not change once built.
  const TToken &Take() {
    const TToken &t = FToks[FPos];
    if (t.Kind != TTok::End) ++FPos;
    return t;
  }

  // Takes its operands from ParseAnd, so "A = 1 or B = 2 and C = 3" reads as A = 1 or (B = 2 and C
  // = 3). A chain of the same operator groups from the left.
  std::unique_ptr<TFilterExpr> ParseOr() {
    auto e = ParseAnd();
    while (IsWord(Peek(), "or")) {
      Take();
      e = std::make_unique<TLogic>(std::move(e), ParseAnd(), false);
    }
    return e;
  }

  std::unique_ptr<TFilterExpr> ParseAnd() {
    auto e = ParseNot();
    while (IsWord(Peek(), "and")) {
      Take();
      e = std::make_unique<TLogic>(std::move(e), ParseNot(), true);
    }
    return e;
  }

  // Binds tighter than "and": "not A = 1 and B = 2" negates the first comparison alone.
  std::unique_ptr<TFilterExpr> ParseNot() {
    if (IsWord(Peek(), "not")) {
      Take();
      return std::make_unique<TNot>(ParseNot());
    }
    // Parentheses hold whole conditions, not operands, so "(A) = 1" is a syntax error.
    if (Peek().Kind == TTok::LParen) {
      Take();
      auto e = ParseOr();
      if (Take().Kind != TTok::RParen) SyntaxError(FText);
      return e;
    }
    return ParseComparison();
  }

  TOperand ParseOperand() {
    const TToken t = Take();
    if (t.Kind == TTok::Ident) return {true, t.Text, {}};
    if (t.Kind == TTok::Str) return {false, t.Text, QVariant(t.Text)};
    if (t.Kind == TTok::Num) {
      bool ok = false;
      const double d = t.Text.toDouble(&ok);
      if (!ok) SyntaxError(FText);
      return {false, t.Text, QVariant(d)};
    }
    SyntaxError(FText);
  }

  std::unique_ptr<TFilterExpr> ParseComparison() {
    TOperand left = ParseOperand();
    if (IsWord(Peek(), "is")) {
      Take();
      bool negate = false;
      if (IsWord(Peek(), "not")) {
        Take();
        negate = true;
      }
      if (!IsWord(Take(), "null") || !left.IsField) SyntaxError(FText);
      return std::make_unique<TIsNull>(left.Text, negate);
    }
    const TToken op = Take();
    if (op.Kind != TTok::Op) SyntaxError(FText);
    // A quoted 'null' is a Str token, so it is compared as ordinary text instead.
    if (IsWord(Peek(), "null") && left.IsField) {  // "Field = null" reads as "is null"
      Take();
      if (op.Text == QLatin1String("=")) return std::make_unique<TIsNull>(left.Text, false);
      if (op.Text == QLatin1String("<>") || op.Text == QLatin1String("!="))
        return std::make_unique<TIsNull>(left.Text, true);
      SyntaxError(FText);
    }
    TOperand right = ParseOperand();
    // With at least one side a field, kindField in TCompare::Matches is always set.
    if (!left.IsField && !right.IsField) SyntaxError(FText);
    return std::make_unique<TCompare>(std::move(left), op.Text, std::move(right));
  }

  QString FText;
  std::vector<TToken> FToks;
  size_t FPos = 0;
};

}  // namespace

// Empty or blank text throws too, since the parser needs at least one comparison.
std::unique_ptr<TFilterExpr> TFilterExpr::Parse(const QString &text) { return TParser(text).Run(); }

}  // namespace vtl
